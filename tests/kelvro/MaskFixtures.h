// Grey masks for engine tests, written as picture rows from the top.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "CW3CRGrayMask.h"

// A width x height mask whose pixel (x, y) is topFirst[y * width + x].
inline void LoadMask(CW3CRGrayMask& mask, int width, int height,
                     const std::vector<uint8_t>& topFirst) {
  mask.LoadFromGray8(topFirst.data(), width, height, nullptr, -1);
}

// Picture rows from the top, all as wide as the first.
inline void LoadRows(CW3CRGrayMask& mask, const std::vector<std::vector<uint8_t>>& rows) {
  std::vector<uint8_t> bits;
  for (const auto& row : rows) {
    bits.insert(bits.end(), row.begin(), row.end());
  }
  LoadMask(mask, int(rows.front().size()), int(rows.size()), bits);
}

// A one-row mask.
inline void LoadRow(CW3CRGrayMask& mask, const std::vector<uint8_t>& row) {
  LoadRows(mask, {row});
}

// Picture row y of a mask, left to right.
inline std::vector<uint8_t> RowOf(const CW3CRGrayMask& mask, int y) {
  std::vector<uint8_t> row(size_t(mask.GetWidth()));
  for (int x = 0; x < mask.GetWidth(); ++x) {
    row[size_t(x)] = mask.GetPixel(x, y);
  }
  return row;
}

// Every picture row of a mask from the top.
inline std::vector<std::vector<uint8_t>> RowsOf(const CW3CRGrayMask& mask) {
  std::vector<std::vector<uint8_t>> rows;
  for (int y = 0; y < mask.GetHeight(); ++y) {
    rows.push_back(RowOf(mask, y));
  }
  return rows;
}

// A white width x height mask with up to maxBars dark boxes of random place,
// width (1 to 12) and height, drawn with `random`.
inline void LoadRandomBars(CW3CRGrayMask& mask, std::mt19937& random, int width, int height,
                           int maxBars) {
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  std::vector<uint8_t> bits(size_t(width) * height, 255);
  for (int bars = uniform(0, maxBars); bars > 0; --bars) {
    const int x = uniform(0, width - 1), w = uniform(1, 12);
    const int y = uniform(0, height - 1), h = uniform(1, height);
    for (int r = y; r < std::min(height, y + h); ++r) {
      for (int c = x; c < std::min(width, x + w); ++c) bits[size_t(r) * width + c] = 0;
    }
  }
  LoadMask(mask, width, height, bits);
}
