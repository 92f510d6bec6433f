// Pattern tables of the EAN/UPC family, shared by the EAN-13, EAN-8, UPC-E
// and add-on decoders. A module word holds an element's modules from its
// most significant bit down, 1 for a dark module.
#pragma once

#include <cstdint>

struct SKVBEanRow {
  uint8_t setA;  // code set A (L) word over 7 modules
  uint8_t setB;  // code set B (G) word
  uint8_t setC;  // code set C (R) word
  char16_t character;
};

// Rows 0-9: the digits. Row 10: the start and end guard (101 over 3
// modules). Row 11: the centre guard (01010 over 5 modules).
constexpr int KVB_EAN_DIGIT_ROWS = 10;
constexpr int KVB_EAN_GUARD_ROW = 10;
constexpr int KVB_EAN_CENTRE_ROW = 11;
extern const SKVBEanRow g_kvbEanTable[12];

// Row k: the code-set pattern of the six left digits of an EAN-13 symbol
// whose first digit is k; a set A digit is 1, the first left digit in the
// most significant of the six bits.
extern const uint8_t g_kvbEanFirstDigit[10];

// Row k: the code-set pattern (set A as 1, the first digit in the most
// significant bit) that encodes the value k in the code sets of the last
// digits: the check digit of a number-system-0 UPC-E symbol over its six
// digits, and the check value of an EAN-5 add-on over its five.
extern const uint8_t g_kvbEanCheckSets[10];
