// Grey masks for engine and benchmark code: PNG files loaded straight
// through libpng (independent of the library's own image loading), blank
// canvases, and symbols pasted into them.
#pragma once

#include <png.h>

#include <string>
#include <vector>

#include "CW3CRGrayMask.h"

namespace testmasks {

// Loads an 8-bit grey copy of a PNG; false when the file cannot be read.
inline bool LoadPng(const std::string& path, CW3CRGrayMask& mask) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
  image.format = PNG_FORMAT_GRAY;
  std::vector<BYTE> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return false;
  mask.LoadFromGray8(pixels.data(), int(image.width), int(image.height), nullptr,
                     int(image.width));
  return mask.GetWidth() > 0;
}

// A mask of the given size in one grey level.
inline void Blank(CW3CRGrayMask& mask, int width, int height, BYTE level = 255) {
  mask.Create(width, height);
  mask.Fill(level);
}

// Copies src into dst with its top-left corner at (x, y).
inline void Paste(CW3CRGrayMask& dst, const CW3CRGrayMask& src, int x, int y) {
  for (int row = 0; row < src.GetHeight(); ++row) {
    for (int col = 0; col < src.GetWidth(); ++col) {
      dst.SetPixel(x + col, y + row, src.GetPixel(col, row));
    }
  }
}

// Bounding box of the pixels darker than 128.
inline RECT DarkBox(const CW3CRGrayMask& mask) {
  RECT box{mask.GetWidth(), mask.GetHeight(), -1, -1};
  for (int y = 0; y < mask.GetHeight(); ++y) {
    for (int x = 0; x < mask.GetWidth(); ++x) {
      if (mask.GetPixel(x, y) < 128) {
        if (x < box.left) box.left = x;
        if (x > box.right) box.right = x;
        if (y < box.top) box.top = y;
        if (y > box.bottom) box.bottom = y;
      }
    }
  }
  return box;
}

}  // namespace testmasks
