// QR Code symbols that qrencode draws while the tests run: its module rows
// for given bytes and options, drawn at a whole number of pixels per module
// with a light quiet zone.
#pragma once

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

}  // namespace qrencode
