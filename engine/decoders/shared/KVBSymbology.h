// Symbology type bits and names, shared by the enable mask of the reader,
// the candidate series and the result records; and the direction bits.
#pragma once

#include <cstdint>

constexpr uint32_t KVB_TYPE_CODABAR = 0x1;
constexpr uint32_t KVB_TYPE_CODE128 = 0x2;
constexpr uint32_t KVB_TYPE_CODE39 = 0x8;
constexpr uint32_t KVB_TYPE_CODE93 = 0x10;
constexpr uint32_t KVB_TYPE_CODE11 = 0x20;
constexpr uint32_t KVB_TYPE_EAN13 = 0x40;  // UPC-A too, as a 13-digit EAN-13
constexpr uint32_t KVB_TYPE_EAN8 = 0x80;
constexpr uint32_t KVB_TYPE_CODE25 = 0x200;  // Interleaved 2 of 5
constexpr uint32_t KVB_TYPE_EAN2 = 0x1000;
constexpr uint32_t KVB_TYPE_EAN5 = 0x2000;
constexpr uint32_t KVB_TYPE_INTELLIMAIL = 0x10000;
constexpr uint32_t KVB_TYPE_DATAMATRIX = 0x20000;
constexpr uint32_t KVB_TYPE_PDF417 = 0x40000;
constexpr uint32_t KVB_TYPE_QRCODE = 0x80000;
constexpr uint32_t KVB_TYPE_MSI = 0x100000;
constexpr uint32_t KVB_TYPE_UPCE = 0x200000;

// The reader's enable mask at construction: every one-dimensional
// symbology; Intelligent Mail, Data Matrix, PDF417 and QR Code off. It also
// sets bits that select nothing.
constexpr uint32_t KVB_DEFAULT_TYPES = 0xF0FFFF;

constexpr uint32_t KVB_DIR_LEFT_TO_RIGHT = 1;
constexpr uint32_t KVB_DIR_RIGHT_TO_LEFT = 2;
constexpr uint32_t KVB_DIR_TOP_TO_BOTTOM = 4;
constexpr uint32_t KVB_DIR_BOTTOM_TO_TOP = 8;
constexpr uint32_t KVB_DEFAULT_DIRECTIONS = 15;

// The name that results of this type carry ("EAN13", "+2", "UPC-E", ...),
// or null for a bit that names no symbology.
const char16_t* KVBSymbologyName(uint32_t type);
