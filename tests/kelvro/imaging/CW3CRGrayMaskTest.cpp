/*
 * Checks how CW3CRGrayMask keeps an 8-bit grey picture: rows stored bottom-up, width bytes apart,
 * with one spare row above the top picture row, and pixel access outside the picture reading 0 and
 * writing nothing. The tests walk through the storage methods, Create, CreateForOverwrite, Reserve
 * and Clear, comparing raw GetBits bytes with picture rows. They then cover the methods that fill
 * a mask, CopyFrom, CopyRect, the Gray8 loaders, LoadFromImage and LoadFromPixelRows, each with
 * clipping, empty input and a mask used as its own source. The helpers compare masks by picture
 * rows and build masks whose pixel values name their own position, and one test reads back the
 * trace file LoadFromImage writes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CW3CRGrayMask.h"
#include "CWImage2.h"
#include "CWTracer.h"
#include "TextHelpers.h"

namespace {

// The picture rows of a mask, top row first.
std::vector<std::vector<int>> Rows(const CW3CRGrayMask& mask) {
  // Reads through GetPixel, so comparisons see picture rows top-down and never the storage order
  // or the spare row.
  std::vector<std::vector<int>> rows(size_t(mask.GetHeight()));
  for (int y = 0; y < mask.GetHeight(); ++y)
    for (int x = 0; x < mask.GetWidth(); ++x) rows[y].push_back(mask.GetPixel(x, y));
  return rows;
}

// Checks every sign of an empty mask at once: zero size, a zeroed header, no row 0 and pixel reads
// of 0. GetBits is left out because a cleared mask keeps its storage.
void ExpectEmpty(const CW3CRGrayMask& mask) {
  EXPECT_EQ(mask.GetWidth(), 0);
  EXPECT_EQ(mask.GetHeight(), 0);
  EXPECT_EQ(mask.GetHeader().biSize, 0u);
  EXPECT_EQ(mask.GetHeader().biBitCount, 0);
  EXPECT_EQ(mask.GetRow(0), nullptr);
  EXPECT_EQ(mask.GetPixel(0, 0), 0);
}

// A mask whose pixel (x, y) is 10 y + x.
void MakeNumbered(CW3CRGrayMask& mask, int width, int height) {
  // ASSERT here returns only from this helper, so the calling test carries on after a failed
  // Create. Values stay below 256 for the small shapes used; for example, pixel (3, 2) is 23.
  ASSERT_EQ(mask.Create(width, height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) mask.SetPixel(x, y, BYTE(10 * y + x));
}

}  // namespace

TEST(CW3CRGrayMask, NewMaskIsEmpty) {
  CW3CRGrayMask mask;
  ExpectEmpty(mask);
  // A new mask has no storage at all and is not marked as loaded.
  EXPECT_EQ(mask.GetBits(), nullptr);
  EXPECT_EQ(mask.IsLoaded(), 0);
}

TEST(CW3CRGrayMask, CreateStoresRowsBottomUpWithASpareRow) {
  CW3CRGrayMask mask;
  ASSERT_EQ(mask.Create(3, 2), 0);
  const BITMAPINFOHEADER& h = mask.GetHeader();
  // 40 is the size of BITMAPINFOHEADER; the header describes an uncompressed 8-bit bitmap with one
  // plane.
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 3);
  EXPECT_EQ(h.biHeight, 2);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, 8);
  EXPECT_EQ(h.biCompression, 0u);
  // 3 x (2 + 1) = 9 bytes: two picture rows and the spare row, all zero in a new block.
  for (int k = 0; k < 9; ++k) EXPECT_EQ(mask.GetBits()[k], 0) << k;
  EXPECT_EQ(mask.GetRow(0), mask.GetBits() + 3);  // top picture row
  // Bottom-up: picture row 1, the last one, is the first stored row, and row 0 follows 3 bytes on.
  EXPECT_EQ(mask.GetRow(1), mask.GetBits());
  mask.SetPixel(2, 0, 77);
  mask.SetPixel(0, 1, 66);
  // (2, 0) is byte 3 + 2 = 5; (0, 1) is byte 0.
  EXPECT_EQ(mask.GetBits()[5], 77);
  EXPECT_EQ(mask.GetBits()[0], 66);
}

TEST(CW3CRGrayMask, AccessOutsideTheMaskReadsZeroAndWritesNothing) {
  CW3CRGrayMask mask;
  MakeNumbered(mask, 4, 3);
  const auto before = Rows(mask);
  // Each side of the 4 x 3 picture is overstepped by one, and also by the extremes of int.
  const struct {
    int x, y;
  } outside[] = {{-1, 0}, {4, 0}, {0, -1}, {0, 3}, {INT_MIN, 1}, {1, INT_MIN}, {INT_MAX, 0}, {0, INT_MAX}};
  for (const auto& p : outside) {
    EXPECT_EQ(mask.GetPixel(p.x, p.y), 0) << p.x << "," << p.y;
    mask.SetPixel(p.x, p.y, 255);
  }
  EXPECT_EQ(Rows(mask), before);
  // Row -1 would fall on the spare row at byte 12, yet GetRow gives null: only picture rows 0 to 2
  // are handed out.
  EXPECT_EQ(mask.GetRow(-1), nullptr);
  EXPECT_EQ(mask.GetRow(3), nullptr);
  // The spare row above the picture stays untouched as well.
  for (int k = 12; k < 16; ++k) EXPECT_EQ(mask.GetBits()[k], 0);
}

TEST(CW3CRGrayMask, CreateRefusesSizesItCannotHold) {
  // A zero or negative side returns 0 yet leaves nothing. Sizes whose width x (height + 1) bytes
  // pass 32 bits return kNoMemory; for example, 70000 x 70001 is about 4.9 billion.
  const struct {
    int width, height, status;
  } cases[] = {{0, 5, 0}, {5, 0, 0}, {-3, 2, 0}, {2, INT_MIN, 0},
               {70000, 70000, CW3CRGrayMask::kNoMemory},
               {INT_MAX, 2, CW3CRGrayMask::kNoMemory},
               {65536, 65535, CW3CRGrayMask::kNoMemory}};  // (65535 + 1) x 65536 bytes > 32 bits
  // Each case starts from a mask holding a 5 x 4 picture, so a refused size must drop the old
  // picture too, for Create and CreateForOverwrite alike.
  for (const bool overwrite : {false, true}) {
    for (const auto& c : cases) {
      CW3CRGrayMask mask;
      MakeNumbered(mask, 5, 4);
      const int status = overwrite ? mask.CreateForOverwrite(c.width, c.height)
                                   : mask.Create(c.width, c.height);
      EXPECT_EQ(status, c.status) << c.width << "x" << c.height << " overwrite " << overwrite;
      ExpectEmpty(mask);
      mask.SetPixel(0, 0, 9);  // ignored: nothing to write into
      EXPECT_EQ(mask.GetPixel(0, 0), 0);
      EXPECT_EQ(mask.Create(2, 2), 0);  // and the mask can be used again
    }
  }
}

TEST(CW3CRGrayMask, CreateForOverwriteReshapesWithinItsStorage) {
  CW3CRGrayMask mask;
  MakeNumbered(mask, 4, 4);  // 20 bytes
  const BYTE* storage = mask.GetBits();
  // Another shape of fewer bytes: same storage, rows width bytes apart.
  ASSERT_EQ(mask.CreateForOverwrite(2, 6), 0);
  // 2 x (6 + 1) = 14 bytes fit in the 20 that the 4 x 4 shape took, so the block stays.
  EXPECT_EQ(mask.GetBits(), storage);
  EXPECT_EQ(mask.GetWidth(), 2);
  EXPECT_EQ(mask.GetHeight(), 6);
  // Row y starts at 2 x (5 - y): row 0 at byte 10, row 5 at byte 0.
  for (int y = 0; y < 6; ++y) EXPECT_EQ(mask.GetRow(y), storage + 2 * (5 - y)) << y;
  // A shape of more bytes: the storage grows to hold it.
  ASSERT_EQ(mask.CreateForOverwrite(9, 7), 0);
  EXPECT_EQ(mask.GetWidth(), 9);
  // 9 x (7 + 1) = 72 bytes; the bottom row 6 comes first and the top row starts 9 x 6 = 54 bytes
  // in.
  EXPECT_EQ(mask.GetRow(6), mask.GetBits());
  EXPECT_EQ(mask.GetRow(0), mask.GetBits() + 9 * 6);
  mask.Fill(3);
  // Fill covers the whole grown picture, down to the bottom-right pixel.
  EXPECT_EQ(mask.GetPixel(8, 6), 3);
}

TEST(CW3CRGrayMask, ReserveLeavesTheMaskAndMakesRoomForLargerShapes) {
  CW3CRGrayMask mask;
  MakeNumbered(mask, 4, 4);
  const std::vector<std::vector<int>> rows = Rows(mask);
  const std::vector<BYTE> before(mask.GetBits(), mask.GetBits() + 20);
  // Reserve only adds room: the 4 x 4 shape and its pixels read as before.
  ASSERT_EQ(mask.Reserve(4096), 0);
  EXPECT_EQ(mask.GetWidth(), 4);
  EXPECT_EQ(Rows(mask), rows);
  const BYTE* storage = mask.GetBits();
  // 4050 bytes, within the room: the bytes reused hold what they held, the
  // others read zero.
  ASSERT_EQ(mask.Create(50, 80), 0);
  // 50 x (80 + 1) = 4050 bytes, within the 4096 reserved, so the block does not move.
  EXPECT_EQ(mask.GetBits(), storage);
  EXPECT_EQ(std::vector<BYTE>(mask.GetBits(), mask.GetBits() + 20), before);
  EXPECT_EQ(std::vector<BYTE>(mask.GetBits() + 20, mask.GetBits() + 4050),
            std::vector<BYTE>(4030, 0));
}

TEST(CW3CRGrayMask, CreateAgainKeepsTheBytesItReuses) {
  CW3CRGrayMask mask;
  MakeNumbered(mask, 4, 4);
  const std::vector<BYTE> before(mask.GetBits(), mask.GetBits() + 20);
  ASSERT_EQ(mask.Create(3, 2), 0);
  // Only 3 x (2 + 1) = 9 bytes are reused, and they keep the 4 x 4 picture's bytes: Create on its
  // own does not zero them.
  EXPECT_EQ(std::vector<BYTE>(mask.GetBits(), mask.GetBits() + 9),
            std::vector<BYTE>(before.begin(), before.begin() + 9));
  mask.Fill(200);
  EXPECT_EQ(Rows(mask), (std::vector<std::vector<int>>{{200, 200, 200}, {200, 200, 200}}));
  // before[6] is 22. Stored rows start with picture row 3 (30 to 33), then row 2, whose third byte
  // is pixel (2, 2); Fill leaves it because it now sits in the spare row.
  EXPECT_EQ(mask.GetBits()[6], before[6]);  // the spare row is not a picture row
}

TEST(CW3CRGrayMask, ClearedMaskIsNewAgainWithinItsStorage) {
  CWImage2 image;
  ASSERT_EQ(image.Create(4, 4), 1);
  CW3CRGrayMask mask;
  // A 4 x 4 picture has 16 bytes, so byte 16 below opens the spare row.
  mask.LoadFromWholeImage(&image);
  mask.Fill(200);
  mask.GetBits()[16] = 99;  // spare row
  const BYTE* storage = mask.GetBits();
  // After Clear, unlike the plain second Create above, a smaller shape finds its reused bytes
  // zeroed, the 200s and the 99 alike.
  mask.Clear();
  ExpectEmpty(mask);
  EXPECT_EQ(mask.IsLoaded(), 0);
  // A smaller shape in the same storage reads zero throughout, spare row
  // included, as in a new mask.
  ASSERT_EQ(mask.Create(3, 2), 0);
  EXPECT_EQ(mask.GetBits(), storage);
  EXPECT_EQ(std::vector<BYTE>(mask.GetBits(), mask.GetBits() + 9), std::vector<BYTE>(9, 0));
}

TEST(CW3CRGrayMask, CopyFromTakesSizePixelsSpareRowAndLoadedFlag) {
  CW3CRGrayMask src, dst;
  MakeNumbered(src, 3, 2);
  // 3 x 2 = 6 picture bytes, so byte 6 opens the spare row, which CopyFrom must carry across.
  src.GetBits()[6] = 99;  // spare row
  CWImage2 image;
  ASSERT_EQ(image.Create(3, 2), 1);
  CW3CRGrayMask loaded;
  loaded.LoadFromWholeImage(&image);
  ASSERT_EQ(loaded.IsLoaded(), 1);

  // The loaded flag follows the source: it is set from the loaded mask, then cleared again by src,
  // which was only created.
  ASSERT_EQ(dst.CopyFrom(&loaded), 0);
  EXPECT_EQ(dst.IsLoaded(), 1);
  ASSERT_EQ(dst.CopyFrom(&src), 0);
  EXPECT_EQ(Rows(dst), Rows(src));
  EXPECT_EQ(dst.GetBits()[6], 99);
  EXPECT_EQ(dst.IsLoaded(), 0);
  ASSERT_EQ(dst.CopyFrom(&dst), 0);  // copying onto itself changes nothing
  EXPECT_EQ(Rows(dst), Rows(src));

  CW3CRGrayMask empty;
  ASSERT_EQ(dst.CopyFrom(&empty), 0);
  ExpectEmpty(dst);
}

TEST(CW3CRGrayMask, CopyRectReadsZeroOutsideTheSource) {
  CW3CRGrayMask src;
  MakeNumbered(src, 4, 3);
  // Rectangles are left, top, right, bottom, with right and bottom exclusive. {-1, 2, 2, 4} is 3 x
  // 2: its first row reads source row 2 from x = -1 as 0, 20, 21, and its second lies below the
  // source and is all zero. {-2, 0, 8, 1} keeps width 4, so it reads x = -2 to 1.
  const struct {
    RECT rect;
    std::vector<std::vector<int>> rows;
  } cases[] = {
      {{1, 1, 3, 3}, {{11, 12}, {21, 22}}},
      {{-1, 2, 2, 4}, {{0, 20, 21}, {0, 0, 0}}},
      {{3, -1, 6, 1}, {{0, 0, 0}, {3, 0, 0}}},
      // Wider than the source: the copy keeps the source's width.
      {{-2, 0, 8, 1}, {{0, 0, 0, 1}}},
      {{INT_MIN, INT_MIN, INT_MIN + 2, INT_MIN + 1}, {{0, 0}}},
  };
  for (const auto& c : cases) {
    CW3CRGrayMask dst;
    // CopyRect marks each copy as loaded, though src was only created.
    ASSERT_EQ(dst.CopyRect(&src, &c.rect), 0);
    EXPECT_EQ(Rows(dst), c.rows) << c.rect.left << "," << c.rect.top;
    EXPECT_EQ(dst.IsLoaded(), 1);
  }
}

TEST(CW3CRGrayMask, CopyRectWithoutARectangleCopiesTheWholeMask) {
  CW3CRGrayMask src, dst;
  MakeNumbered(src, 4, 3);
  ASSERT_EQ(dst.CopyRect(&src, nullptr), 0);
  EXPECT_EQ(Rows(dst), Rows(src));
  EXPECT_EQ(dst.IsLoaded(), 1);
  // Right equal to left makes the width 0, and such a rectangle counts as none, whatever its
  // height.
  const RECT empty = {2, 2, 2, 5};
  CW3CRGrayMask dst2;
  ASSERT_EQ(dst2.CopyRect(&src, &empty), 0);
  EXPECT_EQ(Rows(dst2), Rows(src));

  // An empty source gives an empty copy, not the copy's old pixels.
  CW3CRGrayMask nothing;
  const RECT rect = {0, 0, 2, 2};
  ASSERT_EQ(dst.CopyRect(&nothing, &rect), 0);
  ExpectEmpty(dst);
}

TEST(CW3CRGrayMask, CopyRectOfItself) {
  CW3CRGrayMask mask, expected;
  MakeNumbered(mask, 5, 4);
  const RECT rect = {1, 1, 4, 3};
  ASSERT_EQ(expected.CopyRect(&mask, &rect), 0);
  // Source and destination are one mask here, and the 3 x 2 result must still match the copy taken
  // into a separate mask.
  ASSERT_EQ(mask.CopyRect(&mask, &rect), 0);
  EXPECT_EQ(Rows(mask), Rows(expected));
}

TEST(CW3CRGrayMask, LoadFromGray8Orientation) {
  std::vector<BYTE> buffer(12);
  // Bytes run 0 to 11, so each pixel shows which buffer byte it came from.
  for (int k = 0; k < 12; ++k) buffer[k] = BYTE(k);
  CW3CRGrayMask topDown, bottomUp;
  // A stride of -1 reads rows width bytes apart.
  topDown.LoadFromGray8(buffer.data(), 4, 3, nullptr, -1);
  bottomUp.LoadFromGray8BottomUp(buffer.data(), 4, 3, nullptr, -1);
  ASSERT_EQ(topDown.GetWidth(), 4);
  ASSERT_EQ(bottomUp.GetHeight(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(topDown.GetPixel(x, y), y * 4 + x);
      // Bottom-up, picture row y comes from buffer row 2 - y.
      EXPECT_EQ(bottomUp.GetPixel(x, y), (2 - y) * 4 + x);
    }
  // The Gray8 loaders leave the loaded flag unset, unlike the image loaders.
  EXPECT_EQ(topDown.IsLoaded(), 0);
}

TEST(CW3CRGrayMask, LoadFromGray8ClipsAndClamps) {
  // 4 x 3 picture in rows 6 bytes apart; the padding bytes are 0xEE.
  std::vector<BYTE> buffer(18, 0xEE);
  for (int r = 0; r < 3; ++r)
    for (int x = 0; x < 4; ++x) buffer[r * 6 + x] = BYTE(10 * r + x);
  // The clip is cut to the picture rather than padded with zeros: {2, 1, 10, 10} keeps x 2 to 3
  // and y 1 to 2. Bottom-up, picture row y reads buffer row 2 - y, so {-5, -5, 1, 1} gives byte
  // 20. An all-zero clip means the whole picture, and the 0xEE padding never shows.
  const struct {
    RECT clip;
    std::vector<std::vector<int>> topDown, bottomUp;
  } cases[] = {
      {{1, 1, 3, 3}, {{11, 12}, {21, 22}}, {{11, 12}, {1, 2}}},
      {{2, 1, 10, 10}, {{12, 13}, {22, 23}}, {{12, 13}, {2, 3}}},
      {{-5, -5, 1, 1}, {{0}}, {{20}}},
      {{0, 0, 0, 0}, {{0, 1, 2, 3}, {10, 11, 12, 13}, {20, 21, 22, 23}},
       {{20, 21, 22, 23}, {10, 11, 12, 13}, {0, 1, 2, 3}}},
  };
  for (const auto& c : cases) {
    CW3CRGrayMask a, b;
    a.LoadFromGray8(buffer.data(), 4, 3, &c.clip, 6);
    b.LoadFromGray8BottomUp(buffer.data(), 4, 3, &c.clip, 6);
    EXPECT_EQ(Rows(a), c.topDown) << c.clip.left << "," << c.clip.top;
    EXPECT_EQ(Rows(b), c.bottomUp) << c.clip.left << "," << c.clip.top;
  }
  // A clip wholly outside the buffer leaves nothing to copy.
  CW3CRGrayMask outside;
  MakeNumbered(outside, 2, 2);
  const RECT far = {10, 10, 20, 20};
  outside.LoadFromGray8(buffer.data(), 4, 3, &far, 6);
  // The old 2 x 2 picture is dropped as well.
  ExpectEmpty(outside);
}

TEST(CW3CRGrayMask, LoadFromGray8RefusesBadBuffers) {
  const std::vector<BYTE> buffer(64, 5);
  const struct {
    int width, height, stride;
  } bad[] = {{4, -3, -1}, {-4, 3, -1}, {0, 3, -1}, {4, 3, -2}, {4, 3, INT_MIN}};
  for (const auto& b : bad) {
    CW3CRGrayMask mask;
    MakeNumbered(mask, 3, 3);
    mask.LoadFromGray8(buffer.data(), b.width, b.height, nullptr, b.stride);
    ExpectEmpty(mask);
    MakeNumbered(mask, 3, 3);
    mask.LoadFromGray8BottomUp(buffer.data(), b.width, b.height, nullptr, b.stride);
    ExpectEmpty(mask);
  }
  CW3CRGrayMask mask;
  MakeNumbered(mask, 3, 3);
  mask.LoadFromGray8(nullptr, 4, 3, nullptr, -1);  // nothing without pixels
  // Unlike a refused size, a null buffer leaves the old picture in place: (2, 2) still reads 22.
  EXPECT_EQ(mask.GetPixel(2, 2), 22);
}

TEST(CW3CRGrayMask, LoadFromWholeImageConvertsToGrey) {
  CWImage2 image;
  ASSERT_EQ(image.Create(3, 2), 1);
  image.SetPixel(0, 0, 0x00FF0000);  // red, transparent: alpha is ignored
  image.SetPixel(1, 0, 0xFFFFFFFF);
  image.SetPixel(2, 0, 0xFF00FF00);
  image.SetPixel(0, 1, 0xFF0000FF);
  image.SetPixel(1, 1, 0xFF102030);
  CW3CRGrayMask mask;
  mask.LoadFromWholeImage(&image);
  // Grey is (R + 2 G + B) >> 2: red 255 >> 2 = 63, green 510 >> 2 = 127, white 1020 >> 2 = 255.
  // Pixel (2, 1), never set, reads 0.
  EXPECT_EQ(Rows(mask), (std::vector<std::vector<int>>{{63, 255, 127}, {63, (0x10 + 0x40 + 0x30) >> 2, 0}}));
  EXPECT_EQ(mask.IsLoaded(), 1);

  CWImage2 empty;
  mask.LoadFromWholeImage(&empty);
  ExpectEmpty(mask);
}

TEST(CW3CRGrayMask, LoadFromImageRectangleReadsBlackOutside) {
  CWImage2 image;
  ASSERT_EQ(image.Create(10, 10), 1);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // The same v in all three channels gives grey (v + 2 v + v) >> 2 = v, so each mask pixel
      // names its image position.
      const uint32_t v = uint32_t(20 * x + y);
      image.SetPixel(x, y, v << 16 | v << 8 | v);
    }
  CW3CRGrayMask mask;
  const RECT rect = {-2, 0, 3, 1};
  mask.LoadFromImage(&image, &rect);
  // Columns -2 and -1 lie outside the image and read 0; image (0, 0) is 0 as well, then come 20
  // and 40.
  EXPECT_EQ(Rows(mask), (std::vector<std::vector<int>>{{0, 0, 0, 20, 40}}));
  EXPECT_EQ(mask.IsLoaded(), 1);

  const RECT tall = {8, 7, 12, 30};  // taller than the image: 10 rows
  mask.LoadFromImage(&image, &tall);
  ASSERT_EQ(mask.GetWidth(), 4);
  ASSERT_EQ(mask.GetHeight(), 10);
  // Mask (0, 0) is image (8, 7), 20 x 8 + 7 = 167, and (1, 2) is image (9, 9), 189. (2, 0) falls
  // on image column 10 and (0, 3) on row 10, both past the image, so both read 0.
  EXPECT_EQ(mask.GetPixel(0, 0), 167);
  EXPECT_EQ(mask.GetPixel(1, 2), 189);
  EXPECT_EQ(mask.GetPixel(2, 0), 0);
  EXPECT_EQ(mask.GetPixel(0, 3), 0);

  CW3CRGrayMask whole, reference;
  // A null rectangle means the whole image, loaded just as LoadFromWholeImage loads it.
  whole.LoadFromImage(&image, nullptr);
  reference.LoadFromWholeImage(&image);
  EXPECT_EQ(Rows(whole), Rows(reference));

  // An empty image gives an empty mask, not the mask's old pixels.
  CWImage2 empty;
  mask.LoadFromImage(&empty, &rect);
  ExpectEmpty(mask);
  // The loaded flag is set even when the image gives nothing.
  EXPECT_EQ(mask.IsLoaded(), 1);
}

TEST(CW3CRGrayMask, LoadFromImageTracesItsSteps) {
  namespace fs = std::filesystem;
  // The process id keeps concurrent runs from sharing the file, and removing it first keeps stale
  // lines out.
  const fs::path log = fs::path(::testing::TempDir()) /
                       ("greymask-" + std::to_string(::getpid()) + ".trace");
  fs::remove(log);
  StartTrace(5, Utf8ToUtf16String(log.string()).c_str());
  CWImage2 image;
  ASSERT_EQ(image.Create(4, 4), 1);
  CW3CRGrayMask mask;
  const RECT rect = {1, 2, 3, 9};
  mask.LoadFromImage(&image, &rect);
  mask.LoadFromImage(&image, nullptr);
  StopTrace();
  std::ifstream in(log, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  fs::remove(log);
  // Each line keeps its trailing \r, as the expected strings show; the message is the text after
  // the last '|'.
  std::vector<std::string> messages;
  std::string line;
  while (std::getline(text, line)) messages.push_back(line.substr(line.rfind('|') + 1));
  // Step 1 prints the rectangle. Step 3 prints 2 4: the width 2, and the height 9 - 2 = 7 cut to
  // the image's 4 rows. The call with a null rectangle logs only step 6.
  const std::vector<std::string> expected = {
      "CW3CRGrayMask::LoadFromImage. 1. 1 2 3 9 \r", "CW3CRGrayMask::LoadFromImage. 2. \r",
      "CW3CRGrayMask::LoadFromImage. 3. 2 4\r",       "CW3CRGrayMask::LoadFromImage. 4. \r",
      "CW3CRGrayMask::LoadFromImage. 5. \r",          "CW3CRGrayMask::LoadFromImage. 6. \r"};
  // Ten lines: entry, steps 1 to 5 and exit for the call with a rectangle, then entry, step 6 and
  // exit for the call without one.
  ASSERT_EQ(messages.size(), 10u);
  EXPECT_NE(messages[0].find(">>"), std::string::npos);
  EXPECT_EQ(std::vector<std::string>(messages.begin() + 1, messages.begin() + 6),
            std::vector<std::string>(expected.begin(), expected.begin() + 5));
  EXPECT_NE(messages[6].find("<<"), std::string::npos);
  EXPECT_EQ(messages[7].substr(messages[7].size() - 3), ">>\r");
  EXPECT_EQ(messages[8], expected[5]);
  EXPECT_EQ(messages[9].substr(messages[9].size() - 3), "<<\r");
}

TEST(CW3CRGrayMask, LoadFromGray8OfItsOwnPixels) {
  // The 4 x 3 mask's bytes read as one 12-pixel row: the block grows (13 x 2
  // bytes) under the rows being read.
  CW3CRGrayMask mask, reference;
  MakeNumbered(mask, 4, 3);
  const std::vector<BYTE> bytes(mask.GetBits(), mask.GetBits() + 12);
  reference.LoadFromGray8(bytes.data(), 12, 1, nullptr, -1);
  // The source is the mask's own storage while the mask is reshaped to 12 x 1; the result must
  // equal loading from the saved copy.
  mask.LoadFromGray8(mask.GetBits(), 12, 1, nullptr, -1);
  EXPECT_EQ(Rows(mask), Rows(reference));

  // A clip of itself, bottom-up, shrinks in place.
  MakeNumbered(mask, 4, 3);
  const RECT clip = {1, 0, 4, 2};
  CW3CRGrayMask expected;
  ASSERT_EQ(expected.CopyRect(&mask, &clip), 0);
  // The mask's storage is itself bottom-up with rows 4 apart, so reading it bottom-up gives the
  // picture as it stands, and the clip must equal CopyRect of the same rectangle.
  mask.LoadFromGray8BottomUp(mask.GetBits(), 4, 3, &clip, 4);
  EXPECT_EQ(Rows(mask), Rows(expected));
}

// A whole picture whose spare row runs past the storage the mask had: the
// part that lay in that storage held an earlier picture's bytes and is
// zeroed, the part the storage grew by reads zero as it came.
TEST(CW3CRGrayMask, LoadFromPixelRowsZeroesASpareRowReachingPastTheOldStorage) {
  constexpr int kWidth = 7, kHeight = 5;
  CW3CRGrayMask mask;
  // A new block commits exactly its 38 bytes; the first 37 are filled.
  ASSERT_EQ(mask.Create(1, 37), 0);
  mask.Fill(0x5A);
  mask.Clear();
  const std::vector<BYTE> grey(size_t(kWidth) * kHeight, 0x11);
  // 7 x (5 + 1) = 42 bytes outgrow the 38: the spare row covers bytes 35 to 41, where bytes 35 and
  // 36 held 0x5A. The 1 selects grey rows of one byte per pixel.
  mask.LoadFromPixelRows(grey.data(), kWidth, kHeight, 1, nullptr);
  ASSERT_EQ(mask.GetWidth(), kWidth);
  std::vector<BYTE> expected(grey);
  // 35 grey bytes, then 7 zeros for the spare row.
  expected.resize(size_t(kWidth) * (kHeight + 1), 0);
  EXPECT_EQ(std::vector<BYTE>(mask.GetBits(), mask.GetBits() + expected.size()), expected);
}

// Pixel rows in memory load as the image holding them does: B, G, R, A
// rows give the image's grey, grey rows their own bytes, for the whole
// picture (spare row zero, whatever the storage held) and for rectangles
// inside, across and outside it.
TEST(CW3CRGrayMask, LoadFromPixelRowsMatchesLoadFromImage) {
  constexpr int kWidth = 7, kHeight = 5;
  CWImage2 image;
  ASSERT_EQ(image.Create(kWidth, kHeight), 1);
  uint32_t seed = 12345;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // A fixed seed gives the same picture on every run; each pixel takes all 32 bits of the
      // state, alpha included.
      seed = seed * 1103515245u + 12345u;
      image.SetPixel(x, y, seed);
    }
  CW3CRGrayMask fromImage;
  fromImage.LoadFromWholeImage(&image);
  // Takes the mask's grey bytes in its own bottom-up storage order, to be loaded as one-byte pixel
  // rows.
  std::vector<BYTE> greyRows(fromImage.GetBits(), fromImage.GetBits() + kWidth * kHeight);

  // The whole picture twice (all zero and exact), a rectangle inside, rectangles across the
  // top-left and bottom-right corners, one larger all round, and two wholly outside, to the right
  // and below.
  const RECT rects[] = {{0, 0, 0, 0},   {0, 0, kWidth, kHeight}, {2, 1, 5, 4},  {-2, -1, 3, 2},
                        {5, 3, 12, 9},  {-3, -3, 20, 20},        {9, 0, 12, 3}, {0, 6, 3, 8}};
  for (const RECT& rect : rects) {
    SCOPED_TRACE(std::to_string(rect.left) + " " + std::to_string(rect.top) + " " +
                 std::to_string(rect.right) + " " + std::to_string(rect.bottom));
    CW3CRGrayMask reference, colour, grey;
    reference.LoadFromImage(&image, &rect);
    // Both targets are filled with a pattern and then cleared, so any leftover storage bytes a
    // load kept would show.
    ASSERT_EQ(colour.Create(kWidth + 3, kHeight + 3), 0);
    colour.Fill(0xA5);
    colour.Clear();
    ASSERT_EQ(grey.Create(kWidth + 3, kHeight + 3), 0);
    grey.Fill(0x5A);
    grey.Clear();
    colour.LoadFromPixelRows(image.GetBits(), kWidth, kHeight, 4, &rect);
    grey.LoadFromPixelRows(greyRows.data(), kWidth, kHeight, 1, &rect);
    for (const CW3CRGrayMask* mask : {&colour, &grey}) {
      ASSERT_EQ(mask->GetWidth(), reference.GetWidth());
      ASSERT_EQ(mask->GetHeight(), reference.GetHeight());
      EXPECT_EQ(mask->IsLoaded(), 1);
      // Comparing width x (height + 1) bytes holds the spare row to the reference as well.
      const size_t bytes = size_t(reference.GetWidth()) * size_t(reference.GetHeight() + 1);
      EXPECT_EQ(std::vector<BYTE>(mask->GetBits(), mask->GetBits() + bytes),
                std::vector<BYTE>(reference.GetBits(), reference.GetBits() + bytes));
    }
  }
}
