// Run lists of ideal linear symbols for decoder tests: module strings of
// '1' (bar) and '0' (space) turned into runs of whole pixels.
#pragma once

#include <string>
#include <vector>

#include "CKVBSerie.h"
#include "SKVBSegm.h"

namespace testruns {

// What one line call of a linear decoder gave.
struct Reading {
  int found;
  int next;
  std::u16string text;
};

// The decoder's line call from run `start` on row `row` (more: the previous
// line's runs, for decoders that take them), over a copy of the runs sized
// exactly, so that the address sanitizer sees any read behind the list.
template <typename Decoder, typename... More>
Reading ReadLine(Decoder& decoder, const std::vector<SKVBSegm>& runs, int start, int row,
                 More... more) {
  const std::vector<SKVBSegm> exact(runs);
  int next = -100;
  const int found = decoder.Process(exact.data(), int(exact.size()), start, &next, row, more...);
  const CKVBSerie* serie = decoder.GetSerie();
  return {found, next, serie != nullptr ? serie->GetText() : u""};
}

// Starts recomputed from the lengths, the first run starting at 0.
inline void Restart(std::vector<SKVBSegm>& runs) {
  int x = 0;
  for (SKVBSegm& run : runs) {
    run.start = x;
    x += run.length;
  }
}

// Runs of a module string drawn at `moduleWidth` pixels per module, with
// `quiet` light pixels before and after it (none when 0).
inline std::vector<SKVBSegm> FromModules(const std::string& modules, int moduleWidth,
                                         int quiet) {
  std::vector<SKVBSegm> runs;
  int x = 0;
  if (quiet > 0) {
    runs.push_back({0, quiet, 0});
    x = quiet;
  }
  for (char m : modules) {
    const int dark = m == '1' ? 1 : 0;
    if (!runs.empty() && runs.back().dark == dark) {
      runs.back().length += moduleWidth;
    } else {
      runs.push_back({x, moduleWidth, dark});
    }
    x += moduleWidth;
  }
  if (quiet > 0) {
    if (runs.back().dark == 0) {
      runs.back().length += quiet;
    } else {
      runs.push_back({x, quiet, 0});
    }
  }
  return runs;
}

// Code set A (L) patterns of the EAN/UPC standard; set C (R) is their
// complement and set B (G) the reverse of set C.
inline std::string EanSetA(int digit) {
  static const char* const kSetA[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                        "0110001", "0101111", "0111011", "0110111", "0001011"};
  return kSetA[digit];
}
inline std::string EanSetC(int digit) {
  std::string r = EanSetA(digit);
  for (char& c : r) c = c == '1' ? '0' : '1';
  return r;
}
inline std::string EanSetB(int digit) {
  const std::string c = EanSetC(digit);
  return std::string(c.rbegin(), c.rend());
}

// Modules of an EAN-13 symbol (guards included) for 13 digits; `sets`
// overrides the left digits' code sets ('A' or 'B') implied by the first digit.
inline std::string Ean13Modules(const std::string& digits, std::string sets = "") {
  static const char* const kSets[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                        "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
  if (sets.empty()) sets = kSets[digits[0] - '0'];
  std::string m = "101";
  for (int k = 0; k < 6; ++k) {
    const int d = digits[1 + k] - '0';
    m += sets[k] == 'A' ? EanSetA(d) : EanSetB(d);
  }
  m += "01010";
  for (int k = 7; k < 13; ++k) m += EanSetC(digits[k] - '0');
  return m + "101";
}

// Digits in the code sets ('A' or 'B') given one per digit.
inline std::string EanLeftDigits(const std::string& digits, const std::string& sets,
                                 const std::string& separator = "") {
  std::string m;
  for (size_t k = 0; k < digits.size(); ++k) {
    if (k > 0) m += separator;
    m += sets[k] == 'A' ? EanSetA(digits[k] - '0') : EanSetB(digits[k] - '0');
  }
  return m;
}

// Modules of an EAN-8 symbol for 8 digits; `sets` gives the left digits'
// code sets (all A in the standard).
inline std::string Ean8Modules(const std::string& digits, const std::string& sets = "AAAA") {
  std::string m = "101" + EanLeftDigits(digits.substr(0, 4), sets) + "01010";
  for (int k = 4; k < 8; ++k) m += EanSetC(digits[k] - '0');
  return m + "101";
}

// Code sets of the six digits of a number-system-0 UPC-E symbol for each
// check digit, of the five digits of an EAN-5 add-on for each check value
// (the same patterns), and of the two digits of an EAN-2 add-on for each
// value modulo 4.
inline std::string UpcESets(int check) {
  static const char* const kSets[10] = {"BBBAAA", "BBABAA", "BBAABA", "BBAAAB", "BABBAA",
                                        "BAABBA", "BAAABB", "BABABA", "BABAAB", "BAABAB"};
  return kSets[check];
}
inline std::string Ean5Sets(int check) { return UpcESets(check).substr(1); }
inline std::string Ean2Sets(int value) {
  static const char* const kSets[4] = {"AA", "AB", "BA", "BB"};
  return kSets[value % 4];
}

// Modules of a UPC-E symbol: start guard, six digits in the code sets
// given, end pattern.
inline std::string UpcEModules(const std::string& six, const std::string& sets) {
  return "101" + EanLeftDigits(six, sets) + "010101";
}

// Modules of an add-on: start pattern 1011, then the digits in the code sets
// given with the separator 01 between them.
inline std::string AddOnModules(const std::string& digits, const std::string& sets) {
  return "1011" + EanLeftDigits(digits, sets, "01");
}

}  // namespace testruns
