// QR Code test symbols: the committed fixtures of data/qr (drawn by
// its make-fixtures.py) and masks turned by quarter turns.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CW3CRGrayMask.h"
#include "TestMasks.h"

namespace qrfixtures {

struct Symbol {
  std::string file;
  std::string text;
  int version;
  int pixelsPerModule;
};

inline std::string Path(const std::string& file) {
  return std::string(KELVRO_TEST_DATA) + "/engine/decoders/qr/data/qr/" + file;
}

// The rows of fixtures.tsv.
inline std::vector<Symbol> Symbols() {
  std::vector<Symbol> symbols;
  std::ifstream in(Path("fixtures.tsv"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Symbol s;
    std::string version, scale;
    std::getline(fields, s.file, '\t');
    std::getline(fields, s.text, '\t');
    std::getline(fields, version, '\t');
    std::getline(fields, scale, '\t');
    s.version = std::stoi(version);
    s.pixelsPerModule = std::stoi(scale);
    symbols.push_back(s);
  }
  return symbols;
}

// dst = src turned quarterTurns quarter turns clockwise.
inline void Turn(const CW3CRGrayMask& src, CW3CRGrayMask& dst, int quarterTurns) {
  const int w = src.GetWidth();
  const int h = src.GetHeight();
  const int q = ((quarterTurns % 4) + 4) % 4;
  if (q % 2 == 0) {
    dst.Create(w, h);
  } else {
    dst.Create(h, w);
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const BYTE v = src.GetPixel(x, y);
      switch (q) {
        case 0: dst.SetPixel(x, y, v); break;
        case 1: dst.SetPixel(h - 1 - y, x, v); break;
        case 2: dst.SetPixel(w - 1 - x, h - 1 - y, v); break;
        default: dst.SetPixel(y, w - 1 - x, v); break;
      }
    }
  }
}

// The fixture turned quarterTurns clockwise; false when it cannot be read.
inline bool LoadTurned(const std::string& file, int quarterTurns, CW3CRGrayMask& mask) {
  CW3CRGrayMask upright;
  if (!testmasks::LoadPng(Path(file), upright)) return false;
  Turn(upright, mask, quarterTurns);
  return true;
}

}  // namespace qrfixtures
