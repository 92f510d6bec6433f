/*
 * Loads files through CWImage2::Load and checks the result code, size, pixels, path and frame
 * count, and what a failed load leaves behind. Raw grey files whose path contains ".ocr" are read
 * into a white one-pixel frame, and a refused raw file gives -1. Undecodable files and metafiles
 * give -2, a page that is not there gives -3, and files that cannot be opened give an errno value.
 * The ImageFiles fixture writes each case into a temporary folder, and MakeMarked/ExpectMarked
 * show that a refused load keeps the earlier picture. The last tests feed pixels already in memory
 * to LoadFromBuffer and LoadFromCxImage.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CWImage2.h"
#include "ImageFileFixtures.h"
#include "TextHelpers.h"
#include "WmfRenderer.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;

// Load takes a UTF-16 path, so the UTF-8 test paths are converted here; page defaults to the
// first.
int Load(CWImage2& image, const std::string& path, int page = 0) {
  return image.Load(Utf8ToUtf16String(path).c_str(), page);
}

// Opaque grey with all three channels equal: Grey(10) is 0xFF0A0A0A.
uint32_t Grey(int g) { return 0xFF000000u | uint32_t(g) * 0x010101u; }

// Raw grey file: width, row word, samples.
std::vector<uint8_t> Raw(int width, int rowWord, std::initializer_list<uint8_t> samples = {}) {
  // Both fields are written as 16-bit little-endian words, so a negative int keeps only its low 16
  // bits: Raw(-1, ...) writes 0xFF 0xFF, and 65516 is the 16-bit pattern of -20.
  std::vector<uint8_t> bytes = {uint8_t(width), uint8_t(width >> 8), uint8_t(rowWord),
                                uint8_t(rowWord >> 8)};
  for (uint8_t sample : samples) bytes.push_back(sample);
  return bytes;
}

// A 2 x 2 image with one marked pixel, loaded from nothing: a load that
// fails must leave all of it as it was.
void MakeMarked(CWImage2& image) {
  // Create returns 1 on success and leaves the new pixels zero, which ExpectMarked relies on when
  // it reads (0, 0).
  ASSERT_EQ(image.Create(2, 2), 1);
  image.SetPixel(1, 0, 0x12345678);
}

void ExpectMarked(const CWImage2& image) {
  EXPECT_EQ(image.GetWidth(), 2);
  EXPECT_EQ(image.GetHeight(), 2);
  EXPECT_EQ(image.GetPixel(1, 0), 0x12345678u);
  EXPECT_EQ(image.GetPixel(0, 0), 0u);
}

// Each pixel of the image against the picture, every channel within
// `tolerance`; alpha 255 unless `alpha` is set.
void ExpectPicture(const CWImage2& image, const TestPicture& picture, int tolerance,
                   bool alpha = false) {
  ASSERT_EQ(image.GetWidth(), picture.width);
  ASSERT_EQ(image.GetHeight(), picture.height);
  // Only the first five wrong channels are reported, so a wholly wrong image does not flood the
  // log; the count still covers every one of them.
  int wrong = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      // The picture's own alpha is replaced by 255 unless alpha is asked for, since most formats
      // here load as opaque pixels.
      const uint32_t want = alpha ? picture.At(x, y) : picture.At(x, y) | 0xFF000000u;
      const uint32_t got = image.GetPixel(x, y);
      for (int shift = 0; shift < 32; shift += 8) {
        const int d = int((got >> shift) & 255) - int((want >> shift) & 255);
        if (std::abs(d) > tolerance && ++wrong <= 5)
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << got
                        << ", expected " << want;
      }
    }
  EXPECT_EQ(wrong, 0);
}

// Distinct colours everywhere, so that a flip, a shift or swapped channels
// show.
TestPicture Gradient(int width, int height) {
  return TestPicture::Make(width, height, [](int x, int y) {
    // Each channel has its own step and is taken modulo 256, e.g. (1, 2) gives red 45, green 100
    // and blue 180.
    return 0xFF000000u | uint32_t(20 + 25 * x) % 256 << 16 | uint32_t(30 + 35 * y) % 256 << 8 |
           uint32_t(200 - 10 * x - 5 * y) % 256;
  });
}

// Black and white with no symmetry.
TestPicture Bilevel(int width, int height) {
  return TestPicture::Make(width, height, [](int x, int y) {
    // Black wherever x + 2y is a multiple of 3, e.g. (0, 0), (1, 1) and (3, 0); the rest is white.
    return (x + 2 * y) % 3 == 0 ? 0xFF000000u : kWhite;
  });
}

// Grey levels that differ in every pixel.
TestPicture GreyRamp(int width, int height) {
  return TestPicture::Make(width, height, [width](int x, int y) {
    // Grey 7 + 11 k for the k-th pixel in row order, so a 5 x 4 ramp runs from 7 to 216 without a
    // repeat.
    return Grey(7 + 11 * (y * width + x));
  });
}

// Four solid 8 x 8 quadrants: JPEG keeps their colours in their middles.
TestPicture Quadrants() {
  const uint32_t colours[4] = {0xFFC02020, 0xFF20C020, 0xFF2020C0, 0xFFE0E0E0};
  return TestPicture::Make(16, 16, [colours](int x, int y) {
    // The quadrant index is x / 8 plus twice y / 8: 0 top left, 1 top right, 2 bottom left, 3
    // bottom right.
    return colours[(x / 8) + 2 * (y / 8)];
  });
}

class ImageFiles : public ::testing::Test {
 protected:
  // Every test writes into the fixture's folder, so an empty folder path stops the test before any
  // file is written.
  void SetUp() override { ASSERT_FALSE(folder.Path().empty()); }
  // Writes the bytes to name inside the folder and returns the full path; a failed write is
  // recorded as a failure, but the path is still returned.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder.File(name);
    EXPECT_TRUE(WriteBytes(path, bytes));
    return path;
  }

  TempFolder folder;
};

}  // namespace

TEST_F(ImageFiles, RawGreyFiles) {
  struct Probe {
    int x, s;
    uint32_t colour;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int width, height;  // 0: refused with -1
    std::vector<Probe> probes;
  };
  // Widths are the width field plus 2, and heights are the signed row word plus 22: row word 0
  // gives 22, 3 gives 25, and 65516 (-20) gives 2. Samples fill stored rows upward from s = 1
  // inside the frame, and whatever they do not reach stays white. In "more pixels than an image
  // holds" the framed size is 32769 x 32769.
  const Case cases[] = {
      {"three samples", Raw(3, 0, {10, 20, 30}), 5, 22,
       {{0, 1, kWhite}, {1, 1, Grey(10)}, {2, 1, Grey(20)}, {3, 1, Grey(30)}, {4, 1, kWhite},
        {1, 2, kWhite}, {2, 20, kWhite}, {2, 0, kWhite}, {2, 21, kWhite}}},
      {"whole rows leave the top 20 white", Raw(2, 3, {1, 2, 3, 4, 5, 6}), 4, 25,
       {{1, 1, Grey(1)}, {2, 1, Grey(2)}, {1, 2, Grey(3)}, {2, 3, Grey(6)}, {1, 4, kWhite},
        {2, 23, kWhite}}},
      {"a short last row ends in white", Raw(4, 1, {1, 2, 3, 4, 5}), 6, 23,
       {{4, 1, Grey(4)}, {1, 2, Grey(5)}, {2, 2, kWhite}, {4, 2, kWhite}}},
      {"header only", Raw(2, 0), 4, 22, {{1, 1, kWhite}, {2, 20, kWhite}}},
      {"row word 65516 wraps to no rows", Raw(3, 65516, {1, 2, 3}), 5, 2,
       {{1, 0, kWhite}, {3, 1, kWhite}}},
      {"width 0", Raw(0, 0, {1, 2, 3}), 2, 22, {{0, 1, kWhite}, {1, 21, kWhite}}},
      {"width -1 keeps only the frame", Raw(-1, 0, {1, 2}), 1, 22, {{0, 1, kWhite}}},
      {"width below -1", Raw(-2, 0, {1, 2, 3}), 0, 0, {}},
      {"rows below -1", Raw(3, 65513, {1, 2, 3}), 0, 0, {}},
      {"more pixels than an image holds", Raw(32767, 32747, {1}), 0, 0, {}},
      // The pixel budget counts the framed image: 8065 x 16642 is the
      // smallest framed size over 2^27 (2^27 + 2; 2^27 + 1 needs a side
      // beyond 32769). A picture of 2^27 pixels is over with its frame.
      {"2^27 + 2 pixels with the frame", Raw(8063, 16620, {1}), 0, 0, {}},
      {"2^27 picture pixels and a frame", Raw(8192, 16364, {1}), 0, 0, {}},
      {"32613 x 32532 from a 2 KB file", Raw(32613, 32512, {1}), 0, 0, {}},
      // A file ending before the rows its row word counts is cut off: one
      // byte short is refused, the whole rows read (the 20 rows more white).
      {"one byte short of the row word's rows", Raw(3, 2, {1, 2, 3, 4, 5}), 0, 0, {}},
      {"the row word's rows", Raw(3, 2, {1, 2, 3, 4, 5, 6}), 5, 24,
       {{3, 2, Grey(6)}, {1, 3, kWhite}}},
      {"11000 x 11980 written, 100 bytes held", Raw(11000, 11980, {1}), 0, 0, {}},
      {"three bytes", {3, 0, 0}, 0, 0, {}},
      {"one byte", {3}, 0, 0, {}},
      {"empty", {}, 0, 0, {}},
  };
  // Every case starts from a marked 2 x 2 image, so a refusal can be told apart from a load that
  // leaves an empty image.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("case.ocr", c.bytes);
    CWImage2 image;
    MakeMarked(image);
    // A refused file must return -1, keep the marked pixels, and leave no file path behind.
    if (c.width == 0) {
      EXPECT_EQ(Load(image, path), -1);
      ExpectMarked(image);
      EXPECT_EQ(image.GetFilePath()[0], u'\0');
      continue;
    }
    // Raw files have one picture, so page 7 still loads. GetFrameCount reads 0, not 1, and the
    // header records no resolution.
    ASSERT_EQ(Load(image, path, 7), 0);  // the page is ignored
    ASSERT_EQ(image.GetWidth(), c.width);
    ASSERT_EQ(image.GetHeight(), c.height);
    EXPECT_EQ(image.GetFrameCount(), 0);
    EXPECT_EQ(image.GetHeader().biXPelsPerMeter, 0);
    // GetDibPixel counts rows from the bottom of the stored block, which is how the probes' s
    // values are written.
    for (const Probe& p : c.probes)
      EXPECT_EQ(image.GetDibPixel(p.x, p.s), p.colour) << "x " << p.x << ", s " << p.s;
    // The frame is white and every pixel opaque.
    for (int s = 0; s < c.height; ++s)
      for (int x = 0; x < c.width; ++x) {
        // All pixels must be opaque, and the outermost row and column on each side must be white.
        const uint32_t colour = image.GetDibPixel(x, s);
        EXPECT_EQ(colour >> 24, 255u);
        if (s == 0 || s == c.height - 1 || x == 0 || x == c.width - 1) {
          EXPECT_EQ(colour, kWhite) << "frame x " << x << ", s " << s;
        }
      }
  }
}

TEST_F(ImageFiles, RawGreyIsFoundByDotOcrAnywhereInThePathWithCase) {
  const std::vector<uint8_t> bytes = Raw(3, 0, {10, 20, 30});
  CWImage2 image;
  // ".ocr" inside the name still picks the raw reader, even though the name ends in .png.
  EXPECT_EQ(Load(image, Write("scan.ocr.png", bytes)), 0);
  EXPECT_EQ(image.GetWidth(), 5);
  EXPECT_EQ(image.GetDibPixel(1, 1), Grey(10));

  // The match is case-sensitive: ".OCR" goes to the image library, which cannot decode the raw
  // bytes and returns -2.
  CWImage2 upper;
  EXPECT_EQ(Load(upper, Write("SCAN.OCR", bytes)), -2);  // the image library's turn
  EXPECT_EQ(upper.GetWidth(), 0);

  CWImage2 missing;
  // A missing raw file gives -1, not an errno value as a missing file of another format does.
  EXPECT_EQ(Load(missing, folder.File("missing.ocr")), -1);
}

TEST_F(ImageFiles, SuccessKeepsThePathFailureKeepsTheOldOne) {
  const std::string first = Write("first.ocr", Raw(1, 0, {9}));
  CWImage2 image;
  ASSERT_EQ(Load(image, first), 0);
  EXPECT_EQ(std::u16string(image.GetFilePath()), Utf8ToUtf16String(first));
  // A failed load on an image that already holds a picture keeps first's path rather than clearing
  // it.
  EXPECT_EQ(Load(image, folder.File("absent.png")), ENOENT);
  EXPECT_EQ(std::u16string(image.GetFilePath()), Utf8ToUtf16String(first));
  // A null path is refused with -1.
  EXPECT_EQ(image.Load(nullptr, 0), -1);

  // A path beyond the member's room keeps its first MAX_PATH - 1 characters.
  std::string deep = folder.Path();
  while (deep.size() < 300) deep += "/" + std::string(40, 'd');
  // Segments of 40 'd' characters are added until the folder path is at least 300 characters long,
  // and the whole chain is created so the file can be written.
  std::filesystem::create_directories(deep);
  const std::string longPath = deep + "/long.ocr";
  ASSERT_TRUE(WriteBytes(longPath, Raw(1, 0, {9})));
  // The load is given the full path, so only the stored copy of the path is cut short.
  ASSERT_EQ(Load(image, longPath), 0);
  EXPECT_EQ(std::u16string(image.GetFilePath()),
            Utf8ToUtf16String(longPath.substr(0, MAX_PATH - 1)));
}

TEST_F(ImageFiles, EveryFormatLoadsWithItsPixels) {
  struct Case {
    const char* name;
    std::function<bool(const std::string&, const TestPicture&)> write;
    TestPicture picture;
    int tolerance;
  };
  // saved turns a format into a writer with the same signature as WritePcx and the TIFF lambda, so
  // every case runs through one loop.
  auto saved = [](ImageFormat format) {
    return [format](const std::string& path, const TestPicture& p) {
      return SavePicture(path, format, p);
    };
  };
  // Lossless formats must give the picture back exactly; the 16-bit grey PNG checks that samples
  // come out as their high bytes. JPEG is only checked in the middles of its quadrants, within 40
  // per channel.
  const Case cases[] = {
      {"picture.png", saved(ImageFormat::Png24), Gradient(7, 5), 0},
      {"grey16.png", saved(ImageFormat::PngGrey16), GreyRamp(5, 4), 0},  // high bytes
      {"picture.bmp", saved(ImageFormat::Bmp), Gradient(7, 5), 0},
      {"picture.gif", saved(ImageFormat::Gif), Gradient(7, 5), 0},
      {"picture.tga", saved(ImageFormat::Tga), Gradient(7, 5), 0},
      {"picture.ico", saved(ImageFormat::Ico), Gradient(16, 16), 0},
      {"picture.wbmp", saved(ImageFormat::Wbmp), Bilevel(9, 5), 0},
      {"picture.jpg", saved(ImageFormat::Jpeg), Quadrants(), 40},
      {"picture.pcx", WritePcx, Gradient(7, 5), 0},
      {"picture.tif",
       [](const std::string& path, const TestPicture& p) { return WriteTiff(path, {p}, 72); },
       Gradient(7, 5), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.File(c.name);
    ASSERT_TRUE(c.write(path, c.picture));
    CWImage2 image;
    ASSERT_EQ(Load(image, path), 0);
    // Each of these files holds one picture and reports one frame, unlike raw files, which report
    // 0.
    EXPECT_EQ(image.GetFrameCount(), 1);
    if (c.tolerance == 0) {
      ExpectPicture(image, c.picture, 0);
    } else {  // lossy: the middle of each quadrant
      ASSERT_EQ(image.GetWidth(), 16);
      // (3, 3), (12, 3), (3, 12) and (12, 12) lie inside each 8 x 8 quadrant, away from the edges
      // between quadrants where JPEG mixes the colours.
      for (int y : {3, 12})
        for (int x : {3, 12}) {
          const uint32_t got = image.GetPixel(x, y), want = c.picture.At(x, y);
          for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(int((got >> shift) & 255), int((want >> shift) & 255), c.tolerance);
          EXPECT_EQ(got >> 24, 255u);
        }
    }
  }
}

TEST_F(ImageFiles, MetafileIsDrawnOnWhite) {
  const std::string path = Write("drawing.wmf", HalfBlackMetafile(40, 20));
  CWImage2 image;
  ASSERT_EQ(Load(image, path), 0);
  ASSERT_EQ(image.GetWidth(), 40);  // 96 units per inch drawn at 96 dpi
  ASSERT_EQ(image.GetHeight(), 20);
  // biXPelsPerMeter carries 96, the drawing resolution itself, just as TIFF and PNG pages give
  // back the number they were written with.
  EXPECT_EQ(image.GetHeader().biXPelsPerMeter, 96);
  EXPECT_EQ(image.GetFrameCount(), 1);
  // The left half is black and the right half white at every height checked: x 3 and 16 lie below
  // 20, and x 24 and 37 above it.
  for (int y : {2, 10, 17}) {
    EXPECT_EQ(image.GetPixel(3, y), 0xFF000000u) << y;
    EXPECT_EQ(image.GetPixel(16, y), 0xFF000000u) << y;
    EXPECT_EQ(image.GetPixel(24, y), kWhite) << y;
    EXPECT_EQ(image.GetPixel(37, y), kWhite) << y;
  }
}

namespace {

// Records that select a solid black brush and no pen.
std::vector<MetafileRecord> BlackBrushNoPen() {
  return {{0x02FC, {0, 0, 0, 0}}, {0x012D, {0}}, {0x02FA, {5, 0, 0, 0, 0}}, {0x012D, {1}}};
}

// A STRETCHDIB record drawing a 1-bit bitmap of width x height black pixels
// onto the 20 x 20 square at the origin.
MetafileRecord StretchedBitmap(int width, int height) {
  MetafileRecord r{0x0F43, {0x0020, 0x00CC, 0, height, width, 0, 0, 20, 20, 0, 0}};
  // Header fields are 32-bit but records hold 16-bit words, so put32 adds each value low word
  // first. The first field, 40, is the header size, the same as the biSize that Create writes.
  const auto put32 = [&r](uint32_t v) { r.words.insert(r.words.end(), {int(v & 0xFFFF), int(v >> 16)}); };
  for (uint32_t v : {40u, uint32_t(width), uint32_t(height)}) put32(v);
  r.words.insert(r.words.end(), {1, 1});  // one plane, one bit a pixel
  for (uint32_t v : {0u, 0u, 0u, 0u, 2u, 0u}) put32(v);
  // The colour table has black as entry 0, so the zeroed pixel words added below all draw black.
  for (uint32_t colour : {0x000000u, 0xFFFFFFu}) put32(colour);
  // 1-bit rows are padded to 32 bits: width 8 needs 2 words a row, and width 11586 needs 363 x 2 =
  // 726.
  const size_t rowWords = (size_t(width) + 31) / 32 * 2;
  r.words.resize(r.words.size() + rowWords * size_t(height), 0);  // every pixel colour 0
  return r;
}

}  // namespace

TEST_F(ImageFiles, MetafilesBeyondTheirLimitsAreRefusedBeforeTheyDrawMuch) {
  // Full-picture black rectangles on 2048 x 2048 pixels: each draws about
  // 4.2 million, so that 63 fit the limit of drawn pixels and the 64th
  // stops the drawing.
  const auto rectangles = [](int count) {
    std::vector<MetafileRecord> records = BlackBrushNoPen();
    // Each rectangle covers the whole 2048 x 2048 picture, and 64 of them make 2^28 pixels. Ten
    // therefore draw, and seventy are refused with -2.
    for (int i = 0; i < count; ++i) records.push_back({0x041B, {2048, 2048, 0, 0}});
    return PlaceableMetafile(2048, 2048, records);
  };
  // Both lists start from the same brush records and differ only in the bitmap. 8 x 8 is far under
  // the budget, while 11586^2 = 134,235,396 passes 2^27 = 134,217,728; 11585^2 would not.
  std::vector<MetafileRecord> small = BlackBrushNoPen(), large = small;
  small.push_back(StretchedBitmap(8, 8));
  // Just past the pixel budget: 11586 x 11586 pixels.
  large.push_back(StretchedBitmap(11586, 11586));
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int status;
  } cases[] = {{"10 rectangles", rectangles(10), 0},
               {"70 rectangles", rectangles(70), -2},
               {"small bitmap", PlaceableMetafile(40, 40, small), 0},
               {"bitmap over the budget", PlaceableMetafile(40, 40, large), -2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CWImage2 image;
    ASSERT_EQ(Load(image, Write("limits.wmf", c.bytes)), c.status);
    // A refused metafile leaves nothing to check.
    if (c.status != 0) continue;
    // (5, 5) is black in both passing cases. The right edge is black only for the full-picture
    // rectangles, because the bitmap covers just the 20 x 20 square of a 40 x 40 picture.
    EXPECT_EQ(image.GetPixel(5, 5), 0xFF000000u);
    EXPECT_EQ(image.GetPixel(image.GetWidth() - 1, image.GetHeight() / 2),
              image.GetWidth() == 2048 ? 0xFF000000u : kWhite);
  }
}

TEST_F(ImageFiles, MetafileRecordsAreCountedWithoutText) {
  // The two window records and the filler records; text records are not
  // counted.
  const auto metafile = [](uint32_t records, bool text) {
    // records - 2 filler records plus the two window records make exactly records counted ones;
    // the optional text record comes on top of them.
    std::vector<MetafileRecord> filler(records - 2, MetafileRecord{0x0102, {1}});  // background mode
    if (text) filler.push_back({0x0521, {1, 0x41, 0, 0}});  // TEXTOUT "A" at (0, 0)
    return PlaceableMetafile(40, 20, filler);
  };
  // With kWmfMaxRecords counted records plus a text record, the result is not empty, so text does
  // not push the metafile over the limit.
  EXPECT_FALSE(MetafileWithoutText(metafile(kWmfMaxRecords, true).data(),
                                   metafile(kWmfMaxRecords, true).size()).empty());
  const std::vector<uint8_t> over = metafile(kWmfMaxRecords + 1, false);
  // One counted record more gives an empty result, and Load reports that as -2.
  EXPECT_TRUE(MetafileWithoutText(over.data(), over.size()).empty());
  CWImage2 image;
  EXPECT_EQ(Load(image, Write("records.wmf", over)), -2);
  // A page that is not there is missing before anything is counted.
  EXPECT_EQ(Load(image, Write("records.wmf", over), 1), -3);
}

TEST_F(ImageFiles, SinglePictureFilesGiveTheirMissingPagesBeforeDecoding) {
  // Files whose header is all there is: page 0 cannot be decoded, page 1
  // is missing whatever the rest holds.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {{"cut.bmp", {'B', 'M', 0x36, 0, 0, 0}},
               {"cut.jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10}},
               {"cut.tga", {0, 0, 2, 0, 0}},
               {"cut.wmf", [] {
                  std::vector<uint8_t> m = HalfBlackMetafile(40, 20);
                  m.resize(30);
                  return m;
                }()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.name, c.bytes);
    CWImage2 image;
    EXPECT_EQ(Load(image, path, 0), -2);
    EXPECT_EQ(Load(image, path, 1), -3);
    // The same image is used for both calls; after the page-1 call it reports one frame, so the
    // page count is known even though no pixels were decoded.
    EXPECT_EQ(image.GetFrameCount(), 1);
  }
}

TEST_F(ImageFiles, TiffPagesAndPagesOutsideTheFile) {
  const std::vector<TestPicture> pages = {
      TestPicture::Make(4, 3, [](int, int) { return 0xFF102030u; }),
      TestPicture::Make(5, 2, [](int, int) { return 0xFF405060u; }),
      Gradient(6, 4)};
  const std::string path = folder.File("pages.tif");
  // The three pages differ in size and colour, so each page check also shows that the right page
  // was picked.
  ASSERT_TRUE(WriteTiff(path, pages, 200));

  CWImage2 image;
  for (int page : {0, 1, 2}) {
    SCOPED_TRACE(page);
    ASSERT_EQ(Load(image, path, page), 0);
    EXPECT_EQ(image.GetFrameCount(), 3);
    ExpectPicture(image, pages[size_t(page)], 0);
    EXPECT_EQ(image.GetHeader().biXPelsPerMeter, 200);
    EXPECT_EQ(image.GetHeader().biYPelsPerMeter, 200);
  }
  // The last load is page 2, 6 x 4 pixels at 4 bytes each, so its 96 bytes are kept for
  // comparison.
  const std::vector<BYTE> pixels(image.GetBits(), image.GetBits() + 6 * 4 * 4);
  // Pages past the end and negative pages give -3, and page 2's size, bytes and resolution stay as
  // they were.
  for (int page : {3, 4, -1, -3}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(Load(image, path, page), -3);
    ExpectPicture(image, pages[2], 0);
    EXPECT_EQ(std::memcmp(image.GetBits(), pixels.data(), pixels.size()), 0);
    EXPECT_EQ(image.GetHeader().biXPelsPerMeter, 200);
  }
}

// An image reused from read to read: cleared, it is a new image again
// (no size, path, frames or resolution) within its storage, and the next
// load or shape reads as it would in a new image.
TEST_F(ImageFiles, ClearedImageIsNewAgainWithinItsStorage) {
  const std::vector<TestPicture> pages = {Gradient(6, 4), Bilevel(3, 2)};
  const std::string path = folder.File("two.tif");
  ASSERT_TRUE(WriteTiff(path, pages, 200));
  CWImage2 image;
  ASSERT_EQ(Load(image, path, 0), 0);
  // Log2 sizes are filled in by UpdateLog2Sizes, so it is called first to show that Clear resets
  // them to -1.
  image.UpdateLog2Sizes();
  // The block's address is kept so that the Create and Load calls after Clear can be shown to
  // reuse it.
  const BYTE* storage = image.GetBits();
  image.Clear();
  EXPECT_EQ(image.GetWidth(), 0);
  EXPECT_EQ(image.GetHeight(), 0);
  // Clear restores the header a new image has, compared byte for byte with EmptyBitmapHeader.
  const BITMAPINFOHEADER empty = EmptyBitmapHeader();
  EXPECT_EQ(std::memcmp(&image.GetHeader(), &empty, sizeof empty), 0);
  EXPECT_EQ(image.GetPixel(0, 0), 0u);
  EXPECT_EQ(std::u16string(image.GetFilePath()), u"");
  EXPECT_EQ(image.GetFrameCount(), 0);
  EXPECT_EQ(image.GetLog2Width(), -1);
  EXPECT_EQ(image.GetLog2Height(), -1);

  ASSERT_EQ(image.Create(5, 3), 1);
  EXPECT_EQ(image.GetBits(), storage);
  // The 60 bytes of a 5 x 3 image read zero in the reused block.
  EXPECT_EQ(std::vector<BYTE>(image.GetBits(), image.GetBits() + 5 * 3 * 4),
            std::vector<BYTE>(5 * 3 * 4, 0));
  image.Clear();
  ASSERT_EQ(Load(image, path, 1), 0);
  EXPECT_EQ(image.GetBits(), storage);
  ExpectPicture(image, pages[1], 0);
  EXPECT_EQ(std::u16string(image.GetFilePath()), Utf8ToUtf16String(path));
  EXPECT_EQ(image.GetFrameCount(), 2);

  // A cleared image decodes into its own storage; a file that fails there
  // leaves it empty, and the next file loads whole.
  const std::string broken = folder.File("broken.png");
  // A file cut off after eleven bytes, so the decoder fails on an image that has just been
  // cleared.
  ASSERT_TRUE(WriteBytes(broken, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0}));
  image.Clear();
  EXPECT_EQ(Load(image, broken, 0), -2);
  EXPECT_EQ(image.GetWidth(), 0);
  EXPECT_EQ(image.GetPixel(0, 0), 0u);
  ASSERT_EQ(Load(image, path, 0), 0);
  // After the failed load, the next load still lands in the same block.
  EXPECT_EQ(image.GetBits(), storage);
  ExpectPicture(image, pages[0], 0);
}

TEST_F(ImageFiles, SinglePageFileHasOnlyPageZero) {
  const std::string path = folder.File("one.png");
  ASSERT_TRUE(SavePicture(path, ImageFormat::Png24, Gradient(3, 3)));
  // Negative page numbers are refused with -3, the same as page 1, and the marked image stays.
  for (int page : {1, -1, -3}) {
    CWImage2 image;
    MakeMarked(image);
    EXPECT_EQ(Load(image, path, page), -3) << page;
    ExpectMarked(image);
    EXPECT_EQ(image.GetFilePath()[0], u'\0');
  }
  CWImage2 image;
  EXPECT_EQ(Load(image, path, 0), 0);
  ExpectPicture(image, Gradient(3, 3), 0);
}

TEST_F(ImageFiles, FilesThatCannotBeReadLeaveTheImage) {
  const std::string text = Write("notes.txt", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  const std::string fakePng = Write("fake.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
  const std::string empty = Write("empty.bmp", {});
  std::vector<uint8_t> metafile = HalfBlackMetafile(40, 20);
  metafile.resize(30);
  const std::string truncated = Write("truncated.wmf", metafile);
  const std::string huge = Write("huge.wmf", HalfBlackMetafile(20000, 10));  // 20000 pixels wide
  struct Case {
    std::string path;
    int status;
  };
  // missing.png gives 2 and the folder itself EISDIR; the other files open but cannot be decoded,
  // giving -2.
  const Case cases[] = {{folder.File("missing.png"), 2}, {text, -2},      {fakePng, -2},
                        {empty, -2},   {truncated, -2}, {huge, -2}, {folder.Path(), EISDIR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CWImage2 image;
    MakeMarked(image);
    EXPECT_EQ(Load(image, c.path), c.status);
    ExpectMarked(image);
    EXPECT_EQ(image.GetFilePath()[0], u'\0');
    // These failed loads leave the frame count at 0.
    EXPECT_EQ(image.GetFrameCount(), 0);
  }
}

TEST_F(ImageFiles, AlphaIsKeptOnlyWhenThePictureHasIt) {
  const TestPicture translucent = TestPicture::Make(4, 2, [](int x, int y) {
    // Alpha 0 and 1 check that fully and almost transparent pixels keep their colour channels
    // exactly, not scaled by alpha.
    const uint32_t alpha[4] = {0, 1, 128, 255};
    return alpha[x] << 24 | uint32_t(40 * x) << 16 | uint32_t(90 * y) << 8 | 7;
  });
  const std::string withAlpha = folder.File("alpha.png");
  ASSERT_TRUE(SavePicture(withAlpha, ImageFormat::Png32, translucent));
  CWImage2 image;
  ASSERT_EQ(Load(image, withAlpha), 0);
  ExpectPicture(image, translucent, 0, true);

  const std::string opaque = folder.File("opaque.png");
  // Png24 drops the alpha that Png32 stored, so the same picture now loads opaque.
  ASSERT_TRUE(SavePicture(opaque, ImageFormat::Png24, translucent));
  ASSERT_EQ(Load(image, opaque), 0);
  ExpectPicture(image, translucent, 0);  // same colours, alpha 255
}

TEST_F(ImageFiles, PaletteColoursAreLookedUp) {
  const uint32_t colours[3] = {0xFF0A141E, 0xFFC83264, 0xFF00FF80};
  const TestPicture picture =
      TestPicture::Make(5, 3, [&colours](int x, int y) { return colours[(x + y) % 3]; });
  const std::string path = folder.File("palette.png");
  // The picture has three colours, written as an indexed PNG, so every pixel goes through the
  // palette.
  ASSERT_TRUE(SavePicture(path, ImageFormat::PngPalette, picture));
  CWImage2 image;
  ASSERT_EQ(Load(image, path), 0);
  ExpectPicture(image, picture, 0);
}

TEST_F(ImageFiles, ResolutionComesFromTheFile) {
  const std::string dense = folder.File("dense.png");
  // 300 and 150 differ so that swapped axes would show.
  ASSERT_TRUE(SavePicture(dense, ImageFormat::Png24, Gradient(2, 2), 300, 150));
  CWImage2 image;
  ASSERT_EQ(Load(image, dense), 0);
  EXPECT_EQ(image.GetHeader().biXPelsPerMeter, 300);
  EXPECT_EQ(image.GetHeader().biYPelsPerMeter, 150);

  const std::string wbmp = folder.File("plain.wbmp");
  ASSERT_TRUE(SavePicture(wbmp, ImageFormat::Wbmp, Bilevel(2, 2)));  // WBMP keeps no resolution
  ASSERT_EQ(Load(image, wbmp), 0);
  // With no resolution in the file, the loader records 72 on both axes.
  EXPECT_EQ(image.GetHeader().biXPelsPerMeter, 72);
  EXPECT_EQ(image.GetHeader().biYPelsPerMeter, 72);
}

TEST_F(ImageFiles, NonAsciiPathsReachTheLibrariesAsUtf8) {
  const TestPicture picture = Gradient(3, 2);
  const std::string png = folder.File("b\xC3\xA4ume \xE2\x82\xAC.png");  // "bäume €.png"
  ASSERT_TRUE(SavePicture(png, ImageFormat::Png24, picture));
  CWImage2 image;
  ASSERT_EQ(Load(image, png), 0);
  ExpectPicture(image, picture, 0);
  EXPECT_EQ(std::u16string(image.GetFilePath()), Utf8ToUtf16String(png));

  const std::string wmf = Write("\xC3\xA9t\xC3\xA9.wmf", HalfBlackMetafile(8, 8));  // "été.wmf"
  // The same check for a metafile with a non-ASCII name.
  EXPECT_EQ(Load(image, wmf), 0);
  EXPECT_EQ(image.GetWidth(), 8);
}

TEST(ImageFilesQuiet, LoadingATiffPrintsNothing) {
  // A fresh process, so that no earlier load has already quietened the
  // libraries: libtiff reports on stderr unless its handlers are replaced.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempFolder folder;
  const std::string path = folder.File("quiet.tif");
  ASSERT_TRUE(WriteTiff(path, {Gradient(3, 3), Gradient(2, 2)}, 96));
  // The child exits 0 only if page 1 loaded and nothing reached stderr. The empty pattern matches
  // any output, so the status line written after the capture serves only as a report when the exit
  // code is wrong.
  EXPECT_EXIT(
      {
        ::testing::internal::CaptureStderr();
        CWImage2 image;
        const int status = Load(image, path, 1);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        std::filesystem::remove_all(folder.Path());  // exit() skips the destructor
        std::fprintf(stderr, "status %d, printed: %s", status, printed.c_str());
        std::exit(status == 0 && printed.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(CWImage2Buffer, RowOrderFollowsTheSignOfTheHeight) {
  const BYTE grey[4] = {10, 20, 30, 40};  // two rows of two
  CWImage2 image;
  // With a positive height the first buffer row becomes the top, stored row 1 of 2; a negative
  // height stores it at the bottom. Stride -1 means packed rows.
  ASSERT_EQ(image.LoadFromBuffer(grey, 2, 2, 8, -1), 0);
  EXPECT_EQ(image.GetDibPixel(0, 1), Grey(10));  // first row at the top
  EXPECT_EQ(image.GetDibPixel(1, 0), Grey(40));
  ASSERT_EQ(image.LoadFromBuffer(grey, 2, -2, 8, -1), 0);
  EXPECT_EQ(image.GetDibPixel(0, 0), Grey(10));  // first row at the bottom
  EXPECT_EQ(image.GetDibPixel(1, 1), Grey(40));
}

TEST(CWImage2Buffer, DepthsAndStride) {
  const BYTE rgb[] = {1, 2, 3, 4, 5, 6, 99, 99, 7, 8, 9, 10, 11, 12, 99, 99};  // stride 8
  const BYTE bgra[] = {1, 2, 3, 4, 5, 6, 7, 8};
  const BYTE word555[] = {0x1F, 0x7C};  // blue 31, red 31
  struct Case {
    const BYTE* bits;
    int width, height, bpp, stride;
    uint32_t bottomLeft;
  };
  // Bottom-left is stored row 0, which with a positive height is the buffer's last row. For rgb
  // that is bytes 7, 8 and 9 as blue, green and red; bgra gives bytes 5 to 8 with their alpha.
  // 0x7C1F has five-bit red and blue of 31, each scaled to 0xF8.
  const Case cases[] = {
      {rgb, 2, 2, 24, 8, 0xFF090807},
      {bgra, 1, 2, 32, -1, 0x08070605},
      {word555, 1, 1, 16, -1, 0xFFF800F8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpp);
    CWImage2 image;
    ASSERT_EQ(image.LoadFromBuffer(c.bits, c.width, c.height, c.bpp, c.stride), 0);
    EXPECT_EQ(image.GetDibPixel(0, 0), c.bottomLeft);
  }
}

TEST(CWImage2Buffer, UnsupportedDepthLeavesABlankImage) {
  const BYTE bits[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  CWImage2 image;
  // An unsupported depth still sizes the image, 3 x 2 with 24 zero bytes, and returns -1.
  EXPECT_EQ(image.LoadFromBuffer(bits, 3, 2, 4, -1), -1);
  ASSERT_EQ(image.GetWidth(), 3);
  ASSERT_EQ(image.GetHeight(), 2);
  for (int k = 0; k < 3 * 2 * 4; ++k) EXPECT_EQ(image.GetBits()[k], 0);
  // A zero width and a null buffer are refused too.
  EXPECT_EQ(image.LoadFromBuffer(bits, 0, 2, 8, -1), -1);
  EXPECT_EQ(image.LoadFromBuffer(nullptr, 2, 2, 8, -1), -1);
}

TEST(CWImage2Buffer, NullDecodedPictureIsRefused) {
  CWImage2 image;
  EXPECT_EQ(image.LoadFromCxImage(nullptr), -1);
}
