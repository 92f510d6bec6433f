// The scan's line call of a decoder (ProcessLine) may cut a line's walk
// short where its own line operation would only be called again to find
// nothing, and its start search passes over the indices that the line's
// table of quiet-zone start places leaves out: walking a line with either
// gives the same hits.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CKVBCodabar.h"
#include "CKVBCode11.h"
#include "CKVBCode128.h"
#include "CKVBCode39.h"
#include "CKVBCode93.h"
#include "CKVBEan13.h"
#include "CKVBEan8.h"
#include "CKVBInterleaved2of5.h"
#include "CKVBMsi.h"
#include "CKVBUpcE.h"
#include "CodabarItfMsiFixtures.h"
#include "KVBLineWalk.h"
#include "KVBLinearSupport.h"
#include "LinearFixtures.h"

namespace {

// One hit of a walk: where the call began, what it read and where it ended.
struct Hit {
  int start;
  int next;
  std::u16string text;
  int32_t xMin;
  int32_t xMax;
  bool operator==(const Hit&) const = default;
};

using LineCall = std::function<int(CKVBPatternProcessor&, const SKVBScanLine&, int, int*)>;

std::vector<Hit> Walk(CKVBPatternProcessor& decoder, const SKVBScanLine& line,
                      const LineCall& call) {
  std::vector<Hit> hits;
  int begun = 0;
  WalkLine(
      line.count,
      [&](int start, int* next) {
        begun = start;
        return call(decoder, line, start, next);
      },
      [&](int next) {
        const CKVBSerie* serie = decoder.GetSerie();
        hits.push_back({begun, next, serie != nullptr ? serie->GetText() : u"",
                        serie != nullptr ? serie->m_xMin : -1,
                        serie != nullptr ? serie->m_xMax : -1});
        return next + 1;
      });
  return hits;
}

// The plain line operation of each decoder, with the previous line where it
// takes one.
template <typename Decoder>
int Plain(CKVBPatternProcessor& d, const SKVBScanLine& l, int s, int* n) {
  return static_cast<Decoder&>(d).Process(l.runs, l.count, s, n, l.row);
}
template <typename Decoder>
int PlainWithPrevious(CKVBPatternProcessor& d, const SKVBScanLine& l, int s, int* n) {
  return static_cast<Decoder&>(d).Process(l.runs, l.count, s, n, l.row, l.previousRuns,
                                          l.previousCount);
}

// Runs appended to a line; a run of the colour the line ends with lengthens
// that run.
void Append(std::vector<SKVBSegm>& line, const std::vector<SKVBSegm>& runs) {
  for (const SKVBSegm& run : runs) {
    if (!line.empty() && line.back().dark == run.dark) {
      line.back().length += run.length;
    } else {
      line.push_back(run);
    }
  }
}

std::vector<SKVBSegm> Noise(std::mt19937& random, int n, int widest) {
  std::uniform_int_distribution<int> length(1, widest);
  std::vector<SKVBSegm> runs;
  for (int k = 0; k < n; ++k) runs.push_back({0, length(random), k % 2 == 0 ? 1 : 0});
  return runs;
}

TEST(LinearLineWalk, TheScansLineCallFindsWhatTheLineOperationFinds) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<CKVBPatternProcessor>()> make;
    LineCall plain;
    std::vector<std::string> modules;  // symbols drawn into some lines
  };
  const auto modulesOf = [](const std::vector<linearfixtures::Fixture>& fixtures) {
    std::vector<std::string> list;
    for (const linearfixtures::Fixture& f : fixtures) list.push_back(f.modules);
    return list;
  };
  const auto zintModules = [](const std::string& kind) {
    std::vector<std::string> list;
    for (const codabaritfmsi::Symbol& s : codabaritfmsi::LoadSymbols(kind)) {
      if (s.text != "-") list.push_back(s.modules);
    }
    return list;
  };
  const Case cases[] = {
      {"Code 128", [] { return std::make_unique<CKVBCode128>(); }, Plain<CKVBCode128>,
       modulesOf(linearfixtures::OfType(0x2))},
      {"Code 39", [] { return std::make_unique<CKVBCode39>(); },
       PlainWithPrevious<CKVBCode39>, modulesOf(linearfixtures::OfType(0x8))},
      {"EAN-13", [] { return std::make_unique<CKVBEan13>(); }, Plain<CKVBEan13>,
       {testruns::Ean13Modules("5901234123457"), testruns::Ean13Modules("4006381333931")}},
      {"EAN-8", [] { return std::make_unique<CKVBEan8>(); }, Plain<CKVBEan8>,
       {testruns::Ean8Modules("96385074"), testruns::Ean8Modules("55123457")}},
      {"UPC-E", [] { return std::make_unique<CKVBUpcE>(); }, Plain<CKVBUpcE>,
       {testruns::UpcEModules("690700", testruns::UpcESets(0)),
        testruns::UpcEModules("275583", testruns::UpcESets(3))}},
      {"Code 93", [] { return std::make_unique<CKVBCode93>(); },
       PlainWithPrevious<CKVBCode93>, modulesOf(linearfixtures::OfType(0x10))},
      {"Code 11", [] { return std::make_unique<CKVBCode11>(); },
       PlainWithPrevious<CKVBCode11>, modulesOf(linearfixtures::OfType(0x20))},
      {"MSI", [] { return std::make_unique<CKVBMsi>(); }, Plain<CKVBMsi>, zintModules("msi")},
      {"Codabar", [] { return std::make_unique<CKVBCodabar>(); }, Plain<CKVBCodabar>,
       zintModules("codabar")},
      {"Interleaved 2 of 5", [] { return std::make_unique<CKVBInterleaved2of5>(); },
       Plain<CKVBInterleaved2of5>, zintModules("itf")},
  };
  const LineCall scan = [](CKVBPatternProcessor& d, const SKVBScanLine& l, int s, int* n) {
    return d.ProcessLine(l, s, n);
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.modules.empty()) << c.name;
    std::unique_ptr<CKVBPatternProcessor> decoder = c.make();
    std::mt19937 random(29);
    int found = 0;
    std::vector<SKVBSegm> previous;
    for (int trial = 0; trial < 400; ++trial) {
      // Noise; every other line with a symbol (and its quiet zones) in it,
      // at a few module widths.
      std::vector<SKVBSegm> runs = Noise(random, 20 + trial % 40, 3 + trial % 25);
      if (trial % 2 == 0) {
        const std::string& modules = c.modules[size_t(trial / 2) % c.modules.size()];
        const int width = 1 + trial % 4;
        Append(runs, testruns::FromModules(modules, width, 12 * width));
        Append(runs, Noise(random, trial % 15, 9));
      }
      testruns::Restart(runs);
      SKVBScanLine line;
      line.runs = runs.data();
      line.count = int(runs.size());
      std::vector<int32_t> startPlaces;
      line.starts = BuildStartPlaces(runs.data(), line.count, startPlaces);
      line.previousRuns = previous.empty() ? nullptr : previous.data();
      line.previousCount = int(previous.size());
      line.row = trial;
      const std::vector<Hit> expected = Walk(*decoder, line, c.plain);
      EXPECT_EQ(Walk(*decoder, line, scan), expected) << c.name << ", trial " << trial;
      found += int(expected.size());
      previous = runs;
    }
    // Symbols were read, so that the hits compared mean something.
    EXPECT_GT(found, 20) << c.name;
  }
}

}  // namespace
