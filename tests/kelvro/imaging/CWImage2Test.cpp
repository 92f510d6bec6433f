/*
 * Unit tests of CWImage2 working in memory: Create and its size limits, pixel access, the
 * per-depth converters, LoadFromDib, and Draw/DrawColored. The pixel block is 32-bit BGRA with
 * stored row 0 at the bottom. GetPixel/SetPixel count rows from the top and
 * GetDibPixel/SetDibPixel count stored rows, so tests write through one and read through the other
 * to expose row or channel mix-ups. Several cases pass the image's own bits or header back in and
 * compare the result with converting a separate copy.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "CWImage2.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000;

// A w x h image whose pixel at (x, y from the top) is Colour(x, y).
uint32_t Colour(int x, int y) { return 0x80000000u | uint32_t(y) << 16 | uint32_t(x) << 8 | 0x11; }

// ASSERT inside a void helper ends only the helper, not the calling test.
void FillPattern(CWImage2& image) {
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x) ASSERT_EQ(image.SetPixel(x, y, Colour(x, y)), 1);
}

void ExpectEmpty(const CWImage2& image) {
  EXPECT_EQ(image.GetWidth(), 0);
  EXPECT_EQ(image.GetHeight(), 0);
  EXPECT_EQ(image.GetHeader().biBitCount, 0);
  EXPECT_EQ(image.GetPixel(0, 0), 0u);
}

BITMAPINFOHEADER DibHeader(int width, int height, int bits, uint32_t compression = 0) {
  BITMAPINFOHEADER h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = WORD(bits);
  h.biCompression = compression;
  return h;
}

bool SameHeader(const BITMAPINFOHEADER& a, const BITMAPINFOHEADER& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

TEST(CWImage2, NewImageIsEmpty) {
  CWImage2 image;
  ExpectEmpty(image);
  EXPECT_EQ(image.GetHeader().biSize, 0u);
  EXPECT_EQ(image.GetBits(), nullptr);
  EXPECT_EQ(image.GetLog2Width(), -1);
  EXPECT_EQ(image.GetLog2Height(), -1);
  EXPECT_EQ(image.GetFilePath()[0], u'\0');
  EXPECT_EQ(image.GetFrameCount(), 0);
}

TEST(CWImage2, CreateDescribesA32BitBottomUpImage) {
  CWImage2 image;
  ASSERT_EQ(image.Create(3, 2), 1);
  const BITMAPINFOHEADER& h = image.GetHeader();
  // biSizeImage stays 0 after Create, while LoadFromDib fills it in (24 for 3 x 2).
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 3);
  EXPECT_EQ(h.biHeight, 2);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, 32);
  EXPECT_EQ(h.biCompression, 0u);
  EXPECT_EQ(h.biSizeImage, 0u);
  // 24 bytes are the 3 x 2 pixels at 4 bytes each, all zero after Create.
  for (int k = 0; k < 24; ++k) EXPECT_EQ(image.GetBits()[k], 0) << k;
}

TEST(CWImage2, PixelsAreStoredBottomUpInBgraOrder) {
  CWImage2 image;
  ASSERT_EQ(image.Create(3, 2), 1);
  ASSERT_EQ(image.SetPixel(1, 0, 0x44332211), 1);  // top row = stored row 1
  // Stored row 1, column 1 starts at byte (1 x 3 + 1) x 4 = 16.
  const BYTE* top = image.GetBits() + (1 * 3 + 1) * 4;
  EXPECT_EQ(top[0], 0x11);  // blue
  EXPECT_EQ(top[1], 0x22);  // green
  EXPECT_EQ(top[2], 0x33);  // red
  EXPECT_EQ(top[3], 0x44);  // alpha
  EXPECT_EQ(image.GetDibPixel(1, 1), 0x44332211u);
  EXPECT_EQ(image.GetPixel(1, 0), 0x44332211u);

  ASSERT_EQ(image.SetDibPixel(2, 0, kRed), 1);  // stored row 0 = bottom row
  EXPECT_EQ(image.GetPixel(2, 1), kRed);
  // Bottom row, column 2: red is the third byte of pixel 2, byte 10.
  EXPECT_EQ(image.GetBits()[2 * 4 + 2], 0xFF);
}

TEST(CWImage2, AccessOutsideTheImageReadsZeroAndWritesNothing) {
  CWImage2 image;
  ASSERT_EQ(image.Create(4, 3), 1);
  FillPattern(image);
  const std::vector<BYTE> before(image.GetBits(), image.GetBits() + 4 * 3 * 4);
  const struct {
    int x, y;
  } outside[] = {{4, 0}, {-1, 0}, {0, -1}, {0, 3}, {INT_MIN, 0}, {0, INT_MIN},
                 {INT_MAX, 1}, {1, INT_MAX}, {-1, -1}, {4, 3}};
  for (const auto& p : outside) {
    EXPECT_EQ(image.SetPixel(p.x, p.y, 0xFFFFFFFF), 0) << p.x << "," << p.y;
    EXPECT_EQ(image.GetPixel(p.x, p.y), 0u) << p.x << "," << p.y;
    EXPECT_EQ(image.SetDibPixel(p.x, p.y, 0xFFFFFFFF), 0) << p.x << "," << p.y;
    EXPECT_EQ(image.GetDibPixel(p.x, p.y), 0u) << p.x << "," << p.y;
  }
  // All 48 bytes must still match the pattern taken before the calls.
  EXPECT_EQ(std::vector<BYTE>(image.GetBits(), image.GetBits() + 48), before);
}

TEST(CWImage2, ClampKeepsCoordinatesInside) {
  CWImage2 image;
  ASSERT_EQ(image.Create(5, 3), 1);
  // Values clamp to 0 .. width - 1 and 0 .. height - 1: 5 becomes 4 for a width of 5.
  EXPECT_EQ(image.ClampX(-7), 0);
  EXPECT_EQ(image.ClampX(2), 2);
  EXPECT_EQ(image.ClampX(5), 4);
  EXPECT_EQ(image.ClampY(INT_MAX), 2);
  EXPECT_EQ(image.ClampY(INT_MIN), 0);
}

TEST(CWImage2, CreateRefusesBadSizesAndLeavesTheImageEmpty) {
  const struct {
    int width, height;
  } bad[] = {{0, 5}, {5, 0}, {-1, 4}, {4, -3}, {40000, 40000}, {INT_MAX, 2}, {65536, 16384}};
  for (const auto& size : bad) {
    CWImage2 fresh;
    EXPECT_EQ(fresh.Create(size.width, size.height), 0) << size.width << "x" << size.height;
    ExpectEmpty(fresh);

    CWImage2 used;  // an image that had pixels does not keep a header it cannot back
    ASSERT_EQ(used.Create(8, 8), 1);
    EXPECT_EQ(used.Create(size.width, size.height), 0) << size.width << "x" << size.height;
    ExpectEmpty(used);
    // With no pixels held, SetPixel at (0, 0) returns 0.
    EXPECT_EQ(used.SetPixel(0, 0, 1), 0);
  }
}

TEST(CWImage2, CreateSmallerKeepsTheBytesItReuses) {
  CWImage2 image;
  ASSERT_EQ(image.Create(4, 4), 1);
  // Bytes 1 to 64 make each old byte recognisable after the shrink.
  for (int k = 0; k < 64; ++k) image.GetBits()[k] = BYTE(k + 1);
  ASSERT_EQ(image.Create(2, 3), 1);
  // The first 24 bytes, exactly what 2 x 3 needs, keep their old values. Pixel (1, 2) takes bytes
  // 20 to 23, which hold 21 to 24 and read little-endian as 0x18171615.
  for (int k = 0; k < 24; ++k) EXPECT_EQ(image.GetBits()[k], k + 1) << k;
  EXPECT_EQ(image.GetDibPixel(1, 2), 0x18171615u);  // stored row 2 now starts at byte 16
}

TEST(CWImage2, UpdateLog2Sizes) {
  const struct {
    int width, height, log2Width, log2Height;
  } cases[] = {{64, 48, 6, -1}, {1, 8, 0, 3}, {6, 1024, -1, 10}, {3, 2, -1, 1}};
  // Log2 is set only for exact powers of two, else -1: 64 gives 6, 48 gives -1, 1 gives 0 and 1024
  // gives 10.
  for (const auto& c : cases) {
    CWImage2 image;
    ASSERT_EQ(image.Create(c.width, c.height), 1);
    // Create alone leaves the log2 sizes at -1.
    EXPECT_EQ(image.GetLog2Width(), -1);
    image.UpdateLog2Sizes();
    EXPECT_EQ(image.GetLog2Width(), c.log2Width) << c.width;
    EXPECT_EQ(image.GetLog2Height(), c.log2Height) << c.height;
  }
}

// Each converter on a 2 x 3 source whose pixel (x, r) in source order has a
// known colour; flip decides whether source row r lands in stored row r or
// in stored row 2 - r.
TEST(CWImage2, ConvertersPlaceRowsByTheFlipFlag) {
  constexpr int w = 2, h = 3;
  // 8 bits: value 10 r + x.
  std::vector<BYTE> src8(w * h);
  // 16 bits: blue = x + 1, green = r + 1, red = 3 (5-5-5, little-endian).
  std::vector<BYTE> src16(w * h * 2);
  // 24 bits with a padded stride of 8: B = x, G = r, R = 0x77.
  constexpr int stride24 = 8;
  // The padding bytes of the 24-bit rows hold 0xEE, so reading them as pixels would show.
  std::vector<BYTE> src24(stride24 * h, 0xEE);
  // 32 bits: B = x, G = r, R = 0x55, A = 0x20 + r.
  std::vector<BYTE> src32(w * h * 4);
  // Each source is filled in source order. 16-bit values pack x + 1 in bits 0-4, r + 1 in bits 5-9
  // and 3 in bits 10-14, stored low byte first.
  for (int r = 0; r < h; ++r) {
    for (int x = 0; x < w; ++x) {
      src8[r * w + x] = BYTE(10 * r + x);
      const unsigned v = unsigned(x + 1) | unsigned(r + 1) << 5 | 3u << 10;
      src16[(r * w + x) * 2] = BYTE(v);
      src16[(r * w + x) * 2 + 1] = BYTE(v >> 8);
      BYTE* p24 = &src24[r * stride24 + x * 3];
      p24[0] = BYTE(x), p24[1] = BYTE(r), p24[2] = 0x77;
      BYTE* p32 = &src32[(r * w + x) * 4];
      p32[0] = BYTE(x), p32[1] = BYTE(r), p32[2] = 0x55, p32[3] = BYTE(0x20 + r);
    }
  }
  // 8-bit grey v fills all three channels. 16-bit five-bit fields are multiplied by 8, e.g. red 3
  // gives 24. 24-bit gains alpha 255, and 32-bit keeps the source alpha.
  auto expected = [](int depth, int x, int r) -> uint32_t {
    switch (depth) {
      case 8: {
        const uint32_t v = uint32_t(10 * r + x);
        return 0xFF000000u | v << 16 | v << 8 | v;
      }
      case 16: return 0xFF000000u | (3u * 8) << 16 | uint32_t((r + 1) * 8) << 8 | uint32_t((x + 1) * 8);
      case 24: return 0xFF770000u | uint32_t(r) << 8 | uint32_t(x);
      default: return uint32_t(0x20 + r) << 24 | 0x550000u | uint32_t(r) << 8 | uint32_t(x);
    }
  };
  for (int depth : {8, 16, 24, 32}) {
    for (int flip : {0, 1}) {
      CWImage2 image;
      ASSERT_EQ(image.Create(w, h), 1);
      int status = -2;
      switch (depth) {
        // The destination is the image's own block and the source a separate buffer; 8 and 32 bits
        // are given a null palette or reserved pointer.
        case 8: status = image.CopyFrom8Bit(image.GetBits(), src8.data(), w, h, nullptr, flip); break;
        case 16: status = image.CopyFrom16Bit(image.GetBits(), src16.data(), w, h, flip); break;
        case 24: status = image.CopyFrom24Bit(image.GetBits(), src24.data(), w, h, flip, stride24); break;
        case 32: status = image.CopyFrom32Bit(image.GetBits(), src32.data(), w, h, nullptr, flip); break;
      }
      // Flip 1 puts source row r at stored row h - 1 - r, flip 0 at stored row r.
      ASSERT_EQ(status, 0) << depth << " flip " << flip;
      for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x)
          EXPECT_EQ(image.GetDibPixel(x, flip ? h - 1 - r : r), expected(depth, x, r))
              << depth << " bits, flip " << flip << ", pixel " << x << " of source row " << r;
    }
  }
}

TEST(CWImage2, EightBitConverterUsesThePalette) {
  RGBQUAD palette[256];
  for (int v = 0; v < 256; ++v) {
    palette[v].rgbBlue = BYTE(v);
    palette[v].rgbGreen = BYTE(255 - v);
    palette[v].rgbRed = BYTE(v / 2);
    palette[v].rgbReserved = 9;  // not alpha: converted pixels are opaque
  }
  const BYTE src[] = {0, 200, 255};
  CWImage2 image;
  ASSERT_EQ(image.Create(3, 1), 1);
  // Value 200 reads palette entry 200: blue 200 (C8), green 55 (37) and red 100 (64), giving
  // 0xFF6437C8.
  ASSERT_EQ(image.CopyFrom8Bit(image.GetBits(), src, 3, 1, palette, 0), 0);
  EXPECT_EQ(image.GetPixel(0, 0), 0xFF00FF00u);
  EXPECT_EQ(image.GetPixel(1, 0), 0xFF6437C8u);
  EXPECT_EQ(image.GetPixel(2, 0), 0xFF7F00FFu);
}

TEST(CWImage2, SixteenBitConverterReads555LittleEndian) {
  // Five pixels as little-endian values 0x7FFF, 0x001F, 0x03E0, 0x7C00 and 0x8000; a full five-bit
  // field of 31 becomes 31 x 8 = 0xF8.
  const BYTE src[] = {0xFF, 0x7F, 0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0x00, 0x80};
  CWImage2 image;
  ASSERT_EQ(image.Create(5, 1), 1);
  ASSERT_EQ(image.CopyFrom16Bit(image.GetBits(), src, 5, 1, 0), 0);
  EXPECT_EQ(image.GetPixel(0, 0), 0xFFF8F8F8u);  // all five-bit fields full
  EXPECT_EQ(image.GetPixel(1, 0), 0xFF0000F8u);  // blue
  EXPECT_EQ(image.GetPixel(2, 0), 0xFF00F800u);  // green
  EXPECT_EQ(image.GetPixel(3, 0), 0xFFF80000u);  // red
  EXPECT_EQ(image.GetPixel(4, 0), 0xFF000000u);  // the top bit is ignored
}

TEST(CWImage2, TwentyFourBitStride) {
  // Width 1, stride 4, flip clear: row r's pixel starts at byte 4 r.
  const BYTE src[] = {1, 2, 3, 0xEE, 4, 5, 6, 0xEE, 7, 8, 9};
  CWImage2 image;
  ASSERT_EQ(image.Create(1, 3), 1);
  // Stride 4 skips the 0xEE after each 3-byte pixel.
  ASSERT_EQ(image.CopyFrom24Bit(image.GetBits(), src, 1, 3, 0, 4), 0);
  EXPECT_EQ(image.GetDibPixel(0, 0), 0xFF030201u);
  EXPECT_EQ(image.GetDibPixel(0, 1), 0xFF060504u);
  EXPECT_EQ(image.GetDibPixel(0, 2), 0xFF090807u);

  // A negative stride means packed rows of width x 3.
  const BYTE packed[] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(image.Create(1, 2), 1);
  // With flip 1 and packed rows, the first source row lands on top, at GetPixel row 0.
  ASSERT_EQ(image.CopyFrom24Bit(image.GetBits(), packed, 1, 2, 1, -1), 0);
  EXPECT_EQ(image.GetPixel(0, 0), 0xFF030201u);
  EXPECT_EQ(image.GetPixel(0, 1), 0xFF060504u);
}

TEST(CWImage2, ConvertersRefuseMissingBuffersAndOversizedRequests) {
  CWImage2 image;
  ASSERT_EQ(image.Create(2, 2), 1);
  BYTE* dst = image.GetBits();
  std::vector<BYTE> src(64, 1);
  // A null destination or source gives -1, and for 32 bits so does a non-null reserved pointer.
  EXPECT_EQ(image.CopyFrom8Bit(nullptr, src.data(), 2, 2, nullptr, 0), -1);
  EXPECT_EQ(image.CopyFrom8Bit(dst, nullptr, 2, 2, nullptr, 0), -1);
  EXPECT_EQ(image.CopyFrom16Bit(nullptr, src.data(), 2, 2, 0), -1);
  EXPECT_EQ(image.CopyFrom24Bit(dst, nullptr, 2, 2, 0, -1), -1);
  EXPECT_EQ(image.CopyFrom32Bit(dst, nullptr, 2, 2, nullptr, 0), -1);
  int reserved = 0;
  EXPECT_EQ(image.CopyFrom32Bit(dst, src.data(), 2, 2, &reserved, 0), -1);
  // More pixels than the image holds, or negative sizes, are refused.
  EXPECT_EQ(image.CopyFrom8Bit(dst, src.data(), 3, 2, nullptr, 0), -1);
  // 3 x 2 and 2 x 3 exceed the 2 x 2 image, 65536 x 65536 is 2^32 and does not fit in 32 bits, and
  // a negative width is refused.
  EXPECT_EQ(image.CopyFrom16Bit(dst, src.data(), 2, 3, 1), -1);
  EXPECT_EQ(image.CopyFrom24Bit(dst, src.data(), 65536, 65536, 0, -1), -1);
  EXPECT_EQ(image.CopyFrom32Bit(dst, src.data(), -2, 2, nullptr, 0), -1);
  // None of the refused calls may write: all 16 bytes stay zero.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(dst[k], 0) << k;
}

TEST(CWImage2, LoadFromDibReadsPaddedBottomUpRows) {
  // 24 bits, width 3: rows padded to 12 bytes; the first row is the bottom.
  std::vector<BYTE> bits(24, 0xEE);
  for (int r = 0; r < 2; ++r)
    for (int x = 0; x < 3; ++x) {
      // Width 3 at 24 bits is 9 bytes, padded to 12; bytes 9 to 11 of each row keep 0xEE.
      bits[r * 12 + x * 3] = BYTE(x);
      bits[r * 12 + x * 3 + 1] = BYTE(r);
      bits[r * 12 + x * 3 + 2] = 0x40;
    }
  BITMAPINFOHEADER header = DibHeader(3, 2, 24);
  header.biXPelsPerMeter = 300;
  const BITMAPINFOHEADER original = header;
  CWImage2 image;
  ASSERT_EQ(image.LoadFromDib(&header, bits.data(), nullptr, nullptr), 0);
  // LoadFromDib takes a non-const header but leaves it as given.
  EXPECT_TRUE(SameHeader(header, original));
  for (int r = 0; r < 2; ++r)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(image.GetDibPixel(x, r), 0xFF400000u | uint32_t(r) << 8 | uint32_t(x));
  EXPECT_EQ(image.GetHeader().biBitCount, 32);
  // biSizeImage is the size of the 32-bit block: 3 x 2 x 4 = 24.
  EXPECT_EQ(image.GetHeader().biSizeImage, 24u);
  EXPECT_EQ(image.GetHeader().biXPelsPerMeter, 300);
  EXPECT_EQ(image.GetLog2Width(), -1);
  // Height 2 is a power of two, so LoadFromDib sets log2 height to 1 without UpdateLog2Sizes,
  // while width 3 gives -1.
  EXPECT_EQ(image.GetLog2Height(), 1);
}

TEST(CWImage2, LoadFromDibWithPaletteAndGrey) {
  RGBQUAD palette[2];
  palette[1].rgbRed = 200;
  const BYTE bits[] = {0, 1, 1, 0};
  BITMAPINFOHEADER header = DibHeader(4, 1, 8);
  CWImage2 image;
  ASSERT_EQ(image.LoadFromDib(&header, bits, palette, nullptr), 0);
  EXPECT_EQ(image.GetPixel(0, 0), 0xFF000000u);
  EXPECT_EQ(image.GetPixel(1, 0), 0xFFC80000u);
  // Without a palette, 8-bit values are read as grey: 1 becomes 0xFF010101.
  ASSERT_EQ(image.LoadFromDib(&header, bits, nullptr, nullptr), 0);
  EXPECT_EQ(image.GetPixel(1, 0), 0xFF010101u);
}

TEST(CWImage2, LoadFromDibKeepsTheCallersHeaderUntouched) {
  // A compressed (bit-field) header: the image records compression 3 in its
  // own header; the caller's read-only header stays as it was.
  const BYTE bits[] = {0x1F, 0x00, 0x00, 0x7C};
  // Compression 6 on 16 bits: the pixels read as 5-5-5, 0x001F blue and 0x7C00 red, and the
  // image's header records compression 3.
  const BITMAPINFOHEADER header = DibHeader(2, 1, 16, 6);
  BITMAPINFOHEADER copy = header;
  CWImage2 image;
  ASSERT_EQ(image.LoadFromDib(&copy, bits, nullptr, nullptr), 0);
  EXPECT_TRUE(SameHeader(copy, header));
  EXPECT_EQ(image.GetHeader().biCompression, 3u);
  EXPECT_EQ(image.GetHeader().biBitCount, 32);
  EXPECT_EQ(image.GetPixel(0, 0), 0xFF0000F8u);
  EXPECT_EQ(image.GetPixel(1, 0), 0xFFF80000u);

  const BYTE bits32[] = {1, 2, 3, 4};
  BITMAPINFOHEADER header32 = DibHeader(1, 1, 32, 3);
  // For 32 bits with compression 3 the alpha byte is kept, and the header passed in still reads 3.
  ASSERT_EQ(image.LoadFromDib(&header32, bits32, nullptr, nullptr), 0);
  EXPECT_EQ(header32.biCompression, 3u);
  EXPECT_EQ(image.GetPixel(0, 0), 0x04030201u);  // alpha kept
}

TEST(CWImage2, LoadFromDibFailures) {
  const std::vector<BYTE> bits(256, 0);
  int reserved = 0;
  CWImage2 image;
  BITMAPINFOHEADER h32 = DibHeader(2, 2, 32);
  EXPECT_EQ(image.LoadFromDib(nullptr, bits.data(), nullptr, nullptr), -1);
  EXPECT_EQ(image.LoadFromDib(&h32, nullptr, nullptr, nullptr), -1);
  // A non-null fourth argument is refused, just like a missing header or bits.
  EXPECT_EQ(image.LoadFromDib(&h32, bits.data(), nullptr, &reserved), -1);

  const struct {
    int bits;
    uint32_t compression;
  } unsupported[] = {{1, 0}, {4, 0}, {15, 0}, {48, 0}, {8, 1}, {24, 3}};
  // Depths 1, 4, 15 and 48, and 8 and 24 bits with compression 1 or 3, return 20001.
  for (const auto& u : unsupported) {
    BITMAPINFOHEADER h = DibHeader(2, 2, u.bits, u.compression);
    // After 20001 the image is still 2 x 2, and SetPixel(1, 1) still lands in it.
    EXPECT_EQ(image.LoadFromDib(&h, bits.data(), nullptr, nullptr), 20001) << u.bits;
    // The image then describes exactly the pixels it holds.
    EXPECT_EQ(image.GetWidth(), 2);
    EXPECT_EQ(image.SetPixel(1, 1, 7), 1);
  }

  // Sizes that cannot be held leave an empty image, not a header that
  // promises pixels.
  const struct {
    int width, height;
  } sizes[] = {{2, -2}, {0, 3}, {50000, 50000}};
  // Unlike LoadFromBuffer, a negative height is refused here, along with a zero width and 2.5
  // billion pixels.
  for (const auto& s : sizes) {
    // Each size starts from a 2 x 2 image, so ExpectEmpty shows that the old header was dropped.
    ASSERT_EQ(image.Create(2, 2), 1);
    BITMAPINFOHEADER h = DibHeader(s.width, s.height, 8);
    EXPECT_EQ(image.LoadFromDib(&h, bits.data(), nullptr, nullptr), -1);
    ExpectEmpty(image);
  }
}

TEST(CWImage2, DrawCopiesAndBlends) {
  CWImage2 source, image;
  ASSERT_EQ(source.Create(2, 2), 1);
  ASSERT_EQ(image.Create(4, 4), 1);
  source.SetPixel(0, 0, 0xFF102030);
  source.SetPixel(1, 0, 0x00FFFFFF);  // fully transparent
  source.SetPixel(0, 1, 0xFFFFFFFF);
  source.SetPixel(1, 1, 0x80808080);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) image.SetPixel(x, y, 0x40646464);

  // Blend flag 0 copies each source pixel, alpha included, so even the fully transparent one lands
  // unchanged.
  CWImage2 copied;
  ASSERT_EQ(copied.Create(4, 4), 1);
  copied.Draw(&source, 1, 1, 0, 0, 1, 1, 0);  // columns and rows 1 .. 2 inclusive
  EXPECT_EQ(copied.GetPixel(1, 1), 0xFF102030u);
  EXPECT_EQ(copied.GetPixel(2, 1), 0x00FFFFFFu);
  EXPECT_EQ(copied.GetPixel(2, 2), 0x80808080u);
  EXPECT_EQ(copied.GetPixel(3, 3), 0u);  // no source pixel there

  // Blend flag 1 skips alpha 0 and otherwise gives each colour channel ((255 - a) x dest >> 8) +
  // (a x src >> 8); a = 255 on 0x10 gives 255 x 16 >> 8 = 15.
  image.Draw(&source, 0, 0, 0, 0, 1, 1, 1);
  EXPECT_EQ(image.GetPixel(1, 0), 0x40646464u);  // transparent: unchanged
  EXPECT_EQ(image.GetPixel(0, 1), 0xFFFEFEFEu);  // opaque: 255 becomes 254
  EXPECT_EQ(image.GetPixel(0, 0), 0xFF0F1F2Fu);
  // Half alpha: c = (127 c) >> 8 + (128 s) >> 8.
  const uint32_t c = ((127u * 0x64) >> 8) + ((0x80u * 0x80) >> 8);
  // c is 49 + 64 = 113 (0x71), and alpha reads 0xC0.
  EXPECT_EQ(image.GetPixel(1, 1), 0xC0000000u | c << 16 | c << 8 | c);
}

TEST(CWImage2, DrawOntoItselfReadsTheOriginalPixels) {
  CWImage2 image, reference, copy;
  for (CWImage2* i : {&image, &reference, &copy}) {
    ASSERT_EQ(i->Create(6, 5), 1);
    FillPattern(*i);
  }
  // Drawing the image onto itself, shifted so source and destination overlap, must match drawing
  // from an untouched copy.
  image.Draw(&image, 1, 1, 0, 0, 4, 3, 0);
  reference.Draw(&copy, 1, 1, 0, 0, 4, 3, 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(image.GetPixel(x, y), reference.GetPixel(x, y));

  CWImage2 coloured, colouredReference, original;
  for (CWImage2* i : {&coloured, &colouredReference, &original}) {
    ASSERT_EQ(i->Create(6, 5), 1);
    FillPattern(*i);
  }
  // The same comparison for DrawColored, shifted the other way.
  coloured.DrawColored(&coloured, 0, 0, 1, 1, 6, 5, 0x00FF00);
  colouredReference.DrawColored(&original, 0, 0, 1, 1, 6, 5, 0x00FF00);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(coloured.GetPixel(x, y), colouredReference.GetPixel(x, y));
}

TEST(CWImage2, DrawColoredUsesTheSourceAlphaAsCoverage) {
  CWImage2 source, image;
  ASSERT_EQ(source.Create(3, 3), 1);
  ASSERT_EQ(image.Create(3, 3), 1);
  source.SetPixel(1, 1, 0xFF000000);
  source.SetPixel(2, 2, 0x80000000);
  // A negative destination moves the source origin by the same amount.
  image.DrawColored(&source, -1, -1, 0, 0, 4, 4, 0x00C86432);
  // Destination (0, 0) reads source (1, 1). Full coverage scales each channel by 255 >> 8: 0xC8
  // (200) becomes 199 (0xC7), 0x64 becomes 0x63, and 0x32 becomes 0x31.
  EXPECT_EQ(image.GetPixel(0, 0), 0xFFC76331u);
  const uint32_t r = (0xC8u * 0x80) >> 8, g = (0x64u * 0x80) >> 8, b = (0x32u * 0x80) >> 8;
  EXPECT_EQ(image.GetPixel(1, 1), 0x80000000u | r << 16 | g << 8 | b);
  EXPECT_EQ(image.GetPixel(2, 2), 0u);  // source (3, 3) lies outside
  EXPECT_EQ(image.GetPixel(1, 0), 0u);  // source alpha 0
  CWImage2 untouched;
  ASSERT_EQ(untouched.Create(2, 2), 1);
  untouched.DrawColored(&source, 2, 0, 0, 0, 1, 1, 0xFFFFFF);  // starts right of the image
  untouched.DrawColored(&source, 0, 0, 0, 0, 0, 5, 0xFFFFFF);  // zero width
  untouched.DrawColored(nullptr, 0, 0, 0, 0, 2, 2, 0xFFFFFF);
  // None of the three calls writes: the 16 bytes of the 2 x 2 image stay zero.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(untouched.GetBits()[k], 0);
}

TEST(CWImage2, ConvertingItsOwnPixelsReadsTheOriginals) {
  CWImage2 image, expected;
  ASSERT_EQ(image.Create(3, 4), 1);
  ASSERT_EQ(expected.Create(3, 4), 1);
  FillPattern(image);
  const std::vector<BYTE> original(image.GetBits(), image.GetBits() + 48);
  // Flipping in place swaps rows instead of copying half of them twice.
  ASSERT_EQ(image.CopyFrom32Bit(image.GetBits(), image.GetBits(), 3, 4, nullptr, 1), 0);
  ASSERT_EQ(expected.CopyFrom32Bit(expected.GetBits(), original.data(), 3, 4, nullptr, 1), 0);
  EXPECT_EQ(std::vector<BYTE>(image.GetBits(), image.GetBits() + 48),
            std::vector<BYTE>(expected.GetBits(), expected.GetBits() + 48));
  // Widening the first 12 bytes to 32 bits overwrites them as it goes.
  const std::vector<BYTE> grey(image.GetBits(), image.GetBits() + 12);
  ASSERT_EQ(image.CopyFrom8Bit(image.GetBits(), image.GetBits(), 3, 4, nullptr, 0), 0);
  for (int k = 0; k < 12; ++k) {
    // Byte k of the old block is pixel k of a 3 x 4 8-bit image, so it lands at stored row k / 3,
    // column k % 3.
    const uint32_t v = grey[size_t(k)];
    EXPECT_EQ(image.GetDibPixel(k % 3, k / 3), 0xFF000000u | v << 16 | v << 8 | v) << k;
  }
}

TEST(CWImage2, LoadFromDibOfItsOwnPixelsAndHeader) {
  CWImage2 image, reference;
  ASSERT_EQ(image.Create(5, 3), 1);
  FillPattern(image);
  BITMAPINFOHEADER header = image.GetHeader();
  header.biXPelsPerMeter = 600;
  // reference reads the same header and bits from outside the image, giving the result the
  // in-place loads must equal.
  ASSERT_EQ(reference.LoadFromDib(&header, image.GetBits(), nullptr, nullptr), 0);
  ASSERT_EQ(image.LoadFromDib(&header, image.GetBits(), nullptr, nullptr), 0);
  // The third load passes the image's own header object as well as its bits.
  ASSERT_EQ(image.LoadFromDib(&image.GetHeader(), image.GetBits(), nullptr, nullptr), 0);
  EXPECT_TRUE(SameHeader(image.GetHeader(), reference.GetHeader()));
  EXPECT_EQ(image.GetHeader().biXPelsPerMeter, 600);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(image.GetPixel(x, y), Colour(x, y));

  // A 24-bit bitmap read from the image's own bytes into a larger image:
  // the pixel block grows under the bits.
  ASSERT_EQ(image.Create(8, 4), 1);
  for (int k = 0; k < 128; ++k) image.GetBits()[k] = BYTE(k * 7);
  const std::vector<BYTE> bits(image.GetBits(), image.GetBits() + 120);
  // 8 pixels x 3 bytes = 24 per row and 5 rows = 120 bytes, read from the first 120 of the image's
  // 128-byte block while it grows to 160.
  const BITMAPINFOHEADER taller = DibHeader(8, 5, 24);  // rows of 24 bytes
  ASSERT_EQ(reference.LoadFromDib(&taller, bits.data(), nullptr, nullptr), 0);
  ASSERT_EQ(image.LoadFromDib(&taller, image.GetBits(), nullptr, nullptr), 0);
  for (int s = 0; s < 5; ++s)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(image.GetDibPixel(x, s), reference.GetDibPixel(x, s));
}
