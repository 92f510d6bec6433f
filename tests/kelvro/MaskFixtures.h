// Grey masks for engine tests, written as picture rows from the top.
#pragma once

#include <cstdint>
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
