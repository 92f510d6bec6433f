// PDF417 symbols that zint drew (data/pdf417/dumps.tsv, made by
// make-dumps.py next to it), as module rows, and the value the reader
// reports for their data.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pdf417test {

struct Symbol {
  std::string name;
  int columns = 0;  // as asked of zint
  int level = 0;    // as asked of zint, -1 for its choice
  std::string data;
  std::vector<std::string> rows;  // '1' bar, '0' space, trailing spaces cut
};

inline std::string ModulesOfHex(const std::string& hex) {
  std::string bits;
  for (char h : hex) {
    const int v = std::stoi(std::string(1, h), nullptr, 16);
    for (int b = 3; b >= 0; --b) bits.push_back(((v >> b) & 1) != 0 ? '1' : '0');
  }
  // The stop pattern ends in a bar: what follows it is padding.
  bits.erase(bits.find_last_of('1') + 1);
  return bits;
}

inline std::vector<Symbol> LoadSymbols() {
  std::vector<Symbol> symbols;
  std::ifstream in(std::string(KELVRO_TEST_DATA) + "/engine/decoders/pdf417/data/pdf417/dumps.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Symbol s;
    std::string hex;
    std::string rows;
    fields >> s.name >> s.columns >> s.level >> hex >> rows;
    for (size_t k = 0; k + 1 < hex.size(); k += 2) {
      s.data.push_back(char(std::stoi(hex.substr(k, 2), nullptr, 16)));
    }
    std::istringstream list(rows);
    std::string row;
    while (std::getline(list, row, ',')) s.rows.push_back(ModulesOfHex(row));
    symbols.push_back(s);
  }
  return symbols;
}

// Whether the data are text the reader gives back as it is.
inline bool IsPlainText(const std::string& data) {
  for (unsigned char c : data) {
    if ((c < 32 || c > 126) && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

inline std::u16string Latin1(const std::string& data) {
  std::u16string text;
  for (unsigned char c : data) text.push_back(char16_t(c));
  return text;
}

inline std::u16string Hex(const std::string& data) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string text;
  for (unsigned char c : data) {
    text.push_back(kDigits[c >> 4]);
    text.push_back(kDigits[c & 15]);
  }
  return text;
}

}  // namespace pdf417test
