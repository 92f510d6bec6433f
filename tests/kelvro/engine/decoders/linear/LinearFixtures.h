// The Code 128, Code 39, Code 93 and Code 11 symbols of data/linear
// (drawn by its make-fixtures.py): their expected texts and module strings,
// and the turned and ink-spread masks the reader tests read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CW3CRGrayMask.h"
#include "LinearTestRuns.h"
#include "TestMasks.h"

namespace linearfixtures {

inline const std::string kFolder =
    std::string(KELVRO_TEST_DATA) + "/engine/decoders/linear/data/linear/";

struct Fixture {
  std::string name;
  uint32_t type = 0;
  std::u16string text;
  std::string modules;  // '1' bar, '0' space, no quiet zones
  bool drawn = false;   // name.png exists
};

// The text of the list: \xHH stands for one character.
inline std::u16string Unescape(const std::string& s) {
  std::u16string out;
  for (size_t k = 0; k < s.size(); ++k) {
    if (s[k] == '\\' && k + 3 < s.size() && s[k + 1] == 'x') {
      out += char16_t(std::stoi(s.substr(k + 2, 2), nullptr, 16));
      k += 3;
    } else {
      out += char16_t(static_cast<unsigned char>(s[k]));
    }
  }
  return out;
}

inline std::vector<Fixture> Load() {
  std::vector<Fixture> list;
  std::ifstream in(kFolder + "fixtures.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Fixture f;
    std::string text;
    int drawn = 0;
    if (fields >> f.name >> f.type >> text >> f.modules >> drawn) {
      f.text = Unescape(text);
      f.drawn = drawn != 0;
      list.push_back(f);
    }
  }
  return list;
}

// The fixture of that name; an empty one when there is none.
inline Fixture Find(const std::string& name) {
  for (const Fixture& f : Load()) {
    if (f.name == name) return f;
  }
  return {};
}

// Runs of the symbol at `moduleWidth` pixels per module with `quiet` light
// pixels on either side.
inline std::vector<SKVBSegm> Runs(const Fixture& f, int moduleWidth, int quiet) {
  return testruns::FromModules(f.modules, moduleWidth, quiet);
}

// The fixtures of one type bit.
inline std::vector<Fixture> OfType(uint32_t type) {
  std::vector<Fixture> list;
  for (const Fixture& f : Load()) {
    if (f.type == type) list.push_back(f);
  }
  return list;
}

// Starts recomputed from the lengths, the first run starting at 0.
inline void Restart(std::vector<SKVBSegm>& runs) {
  int x = 0;
  for (SKVBSegm& run : runs) {
    run.start = x;
    x += run.length;
  }
}

// Ink spread: every bar `pixels` wider at the expense of the space after it.
inline std::vector<SKVBSegm> Spread(std::vector<SKVBSegm> runs, int pixels) {
  for (size_t k = 1; k + 1 < runs.size(); ++k) {
    runs[k].length += runs[k].dark != 0 ? pixels : -pixels;
  }
  Restart(runs);
  return runs;
}

// The edge between runs r and r + 1 moved by `pixels` (positive: run r
// grows into the next one), as a blot or a bite in a printed bar does.
inline std::vector<SKVBSegm> MoveEdge(std::vector<SKVBSegm> runs, size_t r, int pixels) {
  runs[r].length += pixels;
  runs[r + 1].length -= pixels;
  Restart(runs);
  return runs;
}

// A spot of light across bar r: the bar becomes bar, space, bar (lengths
// first, gap and the rest), so that the line has two more runs.
inline std::vector<SKVBSegm> SplitBar(std::vector<SKVBSegm> runs, size_t r, int first, int gap) {
  const int rest = runs[r].length - first - gap;
  runs[r].length = first;
  // Two runs appended and rotated into place behind bar r.
  runs.push_back({0, gap, 0});
  runs.push_back({0, rest, 1});
  std::rotate(runs.begin() + std::ptrdiff_t(r) + 1, runs.end() - 2, runs.end());
  Restart(runs);
  return runs;
}

// src turned clockwise by turn degrees (0, 90, 180 or 270).
inline void Turn(const CW3CRGrayMask& src, int turn, CW3CRGrayMask& dst) {
  const int w = src.GetWidth();
  const int h = src.GetHeight();
  const bool across = turn == 90 || turn == 270;
  dst.Create(across ? h : w, across ? w : h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const BYTE v = src.GetPixel(x, y);
      switch (turn) {
        case 90: dst.SetPixel(h - 1 - y, x, v); break;
        case 180: dst.SetPixel(w - 1 - x, h - 1 - y, v); break;
        case 270: dst.SetPixel(y, w - 1 - x, v); break;
        default: dst.SetPixel(x, y, v); break;
      }
    }
  }
}

// Ink spread: every dark pixel also darkens the pixel to its right and the
// one below it, so bars grow by one pixel whichever way they run.
inline void SpreadInk(CW3CRGrayMask& mask) {
  for (int y = mask.GetHeight() - 1; y >= 0; --y) {
    for (int x = mask.GetWidth() - 1; x >= 0; --x) {
      if (mask.GetPixel(x, y) < 128) {
        mask.SetPixel(x + 1, y, 0);
        mask.SetPixel(x, y + 1, 0);
      }
    }
  }
}

// The drawn symbol turned and placed with a margin of 20 pixels all round.
inline bool Page(const Fixture& f, int turn, bool spread, CW3CRGrayMask& page) {
  CW3CRGrayMask symbol;
  if (!testmasks::LoadPng(kFolder + f.name + ".png", symbol)) return false;
  CW3CRGrayMask turned;
  Turn(symbol, turn, turned);
  testmasks::Blank(page, turned.GetWidth() + 40, turned.GetHeight() + 40);
  testmasks::Paste(page, turned, 20, 20);
  if (spread) SpreadInk(page);
  return true;
}

}  // namespace linearfixtures
