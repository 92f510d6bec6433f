/*
 * Encodes small JPEGs in memory and checks LoadJpeg on them. A 20 x 16 grey picture must load as a
 * 32-bit image of that size whose GetPixel rows run from the top. A block that fails to decode
 * must leave an empty image that can still load a good block afterwards.
 */
#include "CWImage2.h"

#include <gtest/gtest.h>

#include "CWBlock.h"
#include "JpegTestImages.h"

namespace {

using jpegtest::Bytes;

TEST(CWImage2LoadJpeg, DecodesIntoTheImageTopRowAtTheTop) {
  const int w = 20, h = 16;
  Bytes pixels(size_t(w) * h);
  // Rows 0 to 7 are 10 and rows 8 to 15 are 240, so an image stored upside down would read 240 at
  // y 0 and 10 at y 15.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[size_t(y) * w + x] = y < 8 ? 10 : 240;  // edge on a block boundary
  jpegtest::EncodeOptions o;
  o.width = w;
  o.height = h;
  o.input = JCS_GRAYSCALE;
  o.lumaH = o.lumaV = 1;
  o.quality = 100;
  CWBlock jpeg;
  jpegtest::Fill(jpeg, jpegtest::Encode(o, pixels));

  CWImage2 image;
  ASSERT_EQ(image.LoadJpeg(&jpeg, 0), 0);
  EXPECT_EQ(image.GetWidth(), w);
  EXPECT_EQ(image.GetHeight(), h);
  EXPECT_EQ(image.GetHeader().biBitCount, 32);
  // GetPixel counts rows from the top, through the rebuilt row table.
  EXPECT_NEAR(int(image.GetPixel(3, 0) & 0xFF), 10, 3);
  EXPECT_NEAR(int(image.GetPixel(3, h - 1) & 0xFF), 240, 3);
  EXPECT_EQ(image.GetPixel(3, h - 1) >> 24, 0xFFu);
}

TEST(CWImage2LoadJpeg, FailureLeavesAnEmptyImage) {
  jpegtest::EncodeOptions o;
  o.width = 32;
  o.height = 24;
  CWBlock good;
  jpegtest::Fill(good, jpegtest::Encode(o));
  CWImage2 image;
  ASSERT_EQ(image.LoadJpeg(&good, 0), 0);
  ASSERT_EQ(image.GetWidth(), 32);

  CWBlock corrupt;
  jpegtest::Fill(corrupt, Bytes{0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x3F, 1, 2, 3});
  CWBlock empty;
  for (CWBlock* bad : {&corrupt, &empty}) {
    // The same image is reused, so each bad block comes after a good 32 x 24 load. Size, bits and
    // pixel access must all read as empty afterwards, not as the previous picture.
    EXPECT_EQ(image.LoadJpeg(bad, 0), -1);
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetHeight(), 0);
    EXPECT_EQ(image.GetBits(), nullptr);
    EXPECT_EQ(image.GetPixel(0, 0), 0u);
    EXPECT_EQ(image.SetPixel(0, 0, 0xFFFFFFFF), 0);
    ASSERT_EQ(image.LoadJpeg(&good, 0), 0);  // and it loads again afterwards
    EXPECT_EQ(image.GetWidth(), 32);
  }
}

}  // namespace
