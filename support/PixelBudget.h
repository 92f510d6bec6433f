// The one limit on the size of a picture, shared by every way a picture
// enters the reader: image files, JPEG data, raw grey files, buffers from
// Java, PDF pages and the images embedded in them. It is checked from the
// header, before any pixel memory is committed. 2^27 pixels holds an A3
// page at 600 dpi (about 70 million) with room to spare.
#pragma once

#include <cstdint>

inline constexpr int64_t kMaxPicturePixels = int64_t(1) << 27;

// True when a width x height picture is non-empty and within the budget.
// Takes 64-bit sizes so that no header value can overflow the product.
constexpr bool FitsPixelBudget(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxPicturePixels && height <= kMaxPicturePixels &&
         width * height <= kMaxPicturePixels;
}
