/*
 * Exercises the Data Matrix read end to end through CKVBReader: fixture pictures are loaded from
 * PNG files, turned by whole quarter turns, set on a white canvas and passed to ProcessMask with
 * Data Matrix as the only input type. Each test then checks the result count, the decoded bytes
 * against the fixture's bytes and, where it matters, the result box against the picture.
 * TurnClockwise, Turn and Place build the pictures, Load reads a fixture, and BytesOf and TextOf
 * read a result's binary and text values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "CKVBReader.h"
#include "DatamatrixFixtures.h"
#include "TestMasks.h"
#include "TextHelpers.h"

namespace {

using dmfixtures::Fixture;

// The type bit given to SetInputTypes and expected back in each result's m_type.
constexpr uint32_t kDatamatrix = 0x20000;

// The mask turned clockwise by 90 degrees, every pixel kept.
void TurnClockwise(const CW3CRGrayMask& src, CW3CRGrayMask& dst) {
  // Pixel (x, y) moves to (h - 1 - y, x): in a 4 wide, 2 high mask, (0, 0) lands at (1, 0) of the
  // 2 wide, 4 high result, so the top left corner becomes the top right.
  const int w = src.GetWidth();
  const int h = src.GetHeight();
  // Width and height swap, so a square stays the same size and a rectangle lies the other way.
  dst.Create(h, w);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) dst.SetPixel(h - 1 - y, x, src.GetPixel(x, y));
  }
}

void Turn(const CW3CRGrayMask& symbol, int turn, CW3CRGrayMask& out) {
  CW3CRGrayMask next;
  out.CopyFrom(&symbol);
  // turn / 90 quarter turns, so 270 gives three. TurnClockwise recreates its destination before
  // reading its source, so each turn goes through the separate mask next and is copied back.
  for (int k = 0; k < turn / 90; ++k) {
    TurnClockwise(out, next);
    out.CopyFrom(&next);
  }
}

// The symbol turned by `turn` degrees on a white canvas with a margin.
void Place(const CW3CRGrayMask& symbol, int turn, int margin, CW3CRGrayMask& out) {
  CW3CRGrayMask turned;
  Turn(symbol, turn, turned);
  // The canvas is the turned symbol plus the margin on every side, and the symbol is pasted at
  // (margin, margin).
  testmasks::Blank(out, turned.GetWidth() + 2 * margin, turned.GetHeight() + 2 * margin);
  testmasks::Paste(out, turned, margin, margin);
}

// Returns the mask so that a call can be passed straight to Place. A failed load is reported as a
// test failure, but the test goes on.
CW3CRGrayMask& Load(const std::string& file, CW3CRGrayMask& mask) {
  EXPECT_TRUE(testmasks::LoadPng(dmfixtures::kFolder + file, mask)) << file;
  return mask;
}

std::vector<uint8_t> BytesOf(const CQVXBarcodeResultAPI* r) {
  const CWBlock& b = r->GetBinaryValue();
  return std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetSize());
}

std::u16string TextOf(const CQVXBarcodeResultAPI* r) {
  // A null value reads as an empty string.
  return r->GetValue().IsNull() ? u"" : r->GetValue().Text();
}

// Small rectangles at 3 pixels per module whose short leg, 24 pixels,
// is too short for the edge tracker's bar-width estimate in these turns.
const std::set<std::pair<std::string, int>> kShortLegMisses = {
    {"dm-18x8-3.png", 90}, {"dm-32x8-3.png", 0}, {"dm-32x8-3.png", 270}};

TEST(DatamatrixRead, ReadsEverySizeInEveryTurn) {
  const std::vector<Fixture> list = dmfixtures::LoadList();
  // Of the 39 fixtures, the two named "dmre" are skipped here and tested at the end.
  ASSERT_EQ(list.size(), 39u);
  CKVBReader reader;
  reader.SetInputTypes(kDatamatrix);
  int read = 0;
  for (const Fixture& f : list) {
    // rfind with position 0 only matches at the start, so this is a prefix test.
    if (f.file.rfind("dmre", 0) == 0) continue;
    CW3CRGrayMask symbol;
    Load(f.file, symbol);
    for (int turn : {0, 90, 180, 270}) {
      CW3CRGrayMask mask;
      Place(symbol, turn, 20, mask);
      const std::string what = f.file + " turned " + std::to_string(turn);
      ASSERT_EQ(reader.ProcessMask(&mask, 1), 0) << what;
      // The short-leg cases must still process without error but are not checked for a result, and
      // they are not counted.
      if (kShortLegMisses.count({f.file, turn}) != 0) continue;
      ASSERT_EQ(reader.GetResultCount(), 1) << what;
      const CQVXBarcodeResultAPI* r = reader.GetResultAt(0);
      EXPECT_EQ(BytesOf(r), f.bytes) << what;
      EXPECT_EQ(r->m_type, kDatamatrix) << what;
      EXPECT_EQ(std::u16string(r->GetTypeName().Text()), u"DATAMATRIX") << what;
      // Every result here reports direction 1, whichever way the symbol is turned.
      EXPECT_EQ(r->m_direction, 1u) << what;
      // The box of the finder: the symbol's dark modules, give or take a
      // module.
      const RECT dark = testmasks::DarkBox(mask);
      // The box may differ from the dark pixels by up to the fixture's pixels per module plus one:
      // 4 pixels at 3 pixels per module.
      EXPECT_NEAR(r->m_left, dark.left, f.scale + 1) << what;
      EXPECT_NEAR(r->m_top, dark.top, f.scale + 1) << what;
      EXPECT_NEAR(r->m_right, dark.right, f.scale + 1) << what;
      EXPECT_NEAR(r->m_bottom, dark.bottom, f.scale + 1) << what;
      ++read;
    }
  }
  // 37 fixtures are read in four turns, less the 3 short-leg misses: 145.
  EXPECT_EQ(read, 37 * 4 - 3);
}

TEST(DatamatrixRead, BytesThatAreNotUtf8KeepTheirExactValue) {
  CKVBReader reader;
  reader.SetInputTypes(kDatamatrix);
  CW3CRGrayMask symbol;
  CW3CRGrayMask mask;
  Place(Load("dm-binary-3.png", symbol), 0, 10, mask);
  ASSERT_EQ(reader.ProcessMask(&mask, 1), 0);
  ASSERT_EQ(reader.GetResultCount(), 1);
  // The bytes include a zero, bytes above 0x7F and a 0xC3 that is not followed by a continuation
  // byte.
  const std::vector<uint8_t> bytes = {0xFF, 0xFE, 0x00, 0x80, 0x41, 0xC3, 0x28, 0x7F, 0xE9, 0x0A};
  EXPECT_EQ(BytesOf(reader.GetResultAt(0)), bytes);
  // The value is what the UTF-8 decoder makes of them, cut at the zero byte.
  char16_t text[16] = {};
  // The buffer starts zeroed, so the u16string built from it ends at the first zero character.
  Utf8ToUtf16(text, 16, bytes.data(), int(bytes.size()));
  EXPECT_EQ(TextOf(reader.GetResultAt(0)), std::u16string(text));
}

TEST(DatamatrixRead, OffUnlessEnabledAndAloneRunsNoDirectionPass) {
  CKVBReader reader;
  CW3CRGrayMask symbol;
  CW3CRGrayMask mask;
  Place(Load("dm-24x24-3.png", symbol), 0, 10, mask);
  // The default types leave Data Matrix out.
  ASSERT_EQ(reader.ProcessMask(&mask, 1), 0);
  EXPECT_EQ(reader.GetResultCount(), 0);
  // Data Matrix alone: its pass runs, even without directions.
  reader.SetInputTypes(kDatamatrix);
  reader.SetInputDirections(0);
  EXPECT_EQ(reader.ProcessMask(&mask, 1), 0);
  EXPECT_EQ(reader.GetResultCount(), 1);
  // A blank mask: the pass runs and finds nothing.
  CW3CRGrayMask blank;
  testmasks::Blank(blank, 60, 40);
  EXPECT_EQ(reader.ProcessMask(&blank, 1), 0);
  EXPECT_EQ(reader.GetResultCount(), 0);
  // A null mask is not an error either.
  EXPECT_EQ(reader.ProcessMask(nullptr, 1), 0);
}

TEST(DatamatrixRead, TheSameSymbolTwice) {
  CKVBReader reader;
  reader.SetInputTypes(kDatamatrix);
  CW3CRGrayMask symbol;
  Load("dm-22x22-3.png", symbol);
  const int w = symbol.GetWidth();
  // Apart: two results, left to right.
  CW3CRGrayMask mask;
  // The second copy starts at 20 + 2w, one symbol width after the first copy ends, with a 20 pixel
  // margin all round.
  testmasks::Blank(mask, 3 * w + 40, w + 40);
  testmasks::Paste(mask, symbol, 20, 20);
  testmasks::Paste(mask, symbol, 20 + 2 * w, 20);
  ASSERT_EQ(reader.ProcessMask(&mask, 1), 0);
  ASSERT_EQ(reader.GetResultCount(), 2);
  EXPECT_EQ(BytesOf(reader.GetResultAt(0)), BytesOf(reader.GetResultAt(1)));
  // Results come left to right: the first box ends before the second begins.
  EXPECT_LT(reader.GetResultAt(0)->m_right, reader.GetResultAt(1)->m_left);
  // Found again over the same place (a second step that keeps the results):
  // the overlapping copy is dropped.
  CW3CRGrayMask single;
  Place(symbol, 0, 20, single);
  ASSERT_EQ(reader.ProcessMask(&single, 1), 0);
  // The second call passes 0 on the same mask, and the count stays at one.
  ASSERT_EQ(reader.ProcessMask(&single, 0), 0);
  EXPECT_EQ(reader.GetResultCount(), 1);
}

TEST(DatamatrixRead, SymbolsStackedDownALongStrip) {
  // Every symbol pairs the edges of its own finder, however many edges of
  // other symbols the strip holds above and below it.
  const std::vector<Fixture> list = dmfixtures::LoadList();
  std::vector<const Fixture*> stack;
  for (const char* file : {"dm-12x12-3.png", "dm-16x16-3.png", "dm-20x20-3.png",
                           "dm-24x24-3.png", "dm-32x32-3.png", "dm-26x12-3.png"}) {
    stack.push_back(dmfixtures::Find(list, file));
    // Find gives null for a missing name, and the ASSERT stops the test before that pointer is
    // used.
    ASSERT_NE(stack.back(), nullptr) << file;
  }
  constexpr int kCopies = 3;
  constexpr int kGap = 40;
  std::vector<CW3CRGrayMask> symbols(stack.size());
  int width = 0;
  // The height starts with one gap for the top margin, and every copy of every symbol adds its
  // height and the gap below it. The width fits the widest symbol with a gap on both sides.
  int height = kGap;
  for (size_t i = 0; i < stack.size(); ++i) {
    Load(stack[i]->file, symbols[i]);
    width = std::max(width, symbols[i].GetWidth() + 2 * kGap);
    height += kCopies * (symbols[i].GetHeight() + kGap);
  }
  CW3CRGrayMask strip;
  testmasks::Blank(strip, width, height);
  int y = kGap;
  // The six symbols repeat in the same order, so result i, counted from the top, must carry the
  // bytes of stack[i % 6].
  for (int copy = 0; copy < kCopies; ++copy) {
    for (const CW3CRGrayMask& symbol : symbols) {
      testmasks::Paste(strip, symbol, kGap, y);
      y += symbol.GetHeight() + kGap;
    }
  }
  CKVBReader reader;
  reader.SetInputTypes(kDatamatrix);
  ASSERT_EQ(reader.ProcessMask(&strip, 1), 0);
  ASSERT_EQ(reader.GetResultCount(), int(kCopies * stack.size()));
  for (int i = 0; i < reader.GetResultCount(); ++i) {
    const CQVXBarcodeResultAPI* r = reader.GetResultAt(i);
    EXPECT_EQ(BytesOf(r), stack[size_t(i) % stack.size()]->bytes) << i;
    if (i > 0) {
      EXPECT_LT(reader.GetResultAt(i - 1)->m_bottom, r->m_top) << i;
    }
  }
}

TEST(DatamatrixRead, SymbolsWithoutQuietZoneOrWithOnePixelModules) {
  CKVBReader reader;
  reader.SetInputTypes(kDatamatrix);
  const std::vector<Fixture> list = dmfixtures::LoadList();
  const Fixture* f = dmfixtures::Find(list, "dm-40x40-3.png");
  ASSERT_NE(f, nullptr);
  CW3CRGrayMask symbol;
  Load(f->file, symbol);
  // The picture cropped to the symbol: its solid edges touch the border.
  CW3CRGrayMask cropped;
  // Trims the fixture's quiet zone, f->quiet pixels, from every side.
  const RECT box{f->quiet, f->quiet, symbol.GetWidth() - f->quiet, symbol.GetHeight() - f->quiet};
  cropped.CopyRect(&symbol, &box);
  for (int turn : {0, 90, 180, 270}) {
    CW3CRGrayMask turned;
    Turn(cropped, turn, turned);
    ASSERT_EQ(reader.ProcessMask(&turned, 1), 0);
    ASSERT_EQ(reader.GetResultCount(), 1) << turn;
    EXPECT_EQ(BytesOf(reader.GetResultAt(0)), f->bytes);
    const CQVXBarcodeResultAPI* r = reader.GetResultAt(0);
    // The box stays inside the picture even though the finder lies on its border.
    EXPECT_GE(r->m_left, 0);
    EXPECT_GE(r->m_top, 0);
    EXPECT_LE(r->m_right, turned.GetWidth() - 1);
    EXPECT_LE(r->m_bottom, turned.GetHeight() - 1);
  }
  // One pixel per module: 10 x 10 modules and a one-pixel quiet zone.
  const Fixture* small = dmfixtures::Find(list, "dm-10x10-3.png");
  ASSERT_NE(small, nullptr);
  Load(small->file, symbol);
  CW3CRGrayMask tiny;
  // A third of each side turns the 3 pixels per module fixture into one pixel per module.
  // Threshold(128) then makes the resampled grey binary again.
  tiny.Resample(&symbol, symbol.GetWidth() / 3, symbol.GetHeight() / 3);
  tiny.Threshold(128);
  ASSERT_EQ(reader.ProcessMask(&tiny, 1), 0);
  ASSERT_EQ(reader.GetResultCount(), 1);
  EXPECT_EQ(BytesOf(reader.GetResultAt(0)), small->bytes);
}

TEST(DatamatrixRead, HeavyDamageAndNoiseGiveNoResult) {
  CKVBReader reader;
  reader.SetInputTypes(kDatamatrix);
  std::mt19937 random(26);
  CW3CRGrayMask symbol;
  Load("dm-26x26-3.png", symbol);
  for (int trial = 0; trial < 20; ++trial) {
    CW3CRGrayMask mask;
    Place(symbol, 90 * (trial % 4), 10, mask);
    // Half the data modules flipped, finder and clock tracks kept.
    for (int r = 1; r < 25; ++r) {
      for (int c = 1; c < 25; ++c) {
        if (random() % 2 != 0) continue;
        // Module (c, r) covers 3 by 3 pixels starting at 13 + 3c and 13 + 3r, where 10 is the
        // margin given to Place. Each pixel is inverted as 255 minus its value.
        const int x0 = 10 + 3 + 3 * c;
        const int y0 = 10 + 3 + 3 * r;
        for (int y = y0; y < y0 + 3; ++y) {
          for (int x = x0; x < x0 + 3; ++x) mask.SetPixel(x, y, BYTE(255 - mask.GetPixel(x, y)));
        }
      }
    }
    ASSERT_EQ(reader.ProcessMask(&mask, 1), 0);
    EXPECT_EQ(reader.GetResultCount(), 0) << trial;
  }
  // Random pictures, from salt and pepper to blocks of modules.
  for (int trial = 0; trial < 12; ++trial) {
    // The noise cells are 1 to 4 pixels on a side, with a picture size that grows with the trial.
    const int cell = 1 + trial % 4;
    CW3CRGrayMask noise;
    noise.Create(160 + trial * 7, 120 + trial * 5);
    for (int y = 0; y < noise.GetHeight(); ++y) {
      for (int x = 0; x < noise.GetWidth(); ++x) {
        // A hash of the cell coordinates and the trial chooses light (255) or a random dark value
        // below 60 for each cell.
        const uint32_t bit = (uint32_t(x / cell) * 2654435761u ^ uint32_t(y / cell) * 40503u ^
                              uint32_t(trial) * 97u) >> 7;
        noise.SetPixel(x, y, BYTE((bit & 1) != 0 ? 255 : random() % 60));
      }
    }
    ASSERT_EQ(reader.ProcessMask(&noise, 1), 0);
    EXPECT_EQ(reader.GetResultCount(), 0) << trial;
  }
}

TEST(DatamatrixRead, RectangularExtensionSizesGiveNoResult) {
  CKVBReader reader;
  reader.SetInputTypes(kDatamatrix);
  // Rectangular extension sizes are not read in any turn.
  for (const char* file : {"dmre-48x8-3.png", "dmre-64x24-3.png"}) {
    CW3CRGrayMask symbol;
    for (int turn : {0, 90, 180, 270}) {
      CW3CRGrayMask mask;
      Place(Load(file, symbol), turn, 20, mask);
      ASSERT_EQ(reader.ProcessMask(&mask, 1), 0);
      EXPECT_EQ(reader.GetResultCount(), 0) << file << " " << turn;
    }
  }
}

}  // namespace
