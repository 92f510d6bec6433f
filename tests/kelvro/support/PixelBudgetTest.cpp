// The one pixel budget: whole pictures up to 2^27 pixels, any side and any
// product that would overflow refused.
#include "PixelBudget.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(PixelBudget, PicturesUpToTwoToTheTwentySevenPixelsFit) {
  struct Case {
    int64_t width, height;
    bool fits;
  };
  const Case cases[] = {
      {4096, 32768, true},                       // 2^27
      {1, kMaxPicturePixels, true},
      {kMaxPicturePixels, 1, true},
      {1539, 87211, false},                      // 2^27 + 1
      {kMaxPicturePixels + 1, 1, false},
      {1, kMaxPicturePixels + 1, false},
      {65536, 65536, false},                     // 0 in 32 bits
      {int64_t(1) << 32, int64_t(1) << 32, false},  // 0 in 64 bits
      {INT64_MAX, INT64_MAX, false},
      {0, 5, false},
      {5, 0, false},
      {-4096, -32768, false},                    // a positive product of no picture
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitsPixelBudget(c.width, c.height), c.fits) << c.width << " x " << c.height;
}

}  // namespace
