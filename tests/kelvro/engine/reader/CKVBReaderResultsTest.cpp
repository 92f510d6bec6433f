/*
 * Tests how SeriesToResults turns the reader's candidate series into result records. SeriesReader
 * fills the protected candidate list directly, so no image has to be read. Each test adds series,
 * calls SeriesToResults and then reads the results back by index. The tests check four things: the
 * fields copied onto each record, how the binary value is chosen, which symbologies are dropped,
 * and the reading order in which results are inserted, including among results kept from an
 * earlier call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CKVBReader.h"
#include "KVBSymbology.h"

namespace {

struct Box {
  int32_t left, top, right, bottom;
};

// A reader whose candidate list a test fills.
class SeriesReader : public CKVBReader {
 public:
  // Builds a series whose type name comes from KVBSymbologyName and whose box becomes the min/max
  // corners; a null text leaves the series without text, which the byte-value cases rely on. The
  // reader's list keeps the pointer and the test never deletes it.
  CKVBSerie* AddSerie(uint32_t type, const char16_t* text, Box box) {
    auto* serie = new CKVBSerie;
    serie->m_type = type;
    serie->m_name = KVBSymbologyName(type);
    if (text != nullptr) {
      serie->SetText(text);
    }
    serie->m_xMin = box.left;
    serie->m_yMin = box.top;
    serie->m_xMax = box.right;
    serie->m_yMax = box.bottom;
    m_series.Add(serie);
    return serie;
  }
  int SeriesCount() const { return m_series.GetCount(); }
  // Empties the candidate list so that a second SeriesToResults sees only series added afterwards,
  // while the results from the first call stay in place.
  void ClearSeries() { m_series.DeleteAll(); }
};

// Maps a null value to an empty string so that records without text can still be compared.
std::u16string ValueOf(const CQVXBarcodeResultAPI* result) {
  const char16_t* text = result->GetValue().Text();
  return text != nullptr ? text : u"";
}

// Collects the values in result index order, which is the reading order the tests check.
std::vector<std::u16string> Values(const CKVBReader& reader) {
  std::vector<std::u16string> values;
  for (int i = 0; i < reader.GetResultCount(); ++i) {
    values.push_back(ValueOf(reader.GetResultAt(i)));
  }
  return values;
}

std::vector<uint8_t> BytesOf(const CQVXBarcodeResultAPI* result) {
  const CWBlock& bytes = result->GetBinaryValue();
  // Copies exactly GetSize bytes, so embedded zeros and empty values compare as they are.
  return std::vector<uint8_t>(bytes.GetData(), bytes.GetData() + bytes.GetSize());
}

TEST(SeriesToResults, RecordCarriesTheSeries) {
  SeriesReader reader;
  CKVBSerie* serie = reader.AddSerie(KVB_TYPE_EAN13, u"4006381333931", {100, 20, 300, 80});
  // A non-default direction shows that m_direction is copied onto the record rather than set by
  // the conversion.
  serie->m_direction = 8;
  reader.SeriesToResults();
  ASSERT_EQ(reader.GetResultCount(), 1);
  const CQVXBarcodeResultAPI* result = reader.GetResultAt(0);
  EXPECT_EQ(result->m_type, KVB_TYPE_EAN13);
  EXPECT_EQ(result->m_direction, 8u);
  EXPECT_EQ(result->m_left, 100);
  EXPECT_EQ(result->m_top, 20);
  EXPECT_EQ(result->m_right, 300);
  EXPECT_EQ(result->m_bottom, 80);
  EXPECT_EQ(std::u16string(result->GetTypeName().Text()), u"EAN13");
  EXPECT_EQ(ValueOf(result), u"4006381333931");
  EXPECT_EQ(reader.SeriesCount(), 1);  // the candidate list is left as it was
}

TEST(SeriesToResults, BytesAreTheRawBytesOrElseTheTextAsUtf16LittleEndian) {
  struct Case {
    const char16_t* text;
    std::vector<uint8_t> raw;
    std::vector<uint8_t> bytes;
  };
  // Without raw bytes the text becomes UTF-16LE, for example U+20AC gives AC 20. Raw bytes win
  // over text. With neither, the value is empty and the text stays null.
  const Case cases[] = {
      {u"12", {}, {0x31, 0x00, 0x32, 0x00}},
      {u"\u00e9\u20ac", {}, {0xE9, 0x00, 0xAC, 0x20}},
      {u"12", {0xDE, 0xAD}, {0xDE, 0xAD}},
      {nullptr, {0x07}, {0x07}},
      {nullptr, {}, {}},
  };
  for (const Case& c : cases) {
    SeriesReader reader;
    CKVBSerie* serie = reader.AddSerie(KVB_TYPE_CODE128, c.text, {0, 0, 10, 10});
    if (!c.raw.empty()) {
      serie->m_bytes.Append(c.raw.data(), unsigned(c.raw.size()));
    }
    reader.SeriesToResults();
    ASSERT_EQ(reader.GetResultCount(), 1);
    EXPECT_EQ(BytesOf(reader.GetResultAt(0)), c.bytes);
    if (c.text == nullptr) {
      EXPECT_TRUE(reader.GetResultAt(0)->GetValue().IsNull());
    }
  }
}

TEST(SeriesToResults, Pdf417AndQrCodeSeriesMakeNoResult) {
  SeriesReader reader;
  reader.AddSerie(KVB_TYPE_PDF417, u"S", {0, 0, 10, 10});
  reader.AddSerie(KVB_TYPE_QRCODE, u"F", {0, 0, 10, 10});
  // Only the PDF417 and QR Code series are dropped, so one of the three series gives a result.
  reader.AddSerie(KVB_TYPE_INTELLIMAIL, u"01234567094987654321", {0, 0, 10, 10});
  reader.SeriesToResults();
  ASSERT_EQ(reader.GetResultCount(), 1);
  EXPECT_EQ(reader.GetResultAt(0)->m_type, KVB_TYPE_INTELLIMAIL);
  EXPECT_EQ(reader.SeriesCount(), 3);
}

TEST(SeriesToResults, ReadingOrder) {
  struct Found {
    const char16_t* name;
    Box box;
  };
  struct Case {
    const char* what;
    std::vector<Found> found;  // in the order the passes found them
    std::vector<std::u16string> order;
  };
  // From these cases, a box wholly to the left goes first even when it is lower, and otherwise a
  // box wholly above goes first. Overlapping boxes and shared edges keep the order in which they
  // were found; for example, a top of 50 against a bottom of 50 does not count as below.
  const Case cases[] = {
      {"side by side, right found first",
       {{u"right", {300, 10, 400, 50}}, {u"left", {100, 10, 200, 50}}},
       {u"left", u"right"}},
      {"found after one wholly below it",
       {{u"low", {100, 100, 200, 150}}, {u"high", {100, 10, 200, 50}}},
       {u"high", u"low"}},
      {"lower left after upper right",
       {{u"upper right", {300, 10, 400, 50}}, {u"lower left", {100, 100, 200, 150}}},
       {u"lower left", u"upper right"}},
      {"lower right after upper left",
       {{u"upper left", {100, 10, 200, 50}}, {u"lower right", {300, 100, 400, 150}}},
       {u"upper left", u"lower right"}},
      {"overlapping boxes keep their order",
       {{u"first", {100, 10, 200, 50}}, {u"second", {150, 30, 250, 70}}},
       {u"first", u"second"}},
      {"a top equal to the bottom is not below",
       {{u"first", {100, 50, 200, 80}}, {u"second", {100, 10, 200, 50}}},
       {u"first", u"second"}},
      {"a left equal to the right is not to the right",
       {{u"first", {200, 10, 300, 50}}, {u"second", {100, 10, 200, 50}}},
       {u"first", u"second"}},
      {"three in a column, middle last",
       {{u"top", {100, 10, 200, 50}}, {u"bottom", {100, 200, 200, 250}},
        {u"middle", {100, 100, 200, 150}}},
       {u"top", u"middle", u"bottom"}},
  };
  for (const Case& c : cases) {
    SeriesReader reader;
    for (const Found& f : c.found) {
      reader.AddSerie(KVB_TYPE_CODE39, f.name, f.box);
    }
    reader.SeriesToResults();
    EXPECT_EQ(Values(reader), c.order) << c.what;
  }
}

TEST(SeriesToResults, LaterPassesInsertAmongEarlierResults) {
  // The vertical pass's results are in the same coordinates as those of the
  // horizontal pass and go in among them.
  SeriesReader reader;
  reader.AddSerie(KVB_TYPE_EAN13, u"top", {100, 10, 200, 50});
  reader.AddSerie(KVB_TYPE_EAN13, u"bottom", {100, 200, 200, 250});
  reader.SeriesToResults();
  reader.ClearSeries();
  // Its box, rows 90 to 160, lies below the top result (bottom 50) and above the bottom result
  // (top 200), so the new result goes between them.
  CKVBSerie* vertical = reader.AddSerie(KVB_TYPE_CODE128, u"middle", {120, 90, 160, 160});
  vertical->m_direction = 4;
  reader.SeriesToResults();
  EXPECT_EQ(Values(reader), (std::vector<std::u16string>{u"top", u"middle", u"bottom"}));
}

}  // namespace
