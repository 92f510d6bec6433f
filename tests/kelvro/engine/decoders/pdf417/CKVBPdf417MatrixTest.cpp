#include "CKVBPdf417Matrix.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Check codewords of ISO/IEC 15438 for data d (length descriptor first):
// the remainder of d(x) x^E divided by the generator (x - 3)(x - 3^2)...(x - 3^E),
// negated.
std::vector<int> CheckCodewords(const std::vector<int>& d, int ec) {
  std::vector<int> g{1};  // highest power first
  int root = 1;
  for (int i = 1; i <= ec; ++i) {
    root = root * 3 % 929;
    std::vector<int> next(g.size() + 1, 0);
    for (size_t k = 0; k < g.size(); ++k) {
      next[k] = (next[k] + g[k]) % 929;
      next[k + 1] = (next[k + 1] + 929 - g[k] * root % 929) % 929;
    }
    g = next;
  }
  std::vector<int> r(d);
  r.resize(d.size() + ec, 0);
  for (size_t k = 0; k < d.size(); ++k) {
    const int f = r[k];
    for (size_t j = 0; j < g.size(); ++j) r[k + j] = (r[k + j] + 929 - f * g[j] % 929) % 929;
  }
  std::vector<int> check(r.end() - ec, r.end());
  for (int& v : check) v = (929 - v) % 929;
  return check;
}

std::vector<int> Codeword(std::vector<int> data, int ec) {
  const std::vector<int> check = CheckCodewords(data, ec);
  data.insert(data.end(), check.begin(), check.end());
  return data;
}

TEST(CKVBPdf417Matrix, StandardExampleHasItsCheckCodewordsAndZeroSyndromes) {
  EXPECT_EQ(CheckCodewords({5, 453, 178, 121, 239}, 4), (std::vector<int>{452, 327, 657, 619}));
  std::vector<int> c{5, 453, 178, 121, 239, 452, 327, 657, 619};
  EXPECT_EQ(CKVBPdf417Matrix::DecodeReedSolomon929(c.data(), nullptr, 0, 9, 4), 0);
  c[2] = 17;
  EXPECT_EQ(CKVBPdf417Matrix::DecodeReedSolomon929(c.data(), nullptr, 0, 9, 4), 1);
  EXPECT_EQ(c[2], 178);
}

// Errors and erasures at random positions of a random word.
struct Damage {
  std::vector<int> received;
  std::vector<int> erasures;
};

Damage Damaged(const std::vector<int>& c, int errors, int erasures, std::mt19937& rng) {
  Damage d{c, {}};
  std::vector<int> positions(c.size());
  for (size_t k = 0; k < c.size(); ++k) positions[k] = int(k);
  std::shuffle(positions.begin(), positions.end(), rng);
  for (int k = 0; k < errors; ++k) {
    int& v = d.received[positions[k]];
    v = (v + 1 + int(rng() % 928)) % 929;
  }
  for (int k = errors; k < errors + erasures; ++k) {
    d.erasures.push_back(positions[k]);
    d.received[positions[k]] = 0;
  }
  return d;
}

TEST(CKVBPdf417Matrix, CorrectsErrorsAndErasuresUpToTheCodesCapability) {
  std::mt19937 rng(929);
  for (int ec : {8, 16}) {
    for (int n : {ec + 4, 60, 928}) {
      std::vector<int> data(size_t(n - ec));
      data[0] = n - ec;
      for (size_t k = 1; k < data.size(); ++k) data[k] = int(rng() % 929);
      const std::vector<int> c = Codeword(data, ec);
      for (int erasures = 0; erasures < ec; erasures += 3) {
        const int errors = (ec - erasures) / 2;  // 2 errors + erasures <= E
        Damage d = Damaged(c, errors, erasures, rng);
        const int r = CKVBPdf417Matrix::DecodeReedSolomon929(
            d.received.data(), d.erasures.data(), erasures, n, ec);
        ASSERT_GE(r, 0) << "E " << ec << " n " << n << " errors " << errors;
        EXPECT_LE(r, errors + erasures);
        EXPECT_GE(r, errors);
        EXPECT_EQ(d.received, c);
      }
    }
  }
}

TEST(CKVBPdf417Matrix, EveryAcceptedDecodeHasZeroSyndromes) {
  std::mt19937 rng(417);
  int refused = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int ec = trial % 2 == 0 ? 8 : 16;
    const int n = 30 + int(rng() % 60);
    std::vector<int> data(size_t(n - ec));
    data[0] = n - ec;
    for (size_t k = 1; k < data.size(); ++k) data[k] = int(rng() % 929);
    const std::vector<int> c = Codeword(data, ec);
    const int erasures = int(rng() % 4);
    const int errors = (ec - erasures) / 2 + 1 + int(rng() % 3);  // beyond the capability
    Damage d = Damaged(c, errors, erasures, rng);
    const std::vector<int> before = d.received;
    const int r = CKVBPdf417Matrix::DecodeReedSolomon929(d.received.data(), d.erasures.data(),
                                                         erasures, n, ec);
    if (r < 0) {
      ++refused;
      EXPECT_EQ(d.received, before);  // unchanged when it cannot correct
      continue;
    }
    std::vector<int> again = d.received;
    EXPECT_EQ(CKVBPdf417Matrix::DecodeReedSolomon929(again.data(), nullptr, 0, n, ec), 0);
  }
  EXPECT_GT(refused, 250);
}

TEST(CKVBPdf417Matrix, RefusesWhatItCannotPlace) {
  std::vector<int> c(929, 0);
  c[0] = 1;
  EXPECT_EQ(CKVBPdf417Matrix::DecodeReedSolomon929(c.data(), nullptr, 0, 929, 8), -1);
  EXPECT_EQ(CKVBPdf417Matrix::DecodeReedSolomon929(c.data(), nullptr, 0, 928, 8), -1);
  const int erasures[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(CKVBPdf417Matrix::DecodeReedSolomon929(c.data(), erasures, 8, 20, 8), -1);
  const int outside[1] = {20};
  EXPECT_EQ(CKVBPdf417Matrix::DecodeReedSolomon929(c.data(), outside, 1, 20, 8), -1);
  EXPECT_EQ(CKVBPdf417Matrix::DecodeReedSolomon929(nullptr, nullptr, 0, 20, 8), -1);
}

// A matrix voted from a codeword sequence: row indicators and data cells,
// `votes` times each, in a symbol of `columns` data columns.
struct Cell {
  int index;
  std::vector<int> values;  // in the order they are voted, once per entry
};

void VoteSymbol(CKVBPdf417Matrix& m, const std::vector<int>& c, int columns, int level,
                const std::vector<Cell>& special = {}) {
  const int rows = int(c.size()) / columns;
  for (int r = 0; r < rows; ++r) {
    const int t = r % 3 == 0 ? (rows - 1) / 3 : r % 3 == 1 ? level * 3 + (rows - 1) % 3 : columns - 1;
    const SKVBCodePDF417Symbol indicator{30 * (r / 3) + t, 0, 0, r % 3, 0};
    m.Vote(r, 0, &indicator);
    m.Vote(r, 0, &indicator);
    for (int col = 1; col <= columns; ++col) {
      const int index = r * columns + col - 1;
      const Cell* cell = nullptr;
      for (const Cell& s : special) {
        if (s.index == index) cell = &s;
      }
      if (cell != nullptr) {
        for (int v : cell->values) {
          const SKVBCodePDF417Symbol cw{v, 0, 0, r % 3, 0};
          m.Vote(r, col, &cw);
        }
        continue;
      }
      const SKVBCodePDF417Symbol cw{c[index], 0, 0, r % 3, 0};
      m.Vote(r, col, &cw);
      m.Vote(r, col, &cw);
    }
  }
}

// "ABCDEFGHIJKLMNOPQRSTUVWXYZ": 13 text codewords behind the length.
std::vector<int> AlphabetSymbol(int ec) {
  std::vector<int> data{14};
  for (int k = 0; k < 26; k += 2) data.push_back(30 * k + k + 1);
  return Codeword(data, ec);  // 14 + ec codewords
}

TEST(CKVBPdf417Matrix, AcceptsFewerCorrectionsThanHalfTheCheckCodewords) {
  // Level 2: E = 8, so 3 corrections are accepted and 4 are not.
  const std::vector<int> c = AlphabetSymbol(8);  // 22 codewords: 11 rows of 2
  for (int errors = 0; errors <= 5; ++errors) {
    std::vector<Cell> wrong;
    for (int k = 0; k < errors; ++k) wrong.push_back({2 + 3 * k, {(c[2 + 3 * k] + 1) % 929,
                                                                  (c[2 + 3 * k] + 1) % 929}});
    CKVBPdf417Matrix m;
    VoteSymbol(m, c, 2, 2, wrong);
    m.Correct();
    EXPECT_EQ(m.GetRows(), 11);
    EXPECT_EQ(m.GetDataColumns(), 2);
    EXPECT_EQ(m.GetLevel(), 2);
    if (errors <= 3) {
      EXPECT_EQ(m.GetCorrectionResult(), errors);
      EXPECT_EQ(std::u16string(m.GetText()), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    } else {
      EXPECT_EQ(m.GetCorrectionResult(), -1) << errors;
      EXPECT_TRUE(m.GetText().empty());
    }
  }
}

TEST(CKVBPdf417Matrix, EmptyCellsAreErasures) {
  // E = 16 with 8 empty cells: 8 corrections, 16 < 16 fails; with 7 it is
  // accepted.
  const std::vector<int> c = AlphabetSymbol(16);  // 30 codewords: 10 rows of 3
  for (int empty : {7, 8, 16}) {
    std::vector<Cell> cells;
    for (int k = 0; k < empty; ++k) cells.push_back({1 + k, {}});
    CKVBPdf417Matrix m;
    VoteSymbol(m, c, 3, 3, cells);
    m.Correct();
    EXPECT_EQ(m.GetCell(0, 2), -1);
    if (empty == 7) {
      EXPECT_EQ(m.GetCorrectionResult(), 7);
      EXPECT_EQ(std::u16string(m.GetText()), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    } else {
      EXPECT_EQ(m.GetCorrectionResult(), -1) << empty;
    }
  }
}

TEST(CKVBPdf417Matrix, CellsOfOneLineFillInWhenTheSymbolNeedsThem) {
  // Sixteen cells seen by one line each: as erasures they are too many, as
  // readings they are right, or wrong at one cell, which is corrected.
  const std::vector<int> c = AlphabetSymbol(16);
  for (int wrong : {0, 1}) {
    std::vector<Cell> cells;
    for (int k = 0; k < 16; ++k) cells.push_back({1 + k, {k < wrong ? 5 : c[1 + k]}});
    CKVBPdf417Matrix m;
    VoteSymbol(m, c, 3, 3, cells);
    m.Correct();
    EXPECT_EQ(m.GetCell(0, 2), -1);
    EXPECT_EQ(m.GetCorrectionResult(), wrong);
    EXPECT_EQ(std::u16string(m.GetText()), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  }
}

TEST(CKVBPdf417Matrix, SecondBestCodewordsRescueADoubtfulDecode) {
  // Four errors at E = 8: the first decode needs 4 corrections and is
  // refused; at each error cell the right value was the earlier runner-up,
  // so one substitution brings it down to 3.
  const std::vector<int> c = AlphabetSymbol(8);
  std::vector<Cell> cells;
  for (int k = 0; k < 4; ++k) {
    const int i = 2 + 3 * k;
    cells.push_back({i, {c[i], c[i], (c[i] + 5) % 929, (c[i] + 5) % 929, (c[i] + 5) % 929}});
  }
  CKVBPdf417Matrix m;
  VoteSymbol(m, c, 2, 2, cells);
  m.Correct();
  EXPECT_GE(m.GetCorrectionResult(), 0);
  EXPECT_LE(m.GetCorrectionResult(), 3);
  EXPECT_EQ(std::u16string(m.GetText()), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

TEST(CKVBPdf417Matrix, ARefusedDecodeLeavesNoCorrectionForTheTrials) {
  // Four errors at E = 8 and, elsewhere, a wrong runner-up: trying it on the
  // received word gives five errors. Were it tried on the word the refused
  // decode had corrected, one correction would pass.
  const std::vector<int> c = AlphabetSymbol(8);
  std::vector<Cell> cells;
  for (int k = 0; k < 4; ++k) {
    const int i = 2 + 3 * k;
    cells.push_back({i, {(c[i] + 1) % 929, (c[i] + 1) % 929}});
  }
  const int decoy = 17;
  cells.push_back({decoy, {(c[decoy] + 7) % 929, (c[decoy] + 7) % 929, c[decoy], c[decoy],
                           c[decoy]}});
  CKVBPdf417Matrix m;
  VoteSymbol(m, c, 2, 2, cells);
  m.Correct();
  EXPECT_EQ(m.GetCorrectionResult(), -1);
  EXPECT_TRUE(m.GetText().empty());
}

TEST(CKVBPdf417Matrix, ResetForgetsEveryVoteAndDecidedCell) {
  // A matrix that held random votes in every kind of cell (full ones too),
  // decided or not, reads a symbol as a new matrix does.
  const std::vector<int> c = AlphabetSymbol(16);
  std::vector<Cell> cells;
  for (int k = 0; k < 16; ++k) cells.push_back({1 + k, {k < 1 ? 5 : c[1 + k]}});
  CKVBPdf417Matrix fresh;
  VoteSymbol(fresh, c, 3, 3, cells);
  fresh.Correct();
  ASSERT_EQ(fresh.GetCorrectionResult(), 1);
  std::mt19937 random(41);
  CKVBPdf417Matrix m;
  for (int round = 0; round < 4; ++round) {
    for (int k = 0; k < 3000; ++k) {
      const SKVBCodePDF417Symbol noise{int(random() % 929), 0, 0, int(random() % 3), 0};
      m.Vote(int(random() % CKVBPdf417Matrix::kRows), int(random() % CKVBPdf417Matrix::kColumns),
             &noise);
    }
    if (round % 2 == 0) {
      m.Correct();
    }
    m.Reset();
    for (int r = 0; r < CKVBPdf417Matrix::kRows; ++r) {
      for (int col = 0; col < CKVBPdf417Matrix::kColumns; ++col) {
        ASSERT_EQ(m.GetCell(r, col), -1) << round;
      }
    }
    VoteSymbol(m, c, 3, 3, cells);
    m.Correct();
    EXPECT_EQ(m.GetCorrectionResult(), fresh.GetCorrectionResult());
    EXPECT_EQ(std::u16string(m.GetText()), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    for (int r = 0; r < CKVBPdf417Matrix::kRows; ++r) {
      for (int col = 0; col < CKVBPdf417Matrix::kColumns; ++col) {
        ASSERT_EQ(m.GetCell(r, col), fresh.GetCell(r, col)) << round << " " << r << " " << col;
      }
    }
    m.Reset();
  }
}

TEST(CKVBPdf417Matrix, VotesOfAnotherClusterMoveToTheirRow) {
  CKVBPdf417Matrix m;
  const SKVBCodePDF417Symbol cluster3{100, 0, 0, 1, 0};
  const SKVBCodePDF417Symbol cluster6{200, 0, 0, 2, 0};
  for (int k = 0; k < 2; ++k) {
    m.Vote(3, 4, &cluster3);  // row 3 expects cluster 0: goes to row 4
    m.Vote(3, 5, &cluster6);  // to row 2
    m.Vote(0, 6, &cluster6);  // to row -1: dropped
    m.Vote(1, 31, &cluster3);
    m.Vote(1, 32, &cluster3);  // beyond the right row indicator: dropped
  }
  m.Correct();
  EXPECT_EQ(m.GetCell(4, 4), 100);
  EXPECT_EQ(m.GetCell(3, 4), -1);
  EXPECT_EQ(m.GetCell(2, 5), 200);
  EXPECT_EQ(m.GetCell(1, 31), 100);
  EXPECT_EQ(m.GetCell(1, 32), -1);
}

struct DataCase {
  const char* name;
  std::vector<int> data;  // without the length descriptor
  std::u16string text;
  std::string bytes;
};

// Text codewords from sub-mode values, two per codeword, padded with 29.
std::vector<int> Text(std::vector<int> values) {
  if (values.size() % 2 != 0) values.push_back(29);
  std::vector<int> codewords;
  for (size_t k = 0; k < values.size(); k += 2) codewords.push_back(30 * values[k] + values[k + 1]);
  return codewords;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(CKVBPdf417Matrix, DecodesTextByteAndNumericSegments) {
  const std::vector<DataCase> cases = {
      {"byte latch 901", {901, 121, 291, 257, 858, 210, 33}, u"", "Hello\n!"},
      {"byte latch 924", {924, 121, 291, 257, 858, 210, 33}, u"", "Hello\n!"},
      {"numeric", {902, 1, 624, 434, 632, 282, 200}, u"000213298174000", ""},
      {"numeric group without its leading 1", {902, 0, 624}, u"", ""},
      // alpha AB, shift punctuation !, latch lower cd, shift alpha E, latch
      // mixed 12, latch punctuation @, latch alpha F, latch lower, latch mixed,
      // shift punctuation ?, space.
      {"sub-modes",
       Text({0, 1, 29, 10, 27, 2, 3, 27, 4, 28, 1, 2, 25, 3, 29, 5, 27, 28, 29, 25, 26}),
       u"AB!cdE12@F? ", ""},
      {"padding adds nothing", Text({0, 1, 2}), u"ABC", ""},
      // lower "abc", a shifted byte, then "de" still in lower case.
      {"byte shift keeps the sub-mode",
       Join({Text({27, 0, 1, 2}), {913, 65}, Text({3, 4})}), u"abcAde", "A"},
      {"text latch after bytes starts in alpha",
       Join({Text({27, 0}), {901, 66, 900}, Text({1})}), u"aBB", "B"},
      {"bytes between text stay in order",
       Join({Text({0, 1}), {913, 0xE9}, Text({2}), {901, 0xFF, 0x41}, {900}, Text({3})}),
       u"AB\u00e9C\u00ffAD", "\xe9\xff\x41"},
      {"numbers between text", Join({Text({0}), {902, 1, 624, 900}, Text({1})}), u"A524B", ""},
      {"unknown mode codewords are ignored", Join({Text({0}), {903, 5}, Text({1})}), u"AAFB", ""},
      // lower "a", an ignored codeword, then "b" still in lower case.
      {"text goes on in its sub-mode over an ignored codeword",
       Join({Text({27, 0}), {903}, Text({1})}), u"ab", ""},
      {"interpretation numbers are no data",
       Join({Text({0}), {927, 5, 926, 1, 2, 925, 7}, Text({1})}), u"AB", ""},
      // ISO 8859-7: byte 225 is alpha.
      {"bytes in the character set of their interpretation",
       Join({Text({0}), {927, 9, 913, 225, 927, 3, 913, 225}, Text({1})}), u"A\u03b1\u00e1B",
       "\xe1\xe1"},
      // Shift JIS, then GB 2312, six bytes each: the grouping of five
      // codewords goes on over the change.
      {"character sets change inside byte compaction",
       Join({Text({0, 1}), {901, 927, 20, 246, 877, 166, 106, 797, 927, 29, 415, 537, 357, 329, 194}}),
       u"AB\u70b9\u8317\u30c6\u9f44\u8180\u8d67",
       "\x93\x5f\xe4\xaa\x83\x65\xf7\xfe\xb0\xf2\xf4\xf6"},
  };
  for (const DataCase& dc : cases) {
    std::vector<int> c{int(dc.data.size()) + 1};
    c.insert(c.end(), dc.data.begin(), dc.data.end());
    CKVBPdf417Matrix m;
    m.DecodeData(c.data(), int(c.size()));
    EXPECT_EQ(std::u16string(m.GetText()), dc.text) << dc.name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.GetBytes().GetData()),
                          m.GetBytes().GetSize()),
              dc.bytes)
        << dc.name;
  }
}

TEST(CKVBPdf417Matrix, DataStopsAtTheSequencesEnd) {
  const std::vector<int> c{50, 1, 2};  // a length beyond the sequence
  CKVBPdf417Matrix m;
  m.DecodeData(c.data(), int(c.size()));
  EXPECT_EQ(std::u16string(m.GetText()), u"ABAC");
  m.Reset();
  const std::vector<int> single{1, 5};
  m.DecodeData(single.data(), 2);
  EXPECT_TRUE(m.GetText().empty());
}

}  // namespace
