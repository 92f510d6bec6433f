// QR Code symbols for the decoder tests: module matrices drawn by zint, and
// a decoder whose module matrix a test can load.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "CKVBQrCode.h"

// One symbol as zint draws it: rows of '1' (dark) and '0' (light).
struct QrMatrix {
  std::vector<std::string> rows;
  int Version() const { return (static_cast<int>(rows.size()) - 17) / 4; }
};

// Runs zint on the arguments (without the symbology and output options) and
// returns the module rows it dumps; empty when zint fails.
inline QrMatrix ZintQrMatrix(const std::string& args) {
  QrMatrix m;
  const std::string command = "zint -b 58 --dump " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return m;
  }
  char line[1024];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    std::string bits;
    for (const char* p = line; *p != '\0'; ++p) {
      if (*p == ' ' || *p == '\n') {
        continue;
      }
      const int nibble = std::stoi(std::string(1, *p), nullptr, 16);
      for (int b = 3; b >= 0; --b) {
        bits += ((nibble >> b) & 1) != 0 ? '1' : '0';
      }
    }
    m.rows.push_back(bits);
  }
  if (pclose(pipe) != 0) {
    m.rows.clear();
  }
  // The dump pads each row to whole bytes.
  for (auto& row : m.rows) {
    row.resize(m.rows.size());
  }
  return m;
}

// A symbol of data at the given version, level index (0 = L .. 3 = H) and
// mask; extra options are added to zint's command line. data must not hold
// a single quote.
inline QrMatrix ZintQr(const std::string& data, int version, int level, int mask,
                       const std::string& extra = "") {
  return ZintQrMatrix("--vers=" + std::to_string(version) +
                      " --secure=" + std::to_string(level + 1) + " --mask=" + std::to_string(mask) +
                      " " + extra + " -d '" + data + "'");
}

class TestQrCode : public CKVBQrCode {
 public:
  // Loads the matrix as the sampler would leave it, the matrix' version and
  // dimension set.
  void Load(const QrMatrix& m) {
    Reset();
    m_version = m.Version();
    m_dimension = static_cast<int>(m.rows.size());
    for (int y = 0; y < m_dimension; ++y) {
      for (int x = 0; x < m_dimension; ++x) {
        Module(x, y) = m.rows[y][x] == '1' ? 1 : 0;
      }
    }
  }
  void SetVersion(int version) {
    m_version = version;
    m_dimension = 4 * version + 17;
  }
  uint8_t& At(int x, int y) { return Module(x, y); }
  int Level() const { return m_level; }
  int MaskPattern() const { return m_maskPattern; }
  int CodewordCount() const { return m_codewordCount; }
  CWBlock& Codewords() { return m_codewords; }
  const CWBlock& DataCodewords() const { return m_dataCodewords; }
  std::string Bytes() const {
    return std::string(reinterpret_cast<const char*>(m_bytes.GetData()), m_bytes.GetSize());
  }
};
