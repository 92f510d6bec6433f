// QR Code symbols that qrencode draws while the tests run: its module rows
// for given bytes and options, drawn at a whole number of pixels per module
// with a light quiet zone.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "CW3CRGrayMask.h"

namespace qrencode {

// The module rows ('1' dark, '0' light) of the symbol qrencode makes of
// `bytes` (given on its standard input) with the options; empty when it
// fails.
inline std::vector<std::string> Modules(const std::string& bytes, const std::string& options) {
  // The bytes as octal escapes of printf, so that any byte passes the shell.
  std::string escaped;
  for (const char c : bytes) {
    char octal[8];
    std::snprintf(octal, sizeof octal, "\\%03o", unsigned(static_cast<unsigned char>(c)));
    escaped += octal;
  }
  const std::string command =
      "printf '" + escaped + "' | qrencode -t ASCII -m 0 -o - " + options + " 2>/dev/null";
  std::vector<std::string> rows;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return rows;
  }
  // Each module is printed as two characters, "##" dark.
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string row;
    for (const char* p = line; p[0] != '\0' && p[0] != '\n' && p[1] != '\0'; p += 2) {
      row += p[0] == '#' ? '1' : '0';
    }
    rows.push_back(row);
  }
  if (pclose(pipe) != 0) {
    rows.clear();
  }
  return rows;
}

// The symbol drawn black on white at `scale` pixels per module with a quiet
// zone of `quiet` modules.
inline void Draw(const std::vector<std::string>& rows, int scale, int quiet, CW3CRGrayMask& mask) {
  const int n = int(rows.size());
  const int side = (n + 2 * quiet) * scale;
  mask.Create(side, side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const int row = y / scale - quiet;
      const int column = x / scale - quiet;
      const bool dark = row >= 0 && row < n && column >= 0 && column < n &&
                        column < int(rows[size_t(row)].size()) &&
                        rows[size_t(row)][size_t(column)] == '1';
      mask.SetPixel(x, y, dark ? 0 : 255);
    }
  }
}

// The format information beside the top-left finder made light: row 8
// up to column 8 and column 8 up to row 8, the timing modules kept.
inline void BlankTopLeftFormat(std::vector<std::string>& rows) {
  for (int k = 0; k <= 8; ++k) {
    if (k != 6) {
      rows[8][size_t(k)] = '0';
      rows[size_t(k)][8] = '0';
    }
  }
}

// The rectangle from (x0, y0) to (x1, y1) (exclusive) filled with level.
inline void Fill(CW3CRGrayMask& mask, int x0, int y0, int x1, int y1, BYTE level) {
  for (int y = std::max(y0, 0); y < std::min(y1, mask.GetHeight()); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, mask.GetWidth()); ++x) {
      mask.SetPixel(x, y, level);
    }
  }
}

// A Gaussian blur of standard deviation sigma pixels, rows then columns,
// the picture's border continued outward.
inline void GaussianBlur(CW3CRGrayMask& mask, double sigma) {
  const int radius = int(std::ceil(3 * sigma));
  std::vector<double> kernel(size_t(2 * radius + 1));
  double total = 0;
  for (int k = -radius; k <= radius; ++k) {
    kernel[size_t(k + radius)] = std::exp(-0.5 * k * k / (sigma * sigma));
    total += kernel[size_t(k + radius)];
  }
  const int w = mask.GetWidth();
  const int h = mask.GetHeight();
  std::vector<double> a(size_t(w) * size_t(h));
  std::vector<double> b(a.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) a[size_t(y) * w + x] = mask.GetPixel(x, y);
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        double sum = 0;
        for (int k = -radius; k <= radius; ++k) {
          const int xx = pass == 0 ? std::clamp(x + k, 0, w - 1) : x;
          const int yy = pass == 1 ? std::clamp(y + k, 0, h - 1) : y;
          sum += kernel[size_t(k + radius)] * a[size_t(yy) * w + xx];
        }
        b[size_t(y) * w + x] = sum / total;
      }
    }
    a.swap(b);
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) mask.SetPixel(x, y, BYTE(std::lround(a[size_t(y) * w + x])));
  }
}

}  // namespace qrencode
