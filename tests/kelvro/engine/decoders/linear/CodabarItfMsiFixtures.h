// The Codabar, Interleaved 2 of 5 and MSI symbols that
// data/codabar-itf-msi/make-fixtures.py drew with zint: their module rows, to be
// drawn as run lists at any module width and wide-to-narrow ratio, and the
// PNG pictures of some of them.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LinearTestRuns.h"
#include "SKVBSegm.h"

namespace codabaritfmsi {

inline const std::string kFolder =
    std::string(KELVRO_TEST_DATA) + "/engine/decoders/linear/data/codabar-itf-msi/";

// One line of modules.tsv.
struct Symbol {
  std::string kind;     // codabar, itf or msi
  std::string options;  // zint's options
  std::string text;     // the reader's text, "-" when it must refuse the symbol
  std::string modules;  // '1' bar, '0' space
};

// The symbols of one kind, in file order.
inline std::vector<Symbol> LoadSymbols(const std::string& kind) {
  std::vector<Symbol> list;
  std::ifstream in(kFolder + "modules.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Symbol s;
    std::getline(fields, s.kind, '\t');
    std::getline(fields, s.options, '\t');
    std::getline(fields, s.text, '\t');
    std::getline(fields, s.modules, '\t');
    if (s.kind == kind) list.push_back(s);
  }
  return list;
}

// One line of fixtures.tsv.
struct Picture {
  std::string file;
  std::string typeName;
  std::string text;
  int turn = 0;
};

inline std::vector<Picture> LoadPictures() {
  std::vector<Picture> list;
  std::ifstream in(kFolder + "fixtures.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Picture p;
    fields >> p.file >> p.typeName >> p.text >> p.turn;
    if (!p.file.empty()) list.push_back(p);
  }
  return list;
}

// Runs of a module row whose elements (stretches of equal modules) are drawn
// `narrow` pixels wide when they are one module and `wide` pixels otherwise,
// between light quiet zones of `quiet` pixels (none when 0).
inline std::vector<SKVBSegm> Draw(const std::string& modules, int narrow, int wide, int quiet) {
  std::vector<SKVBSegm> runs;
  int x = 0;
  if (quiet > 0) {
    runs.push_back({0, quiet, 0});
    x = quiet;
  }
  for (size_t k = 0; k < modules.size();) {
    size_t e = k;
    while (e < modules.size() && modules[e] == modules[k]) ++e;
    const int length = e - k == 1 ? narrow : wide;
    runs.push_back({x, length, modules[k] == '1' ? 1 : 0});
    x += length;
    k = e;
  }
  if (quiet > 0) runs.push_back({x, quiet, 0});
  return runs;
}

using testruns::Restart;

}  // namespace codabaritfmsi
