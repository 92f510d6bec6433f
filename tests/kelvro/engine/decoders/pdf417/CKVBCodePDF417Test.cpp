#include "CKVBCodePDF417.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "KVBModuleReadings.h"
#include "KVBPdf417Table.h"
#include "KVBRuns.h"
#include "LinearTestRuns.h"
#include "Pdf417TestSymbols.h"

namespace {

using pdf417test::Symbol;
using testruns::FromModules;

// Reads the lines of a picture in order, each a string of '1' (dark) and
// '0' pixels of the given width; a symbol drawn upside down is read from
// the mirrored runs of its lines. greyPass selects the pair-sum measure.
CKVBPdf417Matrix& ReadLines(CKVBCodePDF417& decoder, const std::vector<std::string>& lines,
                            int pixelWidth, bool reversed = false, int greyPass = 0) {
  decoder.Reset();
  for (size_t line = 0; line < lines.size(); ++line) {
    std::string pixels = lines[line];
    if (reversed) pixels.assign(pixels.rbegin(), pixels.rend());
    std::vector<SKVBSegm> runs = FromModules(pixels, pixelWidth, 10 * pixelWidth);
    if (reversed) {
      CWDynArray<SKVBSegm> drawn;
      CWDynArray<SKVBSegm> mirrored;
      drawn.AddItems(unsigned(runs.size()));
      std::copy(runs.begin(), runs.end(), drawn.GetItems());
      MirrorRuns(drawn, mirrored, runs.back().start + runs.back().length);
      runs.assign(mirrored.GetItems(), mirrored.GetItems() + mirrored.GetCount());
    }
    int next = -1;
    decoder.Process(runs.data(), int(runs.size()), 0, &next, int(line), reversed ? 2u : 1u,
                    greyPass);
  }
  return decoder.Correct();
}

// Reads every module row of a symbol on `linesPerRow` scan lines and
// corrects it; a reversed symbol (drawn upside down) is read from the
// mirrored runs of its lines.
CKVBPdf417Matrix& ReadSymbol(CKVBCodePDF417& decoder, const Symbol& symbol, int moduleWidth,
                             bool reversed = false, int linesPerRow = 3) {
  std::vector<std::string> lines;
  for (const std::string& row : symbol.rows) lines.insert(lines.end(), linesPerRow, row);
  return ReadLines(decoder, lines, moduleWidth, reversed);
}

// The value the reader reports for the symbol's data, given its text.
void ExpectData(const CKVBPdf417Matrix& m, const Symbol& s) {
  const std::u16string text(m.GetText());
  if (pdf417test::IsPlainText(s.data)) {
    EXPECT_EQ(text, std::u16string(s.data.begin(), s.data.end())) << s.name;
    return;
  }
  // Bytes only: all of them in the byte block. Bytes among text: in the text
  // in order, as ISO 8859-1 characters.
  const CWBlock& bytes = m.GetBytes();
  if (text.empty()) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize()), s.data)
        << s.name;
  } else {
    EXPECT_EQ(text, pdf417test::Latin1(s.data)) << s.name;
  }
}

TEST(CKVBCodePDF417, ReadsEveryZintSymbolForwardAndReversed) {
  const std::vector<Symbol> symbols = pdf417test::LoadSymbols();
  ASSERT_GE(symbols.size(), 30u);
  CKVBCodePDF417 decoder;
  for (const Symbol& s : symbols) {
    for (int width : {1, 2, 3}) {
      for (bool reversed : {false, true}) {
        CKVBPdf417Matrix& m = ReadSymbol(decoder, s, width, reversed);
        ASSERT_EQ(m.GetCorrectionResult(), 0) << s.name << " at " << width;
        EXPECT_EQ(m.GetRows(), int(s.rows.size())) << s.name;
        EXPECT_EQ(m.GetDataColumns(), (int(s.rows[0].size()) - 1) / 17 - 4) << s.name;
        EXPECT_EQ(m.GetDirection(), reversed ? 2u : 1u);
        ExpectData(m, s);
      }
    }
  }
}

TEST(CKVBCodePDF417, EveryCodewordMatchesTheClusterOfItsRowAndTheSequenceIsClean) {
  for (const Symbol& s : pdf417test::LoadSymbols()) {
    const int columns = (int(s.rows[0].size()) - 1) / 17 - 2;  // with both indicators
    for (size_t r = 0; r < s.rows.size(); ++r) {
      for (int col = 0; col < columns; ++col) {
        int values[17];
        for (int k = 0; k < 17; ++k) values[k] = s.rows[r][17 * (col + 1) + k] == '1' ? 32 : -32;
        int score = -1;
        int cluster = -1;
        ASSERT_GE(CKVBCodePDF417::MatchModules(values, 17, 0, 928, &score, &cluster), 0);
        EXPECT_EQ(score, 0);
        EXPECT_EQ(cluster, int(r % 3)) << s.name << " row " << r << " column " << col;
      }
    }
    CKVBCodePDF417 decoder;
    const CKVBPdf417Matrix& m = ReadSymbol(decoder, s, 2);
    std::vector<int> c(m.GetCodewords(), m.GetCodewords() + m.GetCodewordCount());
    ASSERT_FALSE(c.empty()) << s.name;
    const int ec = m.GetCodewordCount() - c[0];
    EXPECT_EQ(ec, 2 << m.GetLevel()) << s.name;
    EXPECT_EQ(CKVBPdf417Matrix::DecodeReedSolomon929(c.data(), nullptr, 0, int(c.size()), ec), 0);
  }
}

TEST(CKVBCodePDF417, ThirtyDataColumnsAndLongTextsDecode) {
  CKVBCodePDF417 decoder;
  int thirty = 0;
  for (const Symbol& s : pdf417test::LoadSymbols()) {
    const CKVBPdf417Matrix& m = ReadSymbol(decoder, s, 1);
    if (m.GetDataColumns() == 30) {
      ++thirty;
      EXPECT_GE(m.GetCorrectionResult(), 0) << s.name;
      EXPECT_NE(m.GetCell(0, 30), -1) << s.name;
    }
    if (s.name == "long-text" || s.name == "long-numeric") {
      EXPECT_GT(m.GetText().size(), 1400u);
      ExpectData(m, s);
    }
  }
  EXPECT_GE(thirty, 4);
}

TEST(CKVBCodePDF417, OneLinePerRowLeavesEveryCellEmpty) {
  // A cell needs two votes.
  const Symbol s = pdf417test::LoadSymbols()[0];
  CKVBCodePDF417 decoder;
  const CKVBPdf417Matrix& m = ReadSymbol(decoder, s, 2, false, 1);
  EXPECT_EQ(m.GetCell(0, 0), -1);
  EXPECT_EQ(m.GetCorrectionResult(), -1);
  EXPECT_TRUE(m.GetText().empty());
}

TEST(CKVBCodePDF417, ColumnsWithDamagedCodewordsBecomeErasures) {
  // A bar of one codeword widened on every line: the reader resynchronises
  // on the next codeword, and the column's cells are erasures. Each erasure
  // counts as a correction, and a decode is accepted with fewer corrections
  // than half the check codewords.
  int accepted = 0;
  for (const Symbol& s : pdf417test::LoadSymbols()) {
    if (s.name != "upper" && s.name != "cols12" && s.name != "level5") continue;
    Symbol damaged = s;
    for (std::string& row : damaged.rows) {
      for (int k = 0; k < 17; ++k) row[17 * 2 + k] = k < 9 ? '1' : '0';  // data column 1
    }
    CKVBCodePDF417 decoder;
    const CKVBPdf417Matrix& m = ReadSymbol(decoder, damaged, 2);
    const int rows = int(s.rows.size());
    if (2 * rows < 2 << s.level) {
      ++accepted;
      EXPECT_EQ(m.GetCorrectionResult(), rows) << s.name;
      EXPECT_EQ(std::u16string(m.GetText()), std::u16string(s.data.begin(), s.data.end()));
    } else {
      EXPECT_EQ(m.GetCorrectionResult(), -1) << s.name;
    }
  }
  EXPECT_EQ(accepted, 2);
}

TEST(CKVBCodePDF417, FindsStartAndStopPatterns) {
  CKVBCodePDF417 decoder;
  const Symbol s = pdf417test::LoadSymbols()[0];
  const std::vector<SKVBSegm> runs = FromModules(s.rows[0], 2, 20);
  int next = -1;
  ASSERT_EQ(decoder.FindStartStop(runs.data(), int(runs.size()), 0, &next, 7), 1);
  const CKVBSerie* start = decoder.GetSerie();
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(std::u16string(start->GetText()), u"S");
  EXPECT_EQ(start->m_type, 0x40000u);
  EXPECT_EQ(start->m_xMin, 20);
  EXPECT_EQ(start->m_xMax, 20 + 34);
  EXPECT_EQ(start->m_yMin, 7);
  ASSERT_EQ(start->m_symbols.GetCount(), 1);
  EXPECT_EQ(start->m_symbols.GetItems()[0].code, 929);
  EXPECT_EQ(next, 9);
  ASSERT_EQ(decoder.FindStartStop(runs.data(), int(runs.size()), next + 1, &next, 7), 1);
  const CKVBSerie* stop = decoder.GetSerie();
  EXPECT_EQ(std::u16string(stop->GetText()), u"E");
  EXPECT_EQ(stop->m_symbols.GetItems()[0].code, 930);
  EXPECT_EQ(stop->m_xMax, 20 + 2 * int(s.rows[0].size()));
  EXPECT_EQ(next, int(runs.size()) - 1);
  EXPECT_EQ(decoder.FindStartStop(runs.data(), int(runs.size()), next + 1, &next, 7), 0);
  EXPECT_EQ(decoder.GetSerie(), nullptr);
}

// The module match by a walk over every codeword and cluster in the table's
// order: the first of the smallest distances wins.
struct ModuleMatch {
  int entry = -1, score = 0, cluster = -1;
  bool operator==(const ModuleMatch&) const = default;
};
ModuleMatch WalkModules(const int* values) {
  ModuleMatch m;
  for (int entry = 0; entry < 929; ++entry) {
    for (int c = 0; c < 3; ++c) {
      const uint32_t bits = kKVBPdf417Patterns[entry].bits[c];
      const int distance = bits == 0 ? -1 : MatchModuleBits(values, 17, bits);
      if (distance >= 0 && (m.entry < 0 || distance < m.score)) {
        m = ModuleMatch{entry, distance, c};
      }
    }
  }
  return m;
}

TEST(CKVBCodePDF417, ModulesOfAWholeCodewordMatchAsAWalkOverTheTable) {
  // Values of random codewords with noise, up to twelve modules left
  // undecided (within a quarter module of the middle), some modules turned
  // over, and values of no codeword at all: the looked-up match finds the
  // walk's best, distance and cluster.
  std::mt19937 random(29);
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  int found = 0;
  int manyUndecided = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    const uint32_t bits = kKVBPdf417Patterns[uniform(0, 928)].bits[uniform(0, 2)];
    int values[17];
    for (int k = 0; k < 17; ++k) {
      const bool dark = ((bits >> (16 - k)) & 1) != 0;
      values[k] = trial % 10 == 0 ? uniform(-32, 32) : (dark ? 1 : -1) * uniform(9, 32);
    }
    const int undecided = uniform(0, 12);
    for (int u = 0; u < undecided; ++u) {
      values[uniform(0, 16)] = uniform(-8, 8);
    }
    if (trial % 7 == 0) {
      values[uniform(0, 16)] *= -1;
    }
    manyUndecided +=
        std::count_if(values, values + 17, [](int v) { return std::abs(v) <= 8; }) > 10;
    ModuleMatch m;
    m.entry = CKVBCodePDF417::MatchModules(values, 17, 0, 928, &m.score, &m.cluster);
    const ModuleMatch expected = WalkModules(values);
    ASSERT_EQ(m, expected) << "trial " << trial << ": best " << expected.entry;
    found += expected.entry >= 0;
  }
  EXPECT_GT(found, 2000);
  EXPECT_LT(found, 3900);
  EXPECT_GT(manyUndecided, 20);
}

// The pair-sum match by a walk over every codeword and cluster in the
// table's order: fields within 23/32 of their sum, the fewest beyond 7/32
// win, the last one with as many after the best is the tie.
struct PairSumMatch {
  int entry = -1, mismatches = 0, cluster = -1, tie = -1, tieCluster = -1;
  bool operator==(const PairSumMatch&) const = default;
};
PairSumMatch WalkPairSums(const int* sums) {
  PairSumMatch m;
  for (int entry = 0; entry < 929; ++entry) {
    for (int c = 0; c < 3; ++c) {
      const uint32_t word = kKVBPdf417Patterns[entry].pairSums[c];
      int count = 0;
      for (int j = 0; j < 7 && count >= 0 && word != 0; ++j) {
        const int d = std::abs(32 * int((word >> (4 * (6 - j))) & 15) - sums[j]);
        count = d > 23 ? -1 : count + (d > 7 ? 1 : 0);
      }
      if (word == 0 || count < 0) continue;
      if (m.entry < 0 || count < m.mismatches) {
        m = PairSumMatch{entry, count, c, -1, -1};
      } else if (count == m.mismatches) {
        m.tie = entry;
        m.tieCluster = c;
      }
    }
  }
  return m;
}

TEST(CKVBCodePDF417, PairSumsOfAWholeCodewordMatchAsAWalkOverTheTable) {
  // Pair sums of random codewords moved by up to most of a module, some
  // fields far off, and sums of no codeword at all: the indexed match finds
  // the walk's best, mismatches, cluster and tie.
  std::mt19937 random(17);
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  int found = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const uint32_t word = kKVBPdf417Patterns[uniform(0, 928)].pairSums[uniform(0, 2)];
    const int spread = uniform(0, 3) == 0 ? 40 : 20;
    int sums[7];
    for (int j = 0; j < 7; ++j) {
      sums[j] = trial % 10 == 0 ? uniform(-10, 600)
                                : 32 * int((word >> (4 * (6 - j))) & 15) + uniform(-spread, spread);
    }
    PairSumMatch m;
    m.entry = CKVBCodePDF417::MatchPairSums(sums, 8, 0, 928, &m.mismatches, &m.cluster, &m.tie,
                                            &m.tieCluster);
    const PairSumMatch expected = WalkPairSums(sums);
    ASSERT_EQ(m, expected) << "trial " << trial << ": best " << expected.entry << " tie "
                           << expected.tie;
    found += expected.entry >= 0;
  }
  EXPECT_GT(found, 1000);
  EXPECT_LT(found, 2900);
}

TEST(CKVBCodePDF417, PairSumsMatchTheTableAndReportTies) {
  // Ideal pair sums of every pattern find that pattern without mismatches.
  for (int v = 0; v < 929; v += 37) {
    for (int c = 0; c < 3; ++c) {
      const uint32_t word = kKVBPdf417Patterns[v].pairSums[c];
      int sums[7];
      for (int j = 0; j < 7; ++j) sums[j] = 32 * int((word >> (4 * (6 - j))) & 15);
      int mismatches = -1;
      int cluster = -1;
      int tie = 0;
      int tieCluster = 0;
      const int found =
          CKVBCodePDF417::MatchPairSums(sums, 8, 0, 928, &mismatches, &cluster, &tie, &tieCluster);
      EXPECT_EQ(mismatches, 0);
      // Pair sums do not tell every pattern apart: a tie stands for the other.
      EXPECT_TRUE((found == v && cluster == c) || (tie == v && tieCluster == c)) << v;
    }
  }
}

// The zint symbol of that name.
Symbol SymbolNamed(const std::string& name) {
  for (const Symbol& s : pdf417test::LoadSymbols()) {
    if (s.name == name) return s;
  }
  ADD_FAILURE() << name;
  return Symbol{};
}

// A module row drawn at two pixels per module.
std::string TwoPixelsPerModule(const std::string& modules) {
  std::string pixels;
  for (char m : modules) pixels.append(2, m);
  return pixels;
}

// Damage of one line of the picture: row, line of the row, its pixels.
using LineDamage = std::function<void(int, int, std::string&)>;

// The pixels of a module row at 2 pixels per module: codeword column c
// (0 the left row indicator) starts at pixel 2 x 17 x (c + 1).
std::string CodewordPixels(const std::string& pixels, int column) {
  return pixels.substr(size_t(2 * 17 * (column + 1)), 2 * 17);
}
void DrawCodeword(std::string& pixels, int column, const std::string& codeword) {
  pixels.replace(size_t(2 * 17 * (column + 1)), 2 * 17, codeword);
}

TEST(CKVBCodePDF417, DamagedLinesAreReadThroughTheirFallbacks) {
  // The symbol "upper" (6 rows of 4 data columns, 8 check codewords), drawn
  // at 2 pixels per module and damaged so that the plain reading loses it;
  // each fallback of the line reading and the voting brings it back, read
  // forward and upside down.
  const Symbol s = SymbolNamed("upper");
  ASSERT_EQ(s.level, 2);
  ASSERT_EQ(s.rows.size(), 6u);
  const struct {
    const char* what;
    int linesPerRow;
    std::vector<int> greyPasses;
    LineDamage damage;
  } cases[] = {
      // On two of the three lines of every row the start pattern's thin bars
      // run together into its wide bar: neither matcher knows it there, and
      // only those lines that reuse the start of the line before give the
      // cells the second vote they need.
      {"a damaged start is taken from a recent line",
       3,
       {0, 1},
       [](int, int line, std::string& pixels) {
         if (line != 0) std::fill(pixels.begin() + 2 * 8, pixels.begin() + 2 * 14, '1');
       }},
      // Row 3's left row indicator with its second bar half a module wider
      // on every line: its pair sums lie as near to row 0's indicator as to
      // its own, and the table's order puts row 0's first. Taken as it is,
      // the row's data would vote into row 0 and row 3 would be lost, four
      // erasures that eight check codewords cannot accept.
      {"a row indicator read as a far row takes its tied reading",
       3,
       {1},
       [](int row, int, std::string& pixels) {
         if (row != 3) return;
         // The second bar ends behind the first bar and the first space.
         size_t x = 2 * 17;
         for (int edges = 0; edges < 3; ++edges) {
           const char colour = pixels[x];
           while (pixels[x] == colour) ++x;
         }
         pixels[x] = '1';
       }},
      // Eight lines per row. In rows 1 to 4, data column 3 shows the
      // codeword of column 2 from the third line on: the wrong value wins 6
      // votes to 2, and four errors at eight check codewords are refused.
      // The right value, the runner-up with a third of the winner's votes,
      // is tried in each of those cells and makes the word clean. The last
      // codeword was misread on the first line only (1 vote of 8): a
      // runner-up below a third is no second choice, and trying it would
      // have cost a correction.
      {"runners-up of at least a third of the votes rescue the decode",
       8,
       {0},
       [](int row, int line, std::string& pixels) {
         if (row >= 1 && row <= 4 && line >= 2) DrawCodeword(pixels, 3, CodewordPixels(pixels, 2));
         if (row == 5 && line == 0) DrawCodeword(pixels, 4, CodewordPixels(pixels, 3));
       }},
  };
  CKVBCodePDF417 decoder;
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    for (size_t row = 0; row < s.rows.size(); ++row) {
      for (int k = 0; k < c.linesPerRow; ++k) {
        std::string pixels = TwoPixelsPerModule(s.rows[row]);
        c.damage(int(row), k, pixels);
        lines.push_back(pixels);
      }
    }
    for (int greyPass : c.greyPasses) {
      for (bool reversed : {false, true}) {
        const std::string what = std::string(c.what) + (reversed ? ", reversed" : "") +
                                 (greyPass != 0 ? ", pair sums" : "");
        const CKVBPdf417Matrix& m = ReadLines(decoder, lines, 1, reversed, greyPass);
        EXPECT_EQ(m.GetCorrectionResult(), 0) << what;
        EXPECT_EQ(m.GetRows(), 6) << what;
        EXPECT_EQ(std::u16string(m.GetText()), pdf417test::Latin1(s.data)) << what;
      }
    }
  }
}

TEST(CKVBCodePDF417, PairSumMatchersTakeAPatternWhosePairSumsFit) {
  // Patterns drawn at 10 pixels per module whose wide first bar lost more
  // than a module to the space behind it, with thin bars worn down: every
  // sum of two neighbouring elements still lies within 23/32 module of the
  // pattern's, while the first bar is under 6 of the pattern's modules.
  // The pair sums take them; the module samples do not.
  const struct {
    const char* what;
    std::vector<int> widths;  // bar first
    int runs;
  } cases[] = {
      {"start", {60, 25, 2, 25, 2, 23, 2, 32}, 8},
      {"stop", {58, 20, 6, 32, 8, 12, 8, 22, 10}, 9},
  };
  for (const auto& c : cases) {
    std::vector<SKVBSegm> runs{{0, 40, 0}};
    for (size_t k = 0; k < c.widths.size(); ++k) {
      runs.push_back({runs.back().start + runs.back().length, c.widths[k], k % 2 == 0 ? 1 : 0});
    }
    runs.push_back({runs.back().start + runs.back().length, 40, 0});
    const int count = int(runs.size());
    const bool start = c.runs == 8;
    SKVBCodePDF417Symbol symbol{};
    EXPECT_EQ(start ? CKVBCodePDF417::MatchStartByModules(runs.data(), count, 1, &symbol)
                    : CKVBCodePDF417::MatchStopByModules(runs.data(), count, 1, &symbol),
              0)
        << c.what;
    ASSERT_EQ(start ? CKVBCodePDF417::MatchStartByPairSums(runs.data(), count, 1, &symbol)
                    : CKVBCodePDF417::MatchStopByPairSums(runs.data(), count, 1, &symbol),
              c.runs)
        << c.what;
    EXPECT_EQ(symbol.value, start ? 929 : 930) << c.what;
    EXPECT_EQ(symbol.x, 40) << c.what;
    EXPECT_EQ(symbol.end, runs[size_t(c.runs)].start + runs[size_t(c.runs)].length) << c.what;
  }
}

}  // namespace
