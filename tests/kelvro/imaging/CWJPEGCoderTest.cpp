/*
 * Tests the JPEG coder's two decode paths through a memory file over a block of encoded bytes: a
 * planar path that writes luma followed by Cb and Cr planes of half width and height, and a
 * bottom-up 32-bit BGRA path. Each case encodes a picture with the jpegtest helpers and sometimes
 * patches its bytes. It then decodes through Decode and checks the result, block size, header
 * fields and samples against libjpeg's grey reference or the colours put in. Every failure must
 * return 0 and leave block and header empty, even when the output already held a picture.
 */
#include "CWJPEGCoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "CWBlock.h"
#include "CWJPEGMemFile.h"
#include "JpegTestImages.h"

namespace {

using jpegtest::Bytes;
using jpegtest::EncodeOptions;

// One decode's outputs; result starts at -1, so a call that never stores a result is not mistaken
// for 0 or 1.
struct Output {
  int result = -1;
  CWBlock block;
  BITMAPINFOHEADER header;
};

enum class Route { Yv12, Bgra };

// Builds a fresh input block, memory file and coder for every call, so no state carries from one
// decode to the next; grey is passed through unchanged to whichever route is chosen.
void Decode(const Bytes& jpeg, Route route, int grey, Output& out) {
  CWBlock input;
  jpegtest::Fill(input, jpeg);
  CWJPEGMemFile file(&input);
  CWJPEGCoder coder;
  out.result = route == Route::Yv12 ? coder.DecodeToYv12(&file, &out.block, &out.header, grey)
                                    : coder.DecodeToBgra(&file, &out.block, &out.header, grey);
}

// The state every failing decode must leave: no data, size 0 and a header whose checked fields are
// all zero.
void ExpectEmpty(const Output& out) {
  EXPECT_EQ(out.block.GetData(), nullptr);
  EXPECT_EQ(out.block.GetSize(), 0u);
  EXPECT_EQ(out.header.biSize, 0u);
  EXPECT_EQ(out.header.biWidth, 0);
  EXPECT_EQ(out.header.biHeight, 0);
  EXPECT_EQ(out.header.biPlanes, 0);
  EXPECT_EQ(out.header.biBitCount, 0);
}

// Sets the frame size in the SOF0 (baseline) or SOF2 (progressive) segment
// of an encoded stream.
void PatchFrameSize(Bytes& jpeg, int width, int height) {
  // The bound i + 8 < size keeps all five bytes written below inside the stream; only the first
  // SOF0 or SOF2 marker is patched.
  for (size_t i = 0; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      // After the marker come a two-byte length and a precision byte, so height sits at i+5..i+6
      // and width at i+7..i+8, each big-endian.
      jpeg[i + 5] = uint8_t(height >> 8);
      jpeg[i + 6] = uint8_t(height);
      jpeg[i + 7] = uint8_t(width >> 8);
      jpeg[i + 8] = uint8_t(width);
      return;
    }
  FAIL() << "no SOF0 marker";
}

// One encoded shape; name becomes the test suffix, and lumaH and lumaV are the luma sampling
// factors given to the encoder.
struct Geometry {
  const char* name;
  int width, height;
  J_COLOR_SPACE input;
  int lumaH, lumaV;
};

class PlanarGeometry : public ::testing::TestWithParam<Geometry> {};

TEST_P(PlanarGeometry, LuminanceMatchesLibjpegsGreyDecode) {
  const Geometry& g = GetParam();
  EncodeOptions o;
  o.width = g.width;
  o.height = g.height;
  o.input = g.input;
  o.lumaH = g.lumaH;
  o.lumaV = g.lumaV;
  const Bytes jpeg = jpegtest::Encode(o);
  const Bytes reference = jpegtest::ReferenceGrey(jpeg);

  // The luma plane must match the reference whatever the grey flag, so both values are decoded.
  for (int grey : {0, 1}) {
    SCOPED_TRACE(grey);
    Output out;
    Decode(jpeg, Route::Yv12, grey, out);
    ASSERT_EQ(out.result, 1);
    const size_t w = size_t(g.width), h = size_t(g.height);
    // Luma w*h plus two chroma planes, each a quarter of that: for 100 x 50, 5000 + 1250 + 1250 =
    // 7500 bytes.
    EXPECT_EQ(out.block.GetSize(), w * h * 3 / 2);
    EXPECT_EQ(out.header.biSize, 40u);
    EXPECT_EQ(out.header.biWidth, g.width);
    EXPECT_EQ(out.header.biHeight, g.height);
    EXPECT_EQ(out.header.biPlanes, 0);
    EXPECT_EQ(out.header.biBitCount, 12);
    EXPECT_EQ(out.header.biCompression, 0x32315659u);
    EXPECT_EQ(out.header.biSizeImage, 0u);
    // The reference is libjpeg's own greyscale decode, one byte per pixel.
    ASSERT_EQ(reference.size(), w * h);
    // Row by row, so that a shifted row start or a missing last row shows.
    for (size_t y = 0; y < h; ++y)
      ASSERT_EQ(std::memcmp(out.block.GetData() + y * w, reference.data() + y * w, w), 0) << "row " << y;
  }
}

// Odd widths and heights, 4:2:0, 4:2:2, 4:4:4 and grey sources, down to a single pixel, check that
// partial MCUs are cropped.
INSTANTIATE_TEST_SUITE_P(
    Jpeg, PlanarGeometry,
    ::testing::Values(Geometry{"w100h50_420", 100, 50, JCS_RGB, 2, 2},
                      Geometry{"w101h37_422", 101, 37, JCS_RGB, 2, 1},
                      Geometry{"w33h17_grey", 33, 17, JCS_GRAYSCALE, 1, 1},
                      Geometry{"w9h70_444", 9, 70, JCS_RGB, 1, 1},
                      Geometry{"w1h1_420", 1, 1, JCS_RGB, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture whose left half is one colour and right half another: the chroma
// planes show both colours, in their place.
TEST(JpegPlanar, ChromaPlanesHoldCbThenCrAtHalfSize) {
  struct Case {
    int width, height, lumaH, lumaV;
  };
  // One 4:2:0 and one 4:2:2 encoding of the same two-colour picture.
  for (const Case c : {Case{100, 50, 2, 2}, Case{101, 37, 2, 1}}) {
    SCOPED_TRACE(c.width);
    Bytes pixels(size_t(c.width) * c.height * 3);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        uint8_t* p = &pixels[(size_t(y) * c.width + x) * 3];
        if (x < c.width / 2) { p[0] = 200; p[1] = 50; p[2] = 50; }   // red
        else { p[0] = 40; p[1] = 60; p[2] = 220; }                   // blue
      }
    EncodeOptions o;
    o.width = c.width;
    o.height = c.height;
    o.lumaH = c.lumaH;
    o.lumaV = c.lumaV;
    // Quality 100 keeps the decoded chroma within the tolerance of 4 below.
    o.quality = 100;
    Output out;
    Decode(jpegtest::Encode(o, pixels), Route::Yv12, 0, out);
    ASSERT_EQ(out.result, 1);
    // For 100 x 50 the chroma planes are 50 wide and 25 high: Cb starts at 5000 and Cr at 5000 * 5
    // / 4 = 6250.
    const size_t w = size_t(c.width), h = size_t(c.height), cw = w / 2, ch = h / 2;
    const BYTE* cb = out.block.GetData() + w * h;
    const BYTE* cr = out.block.GetData() + w * h * 5 / 4;
    // Cb and Cr of the two colours (JFIF conversion).
    const int redCb = 103, redCr = 203, blueCb = 211, blueCr = 105;
    // Top, middle and bottom chroma rows; columns 2 and cw - 3 stay clear of the boundary between
    // the halves, where the colours blend.
    for (size_t y : {size_t(0), ch / 2, ch - 1}) {
      EXPECT_NEAR(cb[y * cw + 2], redCb, 4) << y;
      EXPECT_NEAR(cr[y * cw + 2], redCr, 4) << y;
      EXPECT_NEAR(cb[y * cw + cw - 3], blueCb, 4) << y;
      EXPECT_NEAR(cr[y * cw + cw - 3], blueCr, 4) << y;
    }
  }
}

// A stream that omits its Huffman tables must decode to exactly the same bytes as one that carries
// them.
TEST(JpegPlanar, StreamWithoutHuffmanTablesDecodesWithTheStandardOnes) {
  for (J_COLOR_SPACE input : {JCS_RGB, JCS_GRAYSCALE}) {
    EncodeOptions o;
    o.width = 40;
    o.height = 24;
    o.input = input;
    const Bytes withTables = jpegtest::Encode(o);
    o.huffmanTables = false;
    const Bytes withoutTables = jpegtest::Encode(o);
    // No DHT segment in the second stream.
    bool dht = false;
    // FF C4 is the DHT marker; its absence proves the encoder left the tables out.
    for (size_t i = 0; i + 1 < withoutTables.size(); ++i)
      dht = dht || (withoutTables[i] == 0xFF && withoutTables[i + 1] == 0xC4);
    ASSERT_FALSE(dht);
    // Dropping the tables must also shorten the stream, so the second encoding really differs.
    ASSERT_LT(withoutTables.size(), withTables.size());

    Output a, b;
    Decode(withTables, Route::Yv12, 1, a);
    Decode(withoutTables, Route::Yv12, 1, b);
    ASSERT_EQ(a.result, 1);
    ASSERT_EQ(b.result, 1);
    ASSERT_EQ(a.block.GetSize(), b.block.GetSize());
    EXPECT_EQ(std::memcmp(a.block.GetData(), b.block.GetData(), a.block.GetSize()), 0);
  }
}

TEST(JpegDecode, TruncatedStreamDecodesWhatItHas) {
  EncodeOptions o;
  o.width = 64;
  o.height = 48;
  const Bytes whole = jpegtest::Encode(o);
  const Bytes reference = jpegtest::ReferenceGrey(whole);
  size_t scan = 0;  // start of the scan data
  while (scan + 1 < whole.size() && !(whole[scan] == 0xFF && whole[scan + 1] == 0xDA)) ++scan;
  // The scan has to begin in the first half, so that every cut below falls inside scan data.
  ASSERT_LT(scan, whole.size() / 2);
  struct Cut {
    size_t keep;
    bool firstRowsWhole;
  };
  // Twenty bytes into the scan decode too little for whole rows; the midpoint keeps the first
  // block row; size - 2 drops only the end-of-image marker.
  for (const Cut cut : {Cut{scan + 20, false}, Cut{(scan + whole.size()) / 2, true},
                        Cut{whole.size() - 2, true}}) {
    SCOPED_TRACE(cut.keep);
    const Bytes part(whole.begin(), whole.begin() + long(cut.keep));
    Output planar, bgra;
    Decode(part, Route::Yv12, 1, planar);
    Decode(part, Route::Bgra, 0, bgra);
    EXPECT_EQ(planar.result, 1);
    EXPECT_EQ(bgra.result, 1);
    // Even a cut stream yields a full frame: 64 * 48 * 3 / 2 = 4608 planar bytes and 64 * 48 * 4 =
    // 12288 BGRA bytes.
    ASSERT_EQ(planar.block.GetSize(), 64u * 48 * 3 / 2);
    EXPECT_EQ(bgra.block.GetSize(), 64u * 48 * 4);
    if (cut.firstRowsWhole) {
      // 64 * 8 bytes is the first eight luma rows, one row of 8 x 8 blocks.
      EXPECT_EQ(std::memcmp(planar.block.GetData(), reference.data(), 64 * 8), 0);
    }
  }
  // Cut inside the tables, before any scan: no picture at all.
  for (size_t keep : {size_t(2), size_t(20), scan}) {
    Output out;
    Decode(Bytes(whole.begin(), whole.begin() + long(keep)), Route::Yv12, 1, out);
    EXPECT_EQ(out.result, 0) << keep;
    ExpectEmpty(out);
  }
}

// An empty stream fails on both routes.
TEST(JpegDecode, EmptyStreamFailsBothWays) {
  for (Route route : {Route::Yv12, Route::Bgra}) {
    Output out;
    Decode({}, route, 0, out);
    EXPECT_EQ(out.result, 0);
    ExpectEmpty(out);
  }
}

// A null file, block or header each makes both routes return 0.
TEST(JpegDecode, NullArgumentsFail) {
  CWBlock input, block;
  BITMAPINFOHEADER header;
  CWJPEGMemFile file(&input);
  CWJPEGCoder coder;
  EXPECT_EQ(coder.DecodeToYv12(&file, nullptr, &header, 0), 0);
  EXPECT_EQ(coder.DecodeToYv12(&file, &block, nullptr, 0), 0);
  EXPECT_EQ(coder.DecodeToYv12(nullptr, &block, &header, 0), 0);
  EXPECT_EQ(coder.DecodeToBgra(&file, nullptr, &header, 0), 0);
  EXPECT_EQ(coder.DecodeToBgra(&file, &block, nullptr, 0), 0);
  EXPECT_EQ(coder.DecodeToBgra(nullptr, &block, &header, 0), 0);
}

TEST(JpegBgra, GreyPictureBottomUpWithBEqualGEqualR) {
  // Top half dark, bottom half light.
  const int w = 24, h = 16;
  Bytes pixels(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[size_t(y) * w + x] = y < h / 2 ? 30 : 220;
  EncodeOptions o;
  o.width = w;
  o.height = h;
  o.input = JCS_GRAYSCALE;
  o.lumaH = o.lumaV = 1;
  o.quality = 100;
  const Bytes jpeg = jpegtest::Encode(o, pixels);

  Output out;
  // Set before decoding to show that a successful decode leaves this field untouched.
  out.header.biXPelsPerMeter = 300;  // left as it was
  Decode(jpeg, Route::Bgra, 0, out);
  ASSERT_EQ(out.result, 1);
  EXPECT_EQ(out.header.biSize, 40u);
  EXPECT_EQ(out.header.biWidth, w);
  EXPECT_EQ(out.header.biHeight, h);
  EXPECT_EQ(out.header.biPlanes, 1);
  EXPECT_EQ(out.header.biBitCount, 32);
  EXPECT_EQ(out.header.biCompression, 0u);
  EXPECT_EQ(out.header.biXPelsPerMeter, 300);
  ASSERT_EQ(out.block.GetSize(), size_t(w) * h * 4);
  const BYTE* data = out.block.GetData();
  // Every pixel has equal B, G and R and an alpha of 255.
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    const BYTE* p = data + 4 * i;
    ASSERT_EQ(p[0], p[1]);
    ASSERT_EQ(p[1], p[2]);
    ASSERT_EQ(p[3], 255);
  }
  // The output is bottom-up, so stored row 0 holds the picture's light bottom row.
  EXPECT_NEAR(data[0], 220, 3);                          // stored row 0: the bottom
  EXPECT_NEAR(data[size_t(h - 1) * w * 4], 30, 3);       // last stored row: the top
}

TEST(JpegBgra, ColourBytesAreBlueGreenRed) {
  Bytes pixels(16 * 16 * 3);
  for (size_t i = 0; i < pixels.size(); i += 3) { pixels[i] = 220; pixels[i + 1] = 120; pixels[i + 2] = 20; }
  EncodeOptions o;
  o.quality = 100;
  const Bytes jpeg = jpegtest::Encode(o, pixels);
  Output out;
  Decode(jpeg, Route::Bgra, 0, out);
  ASSERT_EQ(out.result, 1);
  // Pixel (8, 8), away from the picture's edges.
  const BYTE* p = out.block.GetData() + 4 * (16 * 8 + 8);
  // Input RGB (220, 120, 20) must come out in byte order blue, green, red.
  EXPECT_NEAR(p[0], 20, 4);
  EXPECT_NEAR(p[1], 120, 4);
  EXPECT_NEAR(p[2], 220, 4);
  EXPECT_EQ(p[3], 255);

  Output grey;
  // With the grey flag the same colour comes out with B = G = R.
  Decode(jpeg, Route::Bgra, 1, grey);
  ASSERT_EQ(grey.result, 1);
  const BYTE* q = grey.block.GetData();
  EXPECT_EQ(q[0], q[1]);
  EXPECT_EQ(q[1], q[2]);
}

// CMYK and RGB files carry no luminance component: the planar decode refuses
// them so that the caller falls back to the 32-bit decode.
TEST(JpegPlanar, NonLuminanceColourSpacesAreRefused) {
  struct Case {
    const char* name;
    J_COLOR_SPACE input, stored;
  };
  // CMYK stored as CMYK, RGB stored without YCbCr conversion, and CMYK stored as YCCK.
  for (const Case c : {Case{"cmyk", JCS_CMYK, JCS_CMYK}, Case{"adobe-rgb", JCS_RGB, JCS_RGB},
                       Case{"ycck", JCS_CMYK, JCS_YCCK}}) {
    SCOPED_TRACE(c.name);
    EncodeOptions o;
    o.width = 20;
    o.height = 12;
    o.input = c.input;
    o.stored = c.stored;
    o.lumaH = o.lumaV = 1;
    const Bytes jpeg = jpegtest::Encode(o);
    for (int grey : {0, 1}) {
      Output out;
      // A block filled before the call must be emptied by the refusal.
      out.block.SetSize(7);
      Decode(jpeg, Route::Yv12, grey, out);
      EXPECT_EQ(out.result, 0);
      ExpectEmpty(out);
    }
  }
}

// CMYK and YCCK files hold inks in Adobe's inverted form (255: no ink).
// Each colour is its own inverted ink times the inverted black; with the
// grey flag, B = G = R = the luminance of that colour.
TEST(JpegBgra, CmykAndYcckInksBecomeColours) {
  struct Ink {
    const char* name;
    uint8_t c, m, y, k;
    int r, g, b;
  };
  // Each expected colour is the inverted ink times the inverted black over 255: half cyan with
  // half black gives R = 128 * 128 / 255, about 64, and G = B = 255 * 128 / 255 = 128.
  const Ink inks[] = {
      {"paper", 255, 255, 255, 255, 255, 255, 255}, {"cyan", 0, 255, 255, 255, 0, 255, 255},
      {"magenta", 255, 0, 255, 255, 255, 0, 255},   {"yellow", 255, 255, 0, 255, 255, 255, 0},
      {"black", 255, 255, 255, 0, 0, 0, 0},         {"half cyan, half black", 128, 255, 255, 128, 64, 128, 128},
  };
  for (const J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK})
    for (const Ink& ink : inks) {
      SCOPED_TRACE(std::string(stored == JCS_CMYK ? "cmyk " : "ycck ") + ink.name);
      Bytes pixels;
      for (int i = 0; i < 16 * 8; ++i) pixels.insert(pixels.end(), {ink.c, ink.m, ink.y, ink.k});
      EncodeOptions o;
      o.width = 16;
      o.height = 8;
      o.input = JCS_CMYK;
      o.stored = stored;
      o.lumaH = o.lumaV = 1;
      o.quality = 100;
      const Bytes jpeg = jpegtest::Encode(o, pixels);
      // Fixed-point luminance with rounding: for (64, 128, 128), (77*64 + 150*128 + 29*128 + 128)
      // >> 8 = 109.
      const int grey = (77 * ink.r + 150 * ink.g + 29 * ink.b + 128) >> 8;
      for (int greyFlag : {0, 1}) {
        Output out;
        Decode(jpeg, Route::Bgra, greyFlag, out);
        ASSERT_EQ(out.result, 1);
        ASSERT_EQ(out.block.GetSize(), 16u * 8 * 4);
        // The first and last pixels must both show the ink.
        for (const size_t at : {size_t(0), size_t(16 * 8 - 1)}) {
          const BYTE* p = out.block.GetData() + 4 * at;
          EXPECT_NEAR(p[0], greyFlag ? grey : ink.b, 3) << "grey flag " << greyFlag;
          EXPECT_NEAR(p[1], greyFlag ? grey : ink.g, 3) << "grey flag " << greyFlag;
          EXPECT_NEAR(p[2], greyFlag ? grey : ink.r, 3) << "grey flag " << greyFlag;
          EXPECT_EQ(p[3], 255);
        }
      }
    }
}

TEST(JpegBgra, AdobeRgbKeepsItsColours) {
  Bytes pixels(16 * 16 * 3);
  // RGB (10, 200, 90) stored untransformed must come out as B 90, G 200, R 10.
  for (size_t i = 0; i < pixels.size(); i += 3) { pixels[i] = 10; pixels[i + 1] = 200; pixels[i + 2] = 90; }
  EncodeOptions o;
  o.stored = JCS_RGB;
  o.lumaH = o.lumaV = 1;
  o.quality = 100;
  Output out;
  Decode(jpegtest::Encode(o, pixels), Route::Bgra, 0, out);
  ASSERT_EQ(out.result, 1);
  const BYTE* p = out.block.GetData();
  EXPECT_NEAR(p[0], 90, 3);
  EXPECT_NEAR(p[1], 200, 3);
  EXPECT_NEAR(p[2], 10, 3);
}

// Frames beyond the pixel budget fail from the header, before the decoder
// takes memory for them; a progressive one would otherwise be read whole
// into coefficient buffers at the start. 2^27 + 1 pixels cannot be stated
// (its factors need a side beyond 65535): 3226 x 41605 is 2^27 + 2.
TEST(JpegDecode, FramesBeyondThePixelBudgetAreRefused) {
  struct Case {
    int width, height;
    bool progressive;
  };
  // 3226 x 41605 is 2^27 + 2, in both orientations and as baseline and progressive; 65000 x 65000
  // is past INT_MAX.
  for (const Case c : {Case{3226, 41605, false}, Case{3226, 41605, true}, Case{41605, 3226, false},
                       Case{3554, 51765, true}, Case{65000, 65000, false}}) {
    EncodeOptions o;
    o.progressive = c.progressive;
    Bytes jpeg = jpegtest::Encode(o);
    // Only the header is changed; the scan still holds the small encoded picture, so a refusal can
    // only come from the declared size.
    PatchFrameSize(jpeg, c.width, c.height);
    for (Route route : {Route::Yv12, Route::Bgra}) {
      SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.progressive ? " progressive" : "")
                                      << (route == Route::Yv12 ? " planar" : " bgra"));
      Output out;
      Decode(jpeg, route, 1, out);
      EXPECT_EQ(out.result, 0);
      ExpectEmpty(out);
    }
  }
}

TEST(JpegDecode, StreamsOfMoreScansThanTheLimitFail) {
  // 190 scans decode; 316, past the limit, fail both ways.
  for (const auto& [refinements, scans] : {std::pair{2, 190}, std::pair{4, 316}}) {
    // Refinements 2 and 4 give 190 and 316 scans.
    const Bytes jpeg = jpegtest::FlatProgressiveGrey(128, refinements);
    // libjpeg's own decode accepts both streams, so any refusal comes from the coder's scan limit.
    ASSERT_FALSE(jpegtest::ReferenceGrey(jpeg).empty());
    for (Route route : {Route::Yv12, Route::Bgra}) {
      SCOPED_TRACE(testing::Message() << scans << " scans" << (route == Route::Yv12 ? " planar" : " bgra"));
      Output out;
      Decode(jpeg, route, 1, out);
      // Compared against the constant itself, so the test keeps working if the limit moves; 24 is
      // the width of the generated picture.
      if (scans <= CWJPEGCoder::kMaxScans) {
        EXPECT_EQ(out.result, 1);
        EXPECT_EQ(out.header.biWidth, 24);
      } else {
        EXPECT_EQ(out.result, 0);
        ExpectEmpty(out);
      }
    }
  }
}

TEST(JpegDecode, FailureEmptiesAPreviouslyFilledOutput) {
  EncodeOptions o;
  // Default options; the first decode fills out before the damaged stream is decoded into it.
  const Bytes good = jpegtest::Encode(o);
  Bytes bad = good;
  // Destroy the quantisation table reference of the frame: an error, not a
  // warning.
  for (size_t i = 0; i + 1 < bad.size(); ++i)
    if (bad[i] == 0xFF && bad[i + 1] == 0xDB) { bad[i + 4] = 0x3F; break; }
  for (Route route : {Route::Yv12, Route::Bgra}) {
    Output out;
    Decode(good, route, 0, out);
    ASSERT_EQ(out.result, 1);
    CWBlock input;
    jpegtest::Fill(input, bad);
    CWJPEGMemFile file(&input);
    CWJPEGCoder coder;
    const int result = route == Route::Yv12 ? coder.DecodeToYv12(&file, &out.block, &out.header, 0)
                                            : coder.DecodeToBgra(&file, &out.block, &out.header, 0);
    EXPECT_EQ(result, 0);
    ExpectEmpty(out);
  }
}

// Random damage: any result is acceptable, a crash or a stray access is not
// (run under the sanitizers).
TEST(JpegDecode, CorruptStreamsAreHandledCleanly) {
  EncodeOptions o;
  o.width = 48;
  o.height = 40;
  const Bytes good = jpegtest::Encode(o);
  o.input = JCS_CMYK;
  o.lumaH = o.lumaV = 1;
  const Bytes cmyk = jpegtest::Encode(o);
  // Fixed seed, so every run applies the same damage.
  std::mt19937 random(12345);
  for (const Bytes* source : {&good, &cmyk})
    for (int trial = 0; trial < 150; ++trial) {
      Bytes damaged = *source;
      // One to eight bytes overwritten at random positions.
      const int hits = 1 + int(random() % 8);
      for (int i = 0; i < hits; ++i) damaged[random() % damaged.size()] = uint8_t(random());
      // Every third trial is also cut, possibly down to zero bytes.
      if (trial % 3 == 0) damaged.resize(random() % damaged.size());
      for (Route route : {Route::Yv12, Route::Bgra}) {
        Output out;
        // The grey flag alternates between trials.
        Decode(damaged, route, trial % 2, out);
        if (out.result == 1) {
          // Widened to 64 bits before multiplying, so w * h * 4 cannot wrap.
          const uint64_t w = uint32_t(out.header.biWidth), h = uint32_t(out.header.biHeight);
          EXPECT_EQ(out.block.GetSize(), route == Route::Yv12 ? w * h * 3 / 2 : w * h * 4);
        } else {
          ExpectEmpty(out);
        }
      }
    }
}

}  // namespace
