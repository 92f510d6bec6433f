// Fixed-size stand-ins for the Windows scalar types and records that the
// libraries exchange with their platform layer. Widths match the 32-bit
// originals: LONG and DWORD are 32 bits here even though long is 64 bits on Linux.
#pragma once

#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = uint32_t;
using BOOL = int32_t;
using ULONG = uint32_t;
using HRESULT = int32_t;
using WCHAR = char16_t;
using HANDLE = void*;
using HINSTANCE = void*;
using HLOCAL = void*;

// A module is named by any address inside it; null names the main program.
using HMODULE = const void*;

// Length of the path buffers the library works with, terminator included.
constexpr int MAX_PATH = 260;

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

struct POINT {
  LONG x = 0;
  LONG y = 0;
};

struct RGBQUAD {
  BYTE rgbBlue = 0;
  BYTE rgbGreen = 0;
  BYTE rgbRed = 0;
  BYTE rgbReserved = 0;
};

struct BITMAPINFOHEADER {
  DWORD biSize = 40;
  LONG biWidth = 0;
  LONG biHeight = 0;
  WORD biPlanes = 1;
  WORD biBitCount = 0;
  DWORD biCompression = 0;
  DWORD biSizeImage = 0;
  LONG biXPelsPerMeter = 0;
  LONG biYPelsPerMeter = 0;
  DWORD biClrUsed = 0;
  DWORD biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// The header of an image without pixels: every field 0, biSize and biPlanes
// included.
constexpr BITMAPINFOHEADER EmptyBitmapHeader() {
  BITMAPINFOHEADER header;
  header.biSize = 0;
  header.biPlanes = 0;
  return header;
}

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

constexpr DWORD BI_RGB = 0;

// A 128-bit identifier in its Windows record form.
struct GUID {
  DWORD Data1 = 0;
  WORD Data2 = 0;
  WORD Data3 = 0;
  BYTE Data4[8] = {};

  friend constexpr bool operator==(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16);
