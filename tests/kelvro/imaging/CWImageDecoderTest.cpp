#include "CWImageDecoder.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ImageFileFixtures.h"
#include "PixelBudget.h"

namespace {

// Each pixel of the decoded frame against the picture (alpha 255 where
// the decoder reports none), each channel within `tolerance`.
void ExpectFrame(const CWImageDecoder& decoder, const TestPicture& picture, int tolerance = 0) {
  ASSERT_TRUE(decoder.IsValid());
  ASSERT_EQ(decoder.GetWidth(), picture.width);
  ASSERT_EQ(decoder.GetHeight(), picture.height);
  int wrong = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const int s = picture.height - 1 - y;
      const uint32_t alpha = decoder.AlphaIsValid() ? decoder.AlphaGet(x, s) : 255;
      const uint32_t got = alpha << 24 | decoder.GetPixelColor(x, s);
      bool near = true;
      for (int shift = 0; shift < 32; shift += 8)
        near = near && std::abs(int((got >> shift) & 255) - int((picture.At(x, y) >> shift) & 255)) <= tolerance;
      if (!near && ++wrong <= 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << got
                      << ", expected " << picture.At(x, y);
    }
  EXPECT_EQ(wrong, 0);
}

// Eight colours whose channels are 0 or 255, so that 16-bit layouts hold
// them exactly; no symmetry, an odd width (rows need padding).
TestPicture EightColours() {
  return TestPicture::Make(7, 5, [](int x, int y) {
    const int i = (x * 3 + y * 5 + x * y) % 8;
    return 0xFF000000u | (i & 4 ? 0xFF0000u : 0) | (i & 2 ? 0xFF00u : 0) | (i & 1 ? 0xFFu : 0);
  });
}

TestPicture TwoColours() {
  return TestPicture::Make(11, 4, [](int x, int y) {
    return (x + 2 * y) % 3 == 0 ? 0xFF2040C0u : 0xFFE0D010u;
  });
}

class ImageDecoder : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(folder.Path().empty()); }
  TempFolder folder;
};

}  // namespace

TEST_F(ImageDecoder, EveryBmpLayoutGivesTheSamePixels) {
  using L = BmpLayout;
  const BmpLayout layouts[] = {
      {12, 1}, {12, 4}, {12, 8}, {12, 24},
      {40, 1}, {40, 4}, {40, 4, L::RunLength}, {40, 8}, {40, 8, L::RunLength},
      {40, 16}, {40, 16, L::BitFields}, {40, 24}, {40, 32}, {40, 32, L::BitFields},
      {40, 1, L::Plain, true}, {40, 8, L::Plain, true}, {40, 24, L::Plain, true},
      {52, 16, L::BitFields}, {52, 24}, {56, 16, L::BitFields}, {56, 32, L::BitFields},
      {108, 8, L::RunLength}, {108, 24}, {108, 32, L::BitFields},
      {124, 4, L::RunLength}, {124, 24}, {124, 32, L::BitFields},
      {124, 32, L::BitFields, true},
  };
  for (const BmpLayout& layout : layouts) {
    SCOPED_TRACE(std::to_string(layout.headerSize) + "-byte header, " +
                 std::to_string(layout.bits) + " bits, coding " + std::to_string(layout.coding) +
                 (layout.topDown ? ", top-down" : ""));
    const TestPicture picture = layout.bits == 1 ? TwoColours() : EightColours();
    const std::string path = folder.File("layout.bmp");
    ASSERT_TRUE(WriteBytes(path, BmpBytes(picture, layout)));
    CWImageDecoder decoder;
    ASSERT_TRUE(decoder.Load(path));
    EXPECT_EQ(decoder.GetNumFrames(), 1);
    // GraphicsMagick widens 5 and 6 bits a channel short of 255 (to 247
    // and 251).
    ExpectFrame(decoder, picture, layout.bits == 16 ? 8 : 0);
    if (layout.headerSize != 12) {
      EXPECT_EQ(decoder.GetXDPI(), 72);
    }
  }
}

TEST_F(ImageDecoder, EachFrameOfAGifOrAnIconAtItsOwnSize) {
  const std::vector<TestPicture> frames = {
      EightColours(),
      TwoColours(),
      TestPicture::Make(3, 6, [](int x, int y) {
        return x == 1 && y > 2 ? 0x00000000u : 0xFF000000u | uint32_t(40 * y) << 8 | uint32_t(90 * x);
      }),
  };
  const std::string gif = folder.File("frames.gif"), icon = folder.File("frames.ico");
  ASSERT_TRUE(WriteGif(gif, frames));
  ASSERT_TRUE(WriteBytes(icon, IconBytes(frames)));
  for (const std::string& path : {gif, icon}) {
    for (int frame = 0; frame < 5; ++frame) {
      SCOPED_TRACE(path + ", frame " + std::to_string(frame));
      CWImageDecoder decoder;
      decoder.SetFrame(frame);
      ASSERT_TRUE(decoder.Load(path));
      EXPECT_EQ(decoder.GetNumFrames(), 3);
      if (frame >= 3) {
        EXPECT_FALSE(decoder.IsValid());
        continue;
      }
      ExpectFrame(decoder, frames[size_t(frame)]);
      // A GIF frame has alpha only with a transparent entry.
      if (path == gif) {
        EXPECT_EQ(decoder.AlphaIsValid(), frame == 2);
      }
    }
  }
}

// A GIF file reads up to kMaxGifFrames frames; one with more is refused.
TEST_F(ImageDecoder, GifOfMoreFramesThanTheLimitIsRefused) {
  const auto frames = [](int32_t count) {
    // Logical screen 1 x 1 with a two-colour palette (black, white), then
    // 1 x 1 frames of one white pixel: clear code, 1, end code.
    std::vector<uint8_t> bytes = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,
                                  0,   0,   0,   255, 255, 255};
    const uint8_t frame[] = {',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0};
    for (int32_t i = 0; i < count; ++i) bytes.insert(bytes.end(), std::begin(frame), std::end(frame));
    bytes.push_back(';');
    return bytes;
  };
  const std::string full = folder.File("full.gif"), over = folder.File("over.gif");
  ASSERT_TRUE(WriteBytes(full, frames(CWImageDecoder::kMaxGifFrames)));
  ASSERT_TRUE(WriteBytes(over, frames(CWImageDecoder::kMaxGifFrames + 1)));
  CWImageDecoder decoder;
  decoder.SetFrame(CWImageDecoder::kMaxGifFrames - 1);
  ASSERT_TRUE(decoder.Load(full));
  EXPECT_EQ(decoder.GetNumFrames(), CWImageDecoder::kMaxGifFrames);
  ASSERT_TRUE(decoder.IsValid());
  EXPECT_EQ(decoder.GetPixelColor(0, 0), 0xFFFFFFu);
  decoder.SetFrame(0);
  EXPECT_FALSE(decoder.Load(over));
}

// TGA and WBMP are chosen by the file's extension: bytes of another format
// under those names are not read, whatever the image library could make of
// them.
TEST_F(ImageDecoder, FilesNamedForAFormatWithoutSignatureReadOnlyAsThatFormat) {
  const std::vector<uint8_t> greyPnm = {'P', '5', '\n', '2', ' ', '2', '\n', '2', '5', '5', '\n', 0, 80, 160, 255};
  const std::vector<uint8_t> postScript = {'%', '!', 'P', 'S', '-', 'A', 'd', 'o', 'b', 'e', '-', '3', '.', '0', '\n',
                                           's', 'h', 'o', 'w', 'p', 'a', 'g', 'e', '\n'};
  for (const char* name : {"grey.tga", "grey.wbmp"}) {
    for (const std::vector<uint8_t>* bytes : {&greyPnm, &postScript}) {
      SCOPED_TRACE(name);
      const std::string path = folder.File(name);
      ASSERT_TRUE(WriteBytes(path, *bytes));
      CWImageDecoder decoder;
      EXPECT_FALSE(decoder.Load(path));
      EXPECT_EQ(decoder.GetLastError(), 0);
    }
  }
}

// A picture of exactly the budget is decoded; one over it is refused from
// its header although the file is whole. Formats with 16-bit sizes cannot
// hold 2^27 + 1 pixels: they take the smallest picture over the budget
// that is 16384 pixels wide. GraphicsMagick keeps 8 bytes a pixel while it
// reads, so its formats are tried over the budget only.
TEST_F(ImageDecoder, PicturesOverThePixelBudgetAreRefusedFromTheirHeaders) {
  constexpr uint32_t kOver = uint32_t(kMaxPicturePixels) + 1;
  struct Case {
    const char* name;
    BlankFormat format;
    uint32_t width, height;
  };
  const Case fitting[] = {
      {"fits.png", BlankFormat::Png, 16384, 8192},
      {"fits.tif", BlankFormat::Tiff, 16384, 8192},
      {"fits.gif", BlankFormat::Gif, 16384, 8192},
  };
  const Case over[] = {
      {"over.png", BlankFormat::Png, kOver, 1},
      {"over.tif", BlankFormat::Tiff, kOver, 1},
      {"over.gif", BlankFormat::Gif, 16384, 8193},
      {"over.bmp", BlankFormat::Bmp, kOver, 1},
      {"over.tga", BlankFormat::Tga, 16384, 8193},
      {"over.wbmp", BlankFormat::Wbmp, 16384, 8193},
  };
  for (const Case& c : fitting) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(int64_t(c.width) * c.height, kMaxPicturePixels);
    const std::string path = folder.File(c.name);
    ASSERT_TRUE(WriteBlank(path, c.format, c.width, c.height));
    CWImageDecoder decoder;
    ASSERT_TRUE(decoder.Load(path));
    EXPECT_EQ(decoder.GetWidth(), int32_t(c.width));
    EXPECT_EQ(decoder.GetHeight(), int32_t(c.height));
    EXPECT_EQ(decoder.GetPixelColor(int32_t(c.width) - 1, int32_t(c.height) - 1), 0u);
    std::remove(path.c_str());
  }
  for (const Case& c : over) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(int64_t(c.width) * c.height, kMaxPicturePixels);
    const std::string path = folder.File(c.name);
    ASSERT_TRUE(WriteBlank(path, c.format, c.width, c.height));
    CWImageDecoder decoder;
    EXPECT_FALSE(decoder.Load(path));
    EXPECT_EQ(decoder.GetLastError(), 0);
    EXPECT_FALSE(decoder.IsValid());
    std::remove(path.c_str());
  }
}

namespace {

// The largest address space the process has held, in kilobytes.
long PeakAddressSpaceKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key)
    if (key == "VmPeak:" && status >> value) return value;
  return -1;
}

}  // namespace

// A PNG header one pixel over the budget, with valid rows behind it: the
// load is refused from the header, before libpng takes its row buffers (for
// this picture two of 128 MB or more, taken without being touched, so that
// only the address space shows them). Loaded in a child process, whose
// address-space peak starts at what it holds.
TEST_F(ImageDecoder, PngOverThePixelBudgetIsRefusedBeforeLibpngTakesItsRows) {
  const std::string path = folder.File("over.png");
  ASSERT_TRUE(WriteBlank(path, BlankFormat::Png, uint32_t(kMaxPicturePixels) + 1, 1));
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    long outcome[2] = {PeakAddressSpaceKilobytes(), 0};
    CWImageDecoder decoder;
    outcome[1] = decoder.Load(path) ? -1 : PeakAddressSpaceKilobytes();
    _exit(write(channel[1], outcome, sizeof outcome) == ssize_t(sizeof outcome) ? 0 : 1);
  }
  close(channel[1]);
  ASSERT_GT(child, 0);
  long outcome[2] = {};
  const bool received = read(channel[0], outcome, sizeof outcome) == ssize_t(sizeof outcome);
  close(channel[0]);
  int wait = 0;
  waitpid(child, &wait, 0);
  ASSERT_TRUE(received && WIFEXITED(wait) && WEXITSTATUS(wait) == 0);
  ASSERT_GT(outcome[0], 0);
  ASSERT_NE(outcome[1], -1) << "the load was accepted";
  EXPECT_LT(outcome[1] - outcome[0], 32L << 10);
}

// A frame decoded into a lent block is the frame decoded into new memory,
// whatever the block held before, on the block's own storage when it holds
// enough; a file that fails leaves the block empty. Routes: libpng, giflib
// (a transparent pixel keeps colour bytes of zero), libtiff, GraphicsMagick.
TEST_F(ImageDecoder, FramesDecodedIntoALentBlockMatchThoseInNewMemory) {
  const TestPicture picture = TestPicture::Make(9, 6, [](int x, int y) {
    return x == 4 && y == 2 ? 0x00000000u : 0xFF000000u | uint32_t(25 * x) << 16 | uint32_t(40 * y);
  });
  const std::string png = folder.File("lent.png"), gif = folder.File("lent.gif"),
                    tif = folder.File("lent.tif"), bmp = folder.File("lent.bmp"),
                    bad = folder.File("bad.png");
  ASSERT_TRUE(SavePicture(png, ImageFormat::Png32, picture));
  ASSERT_TRUE(WriteGif(gif, {picture}));
  ASSERT_TRUE(WriteTiff(tif, {picture}, 72));
  ASSERT_TRUE(SavePicture(bmp, ImageFormat::Bmp, picture));
  ASSERT_TRUE(WriteBytes(bad, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0}));
  CWBlock block;
  ASSERT_TRUE(block.SetSize(4096));
  const BYTE* storage = block.GetData();
  for (const std::string& path : {png, gif, tif, bmp}) {
    SCOPED_TRACE(path);
    std::memset(block.GetData(), 0xA5, block.GetSize());
    CWImageDecoder fresh;
    ASSERT_TRUE(fresh.Load(path));
    CWImageDecoder lent;
    lent.SetFrameStorage(&block);
    ASSERT_TRUE(lent.Load(path));
    EXPECT_EQ(lent.GetBits(), storage);
    ASSERT_EQ(block.GetSize(), 9u * 6u * 4u);
    ASSERT_EQ(lent.GetWidth(), fresh.GetWidth());
    ASSERT_EQ(lent.GetHeight(), fresh.GetHeight());
    EXPECT_EQ(lent.AlphaIsValid(), fresh.AlphaIsValid());
    EXPECT_EQ(std::memcmp(lent.GetBits(), fresh.GetBits(), block.GetSize()), 0);

    EXPECT_FALSE(lent.Load(bad));
    EXPECT_FALSE(lent.IsValid());
    EXPECT_EQ(block.GetSize(), 0u);
    EXPECT_FALSE(lent.Load(folder.File("missing.png")));
    ASSERT_TRUE(block.SetSize(4096));
  }
}

namespace {

// A PNG layout: colour type, bit depth, interlacing, palette entries,
// transparency (for a palette the number of alphas: entry 0 transparent,
// then opaque, half transparent, ...; for the others 1 when the first
// pixel's grey or colour is the transparent one) and width.
struct PngCase {
  int colourType;
  int bitDepth;
  bool interlaced;
  int paletteSize;
  int transparent;
  uint32_t width = 13;
};

// An odd-sized picture of pseudo-random samples: alpha samples 0, the
// maximum or anything; palette indices often past the palette.
PngSamples MakePng(const PngCase& c) {
  PngSamples png;
  png.colourType = c.colourType;
  png.bitDepth = c.bitDepth;
  png.interlaced = c.interlaced;
  png.width = c.width;
  png.height = 7;
  const unsigned top = (1u << c.bitDepth) - 1;
  const int channels = c.colourType == PNG_COLOR_TYPE_RGB ? 3
                       : c.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                       : c.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                                                                  : 1;
  const bool alpha = c.colourType & PNG_COLOR_MASK_ALPHA;
  uint32_t seed = uint32_t(c.colourType * 97 + c.bitDepth * 13 + c.transparent + 1);
  const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (size_t i = 0; i < size_t(png.width) * png.height * size_t(channels); ++i) {
    unsigned v = next();
    if (c.colourType == PNG_COLOR_TYPE_PALETTE)
      v %= std::min<unsigned>(unsigned(c.paletteSize) + 3, top + 1);
    else if (alpha && i % size_t(channels) == size_t(channels) - 1 && v % 3 != 2)
      v = v % 3 == 0 ? 0 : top;
    png.samples.push_back(uint16_t(v & top));
  }
  for (int i = 0; i < c.paletteSize; ++i) png.palette.push_back(next() & 0xFFFFFF);
  for (int i = 0; i < c.transparent; ++i) {
    if (c.colourType == PNG_COLOR_TYPE_PALETTE)
      png.transparency.push_back(uint16_t(i % 3 == 0 ? 0 : i % 3 == 1 ? 255 : next() & 255));
    else
      png.transparency.assign(png.samples.begin(), png.samples.begin() + channels);
  }
  return png;
}

uint32_t GreyOfColour(uint32_t c) {
  const uint32_t g = ((c >> 16 & 255) + 2 * (c >> 8 & 255) + (c & 255)) >> 2;
  return g * 0x010101u;
}

}  // namespace

// A PNG decoded to grey gives, pixel for pixel, the grey (R + 2G + B) >> 2
// of the colour frame it decodes to otherwise, for every colour type, bit
// depth and kind of transparency, interlaced or not. With whitening, fully
// transparent pixels come out white in both (the colour frame keeps their
// alpha 0 and every other pixel as it was). A grey frame in a lent block
// equals one in new memory and leaves the block at one byte a pixel.
TEST_F(ImageDecoder, GreyPngFramesAreTheGreyOfTheirColourFrames) {
  const int grey = PNG_COLOR_TYPE_GRAY, rgb = PNG_COLOR_TYPE_RGB, palette = PNG_COLOR_TYPE_PALETTE,
            greyAlpha = PNG_COLOR_TYPE_GRAY_ALPHA, rgba = PNG_COLOR_TYPE_RGB_ALPHA;
  const PngCase cases[] = {
      {grey, 1, false, 0, 0},       {grey, 2, false, 0, 0},       {grey, 4, false, 0, 0},
      {grey, 8, false, 0, 0},       {grey, 16, false, 0, 0},      {grey, 1, true, 0, 0},
      {grey, 2, false, 0, 1},       {grey, 8, false, 0, 1},       {grey, 16, true, 0, 1},
      {rgb, 8, false, 0, 0},        {rgb, 16, false, 0, 0},       {rgb, 8, false, 0, 1},
      {rgb, 16, false, 0, 1},       {palette, 1, false, 2, 0},    {palette, 2, false, 3, 2},
      {palette, 4, false, 9, 0},    {palette, 8, false, 20, 0},   {palette, 8, false, 20, 7},
      {palette, 8, true, 200, 200}, {palette, 4, true, 16, 16},   {greyAlpha, 8, false, 0, 0},
      {greyAlpha, 16, true, 0, 0},  {rgba, 8, false, 0, 0},       {rgba, 16, false, 0, 0},
      {rgba, 8, true, 0, 0},
      // Rows of packed samples that end on a byte's edge or within a byte.
      {palette, 1, false, 2, 0, 1}, {palette, 1, false, 2, 1, 8},  {palette, 1, false, 2, 0, 23},
      {palette, 2, false, 4, 0, 2}, {palette, 2, true, 4, 1, 12},  {palette, 4, true, 9, 0, 1},
      {grey, 1, false, 0, 0, 16},   {grey, 1, true, 0, 0, 9},      {grey, 2, false, 0, 0, 7},
      {grey, 4, false, 0, 0, 2},    {grey, 4, true, 0, 0, 3},      {greyAlpha, 8, false, 0, 0, 1},
      {rgb, 8, true, 0, 0, 1},
      // Colour rows long enough for whole vectors and a tail.
      {rgb, 8, false, 0, 0, 77},    {rgb, 16, false, 0, 0, 40},
  };
  CWBlock block;
  for (const PngCase& c : cases) {
    SCOPED_TRACE("colour type " + std::to_string(c.colourType) + ", " + std::to_string(c.bitDepth) +
                 " bits" + (c.interlaced ? ", interlaced" : "") + ", palette " +
                 std::to_string(c.paletteSize) + ", transparent " + std::to_string(c.transparent) +
                 ", width " + std::to_string(c.width));
    const std::string path = folder.File("layout.png");
    ASSERT_TRUE(WritePngSamples(path, MakePng(c)));
    CWImageDecoder plain;
    ASSERT_TRUE(plain.Load(path));
    EXPECT_FALSE(plain.IsGrey());
    const bool hasTransparency = (c.colourType & PNG_COLOR_MASK_ALPHA) || c.transparent > 0;
    EXPECT_EQ(plain.AlphaIsValid(), hasTransparency);
    for (const bool whiten : {false, true}) {
      SCOPED_TRACE(whiten ? "whitened" : "as it is");
      CWImageDecoder colour, greyFrame, lent;
      colour.SetWhitenTransparent(whiten);
      greyFrame.SetGreyWanted(true);
      greyFrame.SetWhitenTransparent(whiten);
      lent.SetGreyWanted(true);
      lent.SetWhitenTransparent(whiten);
      ASSERT_TRUE(block.SetSize(4096));
      std::memset(block.GetData(), 0xA5, block.GetSize());
      block.SetSize(0);
      lent.SetFrameStorage(&block);
      ASSERT_TRUE(colour.Load(path));
      ASSERT_TRUE(greyFrame.Load(path));
      ASSERT_TRUE(lent.Load(path));
      EXPECT_TRUE(greyFrame.IsGrey());
      EXPECT_FALSE(greyFrame.AlphaIsValid());
      ASSERT_EQ(greyFrame.GetWidth(), plain.GetWidth());
      ASSERT_EQ(greyFrame.GetHeight(), plain.GetHeight());
      const size_t pixels = size_t(plain.GetWidth()) * size_t(plain.GetHeight());
      ASSERT_EQ(block.GetSize(), pixels);
      EXPECT_EQ(lent.GetBits(), block.GetData());
      EXPECT_EQ(std::memcmp(lent.GetBits(), greyFrame.GetBits(), pixels), 0);
      int clear = 0, wrong = 0;
      for (int s = 0; s < plain.GetHeight(); ++s)
        for (int x = 0; x < plain.GetWidth(); ++x) {
          const bool transparent = plain.AlphaIsValid() && plain.AlphaGet(x, s) == 0;
          clear += transparent;
          const uint32_t expected = whiten && transparent ? 0xFFFFFFu : plain.GetPixelColor(x, s);
          if (colour.GetPixelColor(x, s) != expected || colour.AlphaGet(x, s) != plain.AlphaGet(x, s) ||
              greyFrame.GetPixelColor(x, s) != GreyOfColour(expected))
            ++wrong;
        }
      EXPECT_EQ(wrong, 0);
      EXPECT_EQ(clear > 0, hasTransparency) << "the layout's transparent pixels";
    }
  }
}
