/*
 * Checks RemovePdfPageDuplicates on a result list whose first records count as embedded-image
 * results and the rest as page results. Each page result removes the first earlier embedded record
 * still present with the same type and the same non-empty text, the kept records keep their order,
 * and the return value is how many embedded records remain. A second test counts live records to
 * show that removed ones are deleted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CQVXBarcodeResultAPI.h"
#include "CWObjArray.h"
#include "KVBPdfDuplicates.h"

namespace {

struct Made {
  uint32_t type;
  std::u16string text;
  char name;  // tells the records apart in the expectations
};

// Results built from the list, the record's name kept in m_left.
void Fill(CWObjArray<CQVXBarcodeResultAPI>& results, const std::vector<Made>& made) {
  for (const Made& m : made) {
    auto* r = new CQVXBarcodeResultAPI();
    r->m_type = m.type;
    r->SetValue(m.text.c_str());
    r->m_left = m.name;
    results.Add(r);
  }
}

std::string Names(const CWObjArray<CQVXBarcodeResultAPI>& results) {
  std::string names;
  // Each record's m_left holds its one-letter name, so the kept list reads as a string such as
  // "bP".
  for (int i = 0; i < results.GetCount(); ++i) names += char(results.GetAt(i)->m_left);
  return names;
}

TEST(KVBPdfDuplicates, PageResultReplacesTheEarlierEqualOne) {
  const uint32_t ean = 0x40, qr = 0x80000;
  const struct {
    const char* what;
    std::vector<Made> results;
    int32_t embedded;
    const char* kept;
    int32_t keptEmbedded;
  } cases[] = {
      {"no embedded image: nothing is removed",
       {{ean, u"1", 'a'}, {ean, u"1", 'b'}}, 0, "ab", 0},
      {"the page's result stays, the image's goes",
       {{ean, u"1", 'a'}, {ean, u"1", 'P'}}, 1, "P", 0},
      {"only the first earlier match goes",
       {{ean, u"1", 'a'}, {ean, u"1", 'b'}, {ean, u"1", 'P'}}, 2, "bP", 1},
      {"each page result removes at most one",
       {{ean, u"1", 'a'}, {ean, u"1", 'P'}, {ean, u"1", 'Q'}}, 1, "PQ", 0},
      {"two page results take two earlier ones",
       {{ean, u"1", 'a'}, {ean, u"1", 'b'}, {ean, u"1", 'P'}, {ean, u"1", 'Q'}}, 2, "PQ", 0},
      {"the type must match", {{qr, u"1", 'a'}, {ean, u"1", 'P'}}, 1, "aP", 1},
      {"the text must match exactly",
       {{ean, u"12", 'a'}, {ean, u"123", 'b'}, {ean, u"1", 'P'}, {ean, u"123", 'Q'}}, 2, "aPQ", 1},
      {"the case of the text counts", {{qr, u"abc", 'a'}, {qr, u"ABC", 'P'}}, 1, "aP", 1},
      {"empty texts never match", {{ean, u"", 'a'}, {ean, u"", 'P'}}, 1, "aP", 1},
      {"page results are not compared with each other",
       {{ean, u"1", 'a'}, {ean, u"2", 'P'}, {ean, u"2", 'Q'}}, 1, "aPQ", 1},
      {"order of matches across symbols",
       {{ean, u"1", 'a'}, {qr, u"x", 'b'}, {qr, u"x", 'P'}, {ean, u"1", 'Q'}}, 2, "PQ", 0},
      {"a count beyond the list is taken as the list",
       {{ean, u"1", 'a'}, {ean, u"1", 'b'}}, 5, "ab", 2},
      {"a negative count removes nothing", {{ean, u"1", 'a'}, {ean, u"1", 'b'}}, -1, "ab", 0},
  };
  for (const auto& c : cases) {
    CWObjArray<CQVXBarcodeResultAPI> results;
    Fill(results, c.results);
    // Trace of "only the first earlier match goes": a, b and P with two embedded; P removes a, so
    // b and P stay and one embedded record is left.
    EXPECT_EQ(RemovePdfPageDuplicates(results, c.embedded), c.keptEmbedded) << c.what;
    EXPECT_EQ(Names(results), c.kept) << c.what;
  }
}

TEST(KVBPdfDuplicates, RemovedRecordsAreDeleted) {
  // The count rises in the constructor and falls in the virtual destructor, so a delete through
  // the base pointer the array holds is seen.
  struct Counted : CQVXBarcodeResultAPI {
    explicit Counted(int& alive) : alive_(alive) { ++alive_; }
    ~Counted() override { --alive_; }
    int& alive_;
  };
  int alive = 0;
  {
    CWObjArray<CQVXBarcodeResultAPI> results;
    for (int i = 0; i < 4; ++i) {
      auto* r = new Counted(alive);
      r->m_type = 0x40;
      r->SetValue(u"5901234123457");
      results.Add(r);
    }
    // Four equal records, two of them embedded: each of the two page records removes one embedded
    // record.
    RemovePdfPageDuplicates(results, 2);
    EXPECT_EQ(results.GetCount(), 2);
    EXPECT_EQ(alive, 2);
  }
  // The array deletes the two records it still holds when it leaves scope.
  EXPECT_EQ(alive, 0);
}

}  // namespace
