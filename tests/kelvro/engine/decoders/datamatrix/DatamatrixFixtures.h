// The Data Matrix fixtures of data/datamatrix (drawn by its
// make-fixtures.py): their list, their modules read straight off the
// pictures, and libdmtx's mapping matrix made from the modules.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CKVBDatamatrixCodec.h"
#include "CW3CRGrayMask.h"
#include "TestMasks.h"

namespace dmfixtures {

inline const std::string kFolder =
    std::string(KELVRO_TEST_DATA) + "/engine/decoders/datamatrix/data/datamatrix/";

struct Fixture {
  std::string file;
  int columns = 0;
  int rows = 0;
  int scale = 0;  // pixels per module
  int quiet = 0;  // quiet zone in pixels
  std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

inline std::vector<Fixture> LoadList() {
  std::vector<Fixture> list;
  std::ifstream in(kFolder + "fixtures.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Fixture f;
    std::string size;
    std::string hex;
    char x = 0;
    fields >> f.file >> size >> f.scale >> f.quiet >> hex;
    std::istringstream(size) >> f.columns >> x >> f.rows;
    f.bytes = FromHex(hex);
    if (!f.file.empty()) list.push_back(f);
  }
  return list;
}

inline const Fixture* Find(const std::vector<Fixture>& list, const std::string& file) {
  for (const Fixture& f : list) {
    if (f.file == file) return &f;
  }
  return nullptr;
}

// Module (row, column) of the unturned picture, 1 = dark, rows from the top.
inline std::vector<uint8_t> ReadModules(const Fixture& f, const CW3CRGrayMask& picture) {
  std::vector<uint8_t> modules(size_t(f.rows) * size_t(f.columns));
  for (int r = 0; r < f.rows; ++r) {
    for (int c = 0; c < f.columns; ++c) {
      const int x = f.quiet + c * f.scale + f.scale / 2;
      const int y = f.quiet + r * f.scale + f.scale / 2;
      modules[size_t(r) * size_t(f.columns) + size_t(c)] = picture.GetPixel(x, y) < 128 ? 1 : 0;
    }
  }
  return modules;
}

// libdmtx's mapping matrix of a symbol: the data modules of its regions,
// the regions' borders left out.
inline std::vector<uint8_t> MappingMatrix(const std::vector<uint8_t>& modules, int columns,
                                          int sizeIndex) {
  const int rr = CKVBDatamatrixCodec::Attribute(2, sizeIndex);
  const int rc = CKVBDatamatrixCodec::Attribute(3, sizeIndex);
  const int across = CKVBDatamatrixCodec::Attribute(4, sizeIndex);
  const int down = CKVBDatamatrixCodec::Attribute(5, sizeIndex);
  std::vector<uint8_t> array(size_t(CKVBDatamatrixCodec::MappingSize(sizeIndex)));
  for (int vr = 0; vr < down; ++vr) {
    for (int hr = 0; hr < across; ++hr) {
      for (int i = 0; i < rr; ++i) {
        for (int j = 0; j < rc; ++j) {
          const size_t index = size_t((vr * rr + i) * (rc * across) + hr * rc + j);
          const int row = 1 + vr * (rr + 2) + i;
          const int col = 1 + hr * (rc + 2) + j;
          const bool dark = modules[size_t(row) * size_t(columns) + size_t(col)] != 0;
          array[index] = uint8_t((dark ? CKVBDatamatrixCodec::kModuleOn : 0) |
                                 CKVBDatamatrixCodec::kModuleAssigned);
        }
      }
    }
  }
  return array;
}

}  // namespace dmfixtures
