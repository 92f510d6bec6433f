#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "KVBRowChanges.h"

namespace {

using Form = bool (*)(const BYTE* const*, int, int, uint8_t*, size_t);

// The forms the processor runs, by name.
std::vector<std::pair<std::string, Form>> Forms() {
  std::vector<std::pair<std::string, Form>> forms = {{"plain", CountRowChangesPlain},
                                                     {"chosen", CountRowChanges}};
#if defined(__x86_64__)
  forms.emplace_back("SSE2", CountRowChangesSse2);
  if (RunsAvx2()) forms.emplace_back("AVX2", CountRowChangesAvx2);
#endif
  return forms;
}

TEST(CountRowChanges, CountsTheChangesFromAZeroBeforeTheRow) {
  // Rows as columns of counts, every row the same.
  struct Case {
    std::vector<BYTE> row;
    std::vector<uint8_t> counts;
  };
  // 300 alternating pixels: the count runs past 255 and starts again at 0.
  Case alternating;
  for (int x = 0; x < 300; ++x) {
    alternating.row.push_back(x % 2 == 0 ? 255 : 0);
    alternating.counts.push_back(uint8_t(x + 1));
  }
  const Case cases[] = {
      {{0}, {0}},
      {{255}, {1}},
      {{0, 255, 255, 0, 0, 255}, {0, 1, 1, 2, 2, 3}},
      {{255, 0, 255, 0}, {1, 2, 3, 4}},
      alternating,
  };
  for (const auto& [name, form] : Forms()) {
    for (const Case& c : cases) {
      const BYTE* rows[kChangeRows];
      for (const BYTE*& row : rows) row = c.row.data();
      const int width = int(c.row.size());
      std::vector<uint8_t> out(size_t(width) * kChangeRows, 99);
      ASSERT_TRUE(form(rows, 0, width, out.data(), kChangeRows)) << name;
      for (int x = 0; x < width; ++x) {
        for (int i = 0; i < kChangeRows; ++i) {
          ASSERT_EQ(out[size_t(x) * kChangeRows + size_t(i)], c.counts[size_t(x)])
              << name << " x " << x;
        }
      }
    }
  }
}

TEST(CountRowChanges, EveryFormCountsAsPixelByPixel) {
  // kChangeRows rows of random bars or random pixels of widths around the
  // vector widths and wider, some rows shared, into columns spaced wider
  // than kChangeRows entries; some with one grey pixel anywhere (in either
  // set of 16 rows), which every form refuses. Entries between the columns
  // stay as they were.
  std::mt19937 random(5);
  std::vector<int> widths;
  for (int width = 1; width <= 100; ++width) widths.push_back(width);
  for (int width : {127, 128, 129, 255, 1000, 4099}) widths.push_back(width);
  const auto forms = Forms();
  for (int width : widths) {
    for (int trial = 0; trial < 3; ++trial) {
      std::vector<std::vector<BYTE>> rows(29, std::vector<BYTE>(static_cast<size_t>(width)));
      for (std::vector<BYTE>& row : rows) {
        const unsigned bar = 1 + random() % 6;  // 1: pixels, more: bars
        BYTE pixel = 0;
        for (size_t x = 0; x < row.size(); ++x) {
          if (random() % bar == 0) pixel = (random() & 1) != 0 ? 255 : 0;
          row[x] = pixel;
        }
      }
      const bool grey = trial == 2;
      if (grey) rows[random() % 29][random() % size_t(width)] = BYTE(1 + random() % 254);
      const BYTE* pointers[kChangeRows];
      for (int i = 0; i < kChangeRows; ++i) pointers[i] = rows[size_t(i % 29)].data();
      const size_t stride = kChangeRows + random() % 20;
      std::vector<uint8_t> expected(size_t(width) * stride, 7);
      ASSERT_EQ(CountRowChangesPlain(pointers, 0, width, expected.data(), stride), !grey);
      for (const auto& [name, form] : forms) {
        std::vector<uint8_t> out(size_t(width) * stride, 7);
        ASSERT_EQ(form(pointers, 0, width, out.data(), stride), !grey) << name << " width " << width;
        if (!grey) {
          ASSERT_EQ(out, expected) << name << " width " << width;
        }
      }
    }
  }
}

TEST(CountRowChanges, StretchesOfColumnsContinueTheCountsBeforeThem) {
  // Random rows counted in stretches of random lengths (across the vector
  // widths and not on them) give the counts of the whole row; a grey pixel
  // is refused by the stretch that holds it and by no other, and the
  // entries behind a stretch stay as they were.
  std::mt19937 random(11);
  const auto forms = Forms();
  for (int width : {1, 31, 32, 33, 100, 517, 2000}) {
    for (int trial = 0; trial < 4; ++trial) {
      std::vector<std::vector<BYTE>> rows(kChangeRows, std::vector<BYTE>(static_cast<size_t>(width)));
      for (std::vector<BYTE>& row : rows) {
        BYTE pixel = 0;
        for (BYTE& p : row) {
          if (random() % 3 == 0) pixel = (random() & 1) != 0 ? 255 : 0;
          p = pixel;
        }
      }
      const BYTE* pointers[kChangeRows];
      for (int i = 0; i < kChangeRows; ++i) pointers[i] = rows[size_t(i)].data();
      const size_t stride = kChangeRows + random() % 9;
      std::vector<uint8_t> whole(size_t(width) * stride, 7);
      ASSERT_TRUE(CountRowChangesPlain(pointers, 0, width, whole.data(), stride));
      const int greyColumn = trial == 3 ? int(random() % unsigned(width)) : -1;
      if (greyColumn >= 0) rows[random() % kChangeRows][size_t(greyColumn)] = 128;
      for (const auto& [name, form] : forms) {
        std::vector<uint8_t> out(size_t(width) * stride, 7);
        for (int from = 0; from < width;) {
          const int end = std::min(width, from + 1 + int(random() % 80));
          const bool holdsGrey = greyColumn >= from && greyColumn < end;
          ASSERT_EQ(form(pointers, from, end, out.data(), stride), !holdsGrey)
              << name << " width " << width << " columns " << from << " to " << end;
          if (holdsGrey) break;
          for (size_t k = size_t(end) * stride; k < out.size(); ++k) ASSERT_EQ(out[k], 7) << name;
          from = end;
        }
        if (greyColumn < 0) {
          ASSERT_EQ(out, whole) << name << " width " << width;
        }
      }
    }
  }
}

TEST(CountRowChanges, AGreyPixelInFrontOfTheColumnsCountedIsNoneOfTheirs) {
  // A short stretch at the end of a row may be read from the 32 columns
  // that end it: a grey pixel in front of its first column (and of the
  // column before it) refuses nothing, and the counts are those of the
  // pixels behind it.
  std::mt19937 random(23);
  const int width = 120;
  std::vector<std::vector<BYTE>> rows(kChangeRows, std::vector<BYTE>(size_t(width)));
  for (std::vector<BYTE>& row : rows) {
    for (BYTE& p : row) p = (random() & 1) != 0 ? 255 : 0;
  }
  const BYTE* pointers[kChangeRows];
  for (int i = 0; i < kChangeRows; ++i) pointers[i] = rows[size_t(i)].data();
  const size_t stride = kChangeRows + 3;
  for (int grey = 0; grey < width - 2; grey += 7) {
    const BYTE kept = rows[5][size_t(grey)];
    rows[5][size_t(grey)] = 77;
    for (int from = grey + 2; from < width; from += 5) {
      for (int end = from + 1; end <= std::min(width, from + 40); end += 3) {
        std::vector<uint8_t> expected(size_t(width) * stride, 9);
        ASSERT_TRUE(CountRowChangesPlain(pointers, from, end, expected.data(), stride));
        for (const auto& [name, form] : Forms()) {
          std::vector<uint8_t> out(size_t(width) * stride, 9);
          ASSERT_TRUE(form(pointers, from, end, out.data(), stride))
              << name << " grey at " << grey << " columns " << from << " to " << end;
          ASSERT_EQ(out, expected) << name << " columns " << from << " to " << end;
        }
      }
    }
    rows[5][size_t(grey)] = kept;
  }
}

}  // namespace
