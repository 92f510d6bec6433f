// Result records of decoded QR Code symbols: text, bytes, rectangle,
// duplicates and reading order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KVBSymbology.h"
#include "TestReader.h"

namespace {

// Test-only reader that turns raw decoded bytes into QR Code result records through TestReader's
// AddQrResultFrom.
class QrResultReader : public TestReader {
 public:
  // Copies the bytes into a CWBlock and passes them on with the segments, direction and rectangle.
  // The tests expect 1 for any non-empty symbol, even one merged as a duplicate, and 0 for empty
  // bytes.
  int Add(const std::string& bytes, uint32_t direction, RECT rect,
          const std::vector<SKVBQrSegment>& segments = {}) {
    CWBlock block;
    block.Append(bytes.data(), static_cast<unsigned>(bytes.size()));
    return AddQrResultFrom(block, segments, direction, rect);
  }
  // With m_qrHalfSizeOnly set, the stored rectangle is doubled: (10, 20, 50, 60) becomes (20, 40,
  // 100, 120), as the half-size test checks.
  void SetHalfSizeOnly() { m_options.m_qrHalfSizeOnly = 1; }
};

RECT Rect(int left, int top, int right, int bottom) {
  RECT r;
  r.left = left;
  r.top = top;
  r.right = right;
  r.bottom = bottom;
  return r;
}

// A result without text reads as an empty string, so a comparison fails rather than dereferencing
// null.
std::u16string Value(const CQVXBarcodeResultAPI* r) {
  return r->GetValue().Text() != nullptr ? std::u16string(r->GetValue().Text()) : u"";
}

TEST(ReaderQrResultTest, RecordCarriesTextBytesDirectionAndRectangle) {
  QrResultReader reader;
  // UTF-8 with two- and three-byte sequences.
  const std::string bytes =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC";
  ASSERT_EQ(reader.Add(bytes, 4, Rect(10, 20, 50, 60)), 1);
  ASSERT_EQ(reader.GetResultCount(), 1);
  const CQVXBarcodeResultAPI* r = reader.GetResultAt(0);
  EXPECT_EQ(r->m_type, KVB_TYPE_QRCODE);
  EXPECT_EQ(std::u16string(r->GetTypeName().Text()), u"QRCODE");
  EXPECT_EQ(r->m_direction, 4u);
  EXPECT_EQ(Value(r), u"Gr\u00FC\u00DFe \u20AC");
  const CWBlock& raw = r->GetBinaryValue();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.GetData()), raw.GetSize()), bytes);
  EXPECT_EQ(r->m_left, 10);
  EXPECT_EQ(r->m_top, 20);
  EXPECT_EQ(r->m_right, 50);
  EXPECT_EQ(r->m_bottom, 60);
}

// Going by the case names, the first number of each segment picks the mode (1 numeric, 4 byte, 8
// kanji), followed by the segment's first byte and its length.
TEST(ReaderQrResultTest, TextOfEachSegmentFromItsCharacterSet) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<SKVBQrSegment> segments;
    std::u16string text;
  };
  // 点本 in Shift JIS; Grüße in UTF-8 and in ISO 8859-1.
  const std::string sjis = "\x93\x5F\x96\x7B";
  // In byte segments, valid UTF-8 is read as UTF-8, then valid Shift JIS as Shift JIS (backslash
  // kept), and anything else as ISO 8859-1. A segment reaching past the bytes still gives "ab".
  const Case cases[] = {
      {"kanji segment", sjis, {{8, 0, 4}}, u"\u70B9\u672C"},
      {"byte segment of UTF-8", "Gr\xC3\xBC\xC3\x9F" "e", {{4, 0, 7}}, u"Gr\u00FC\u00DFe"},
      {"byte segment of Shift JIS", sjis + "\\1", {{4, 0, 6}}, u"\u70B9\u672C\\1"},
      {"byte segment of neither", "Gr\xFC\xDF" "e", {{4, 0, 5}}, u"Gr\u00FC\u00DFe"},
      {"no segments: the bytes as one byte segment", sjis, {}, u"\u70B9\u672C"},
      // Each segment on its own: UTF-8 bytes beside a kanji segment.
      {"numeric, kanji and byte segments", "12" + sjis + "\xC3\xA9",
       {{1, 0, 2}, {8, 2, 4}, {4, 6, 2}}, u"12\u70B9\u672C\u00E9"},
      // A kanji code without a character (0xEBBF lies in the kanji range).
      {"kanji code without a character", "\x93\x5F\xEB\xBF", {{8, 0, 4}}, u"\u70B9\uFFFD"},
      {"segment beyond the bytes", "ab", {{4, 1, 5}}, u"ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QrResultReader reader;
    // A fresh reader per case keeps earlier records from being taken as duplicates. The raw bytes
    // must come back unchanged whatever the decoded text.
    ASSERT_EQ(reader.Add(c.bytes, 1, Rect(0, 0, 10, 10), c.segments), 1);
    EXPECT_EQ(Value(reader.GetResultAt(0)), c.text);
    const CWBlock& raw = reader.GetResultAt(0)->GetBinaryValue();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.GetData()), raw.GetSize()), c.bytes);
  }
}

// Both an empty byte block and an AddQrResult call with nothing decoded return 0 and store no
// record.
TEST(ReaderQrResultTest, NothingDecodedGivesNoResult) {
  QrResultReader reader;
  EXPECT_EQ(reader.Add("", 1, Rect(0, 0, 10, 10)), 0);
  EXPECT_EQ(reader.AddQrResult(), 0);
  EXPECT_EQ(reader.GetResultCount(), 0);
}

TEST(ReaderQrResultTest, HalfSizeOnlyDoublesTheRectangle) {
  QrResultReader reader;
  reader.SetHalfSizeOnly();
  ASSERT_EQ(reader.Add("X", 1, Rect(10, 20, 50, 60)), 1);
  const CQVXBarcodeResultAPI* r = reader.GetResultAt(0);
  EXPECT_EQ(r->m_left, 20);
  EXPECT_EQ(r->m_top, 40);
  EXPECT_EQ(r->m_right, 100);
  EXPECT_EQ(r->m_bottom, 120);
}

// Two symbols are merged only when both the bytes and the place match. Overlapping rectangles with
// identical bytes give 1 record; longer or different bytes, or a separate rectangle beside or
// below, give 2.
TEST(ReaderQrResultTest, DuplicatesAndNeighbours) {
  struct Case {
    const char* name;
    std::string bytes;
    RECT rect;
    int count;  // results after the second symbol
  };
  // The first symbol: "HELLO" at (100, 100, 200, 200).
  const Case cases[] = {
      {"same symbol from an overlapping triple", "HELLO", Rect(104, 96, 203, 198), 1},
      {"same start, other corner inside the first half", "HELLO", Rect(150, 150, 260, 260), 1},
      {"same first bytes, other length", "HELLO!", Rect(100, 100, 200, 200), 2},
      {"other bytes in the same place", "HELLp", Rect(100, 100, 200, 200), 2},
      {"identical symbol beside it", "HELLO", Rect(230, 100, 330, 200), 2},
      {"identical symbol below it", "HELLO", Rect(100, 220, 200, 320), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QrResultReader reader;
    ASSERT_EQ(reader.Add("HELLO", 1, Rect(100, 100, 200, 200)), 1);
    // Add reports 1 even when the symbol is merged into the first record, so only the count shows
    // whether it was kept.
    EXPECT_EQ(reader.Add(c.bytes, 1, c.rect), 1);
    EXPECT_EQ(reader.GetResultCount(), c.count);
  }
}

// The duplicate check also compares the symbology. A DATAMATRIX record with the same text, bytes
// and rectangle does not absorb the QR Code symbol.
TEST(ReaderQrResultTest, OtherTypesWithTheSameTextAreNoDuplicates) {
  QrResultReader reader;
  CQVXBarcodeResultAPI* other = reader.AddResult(KVB_TYPE_DATAMATRIX, u"HELLO");
  other->SetBinaryValue("HELLO", 5);
  other->m_left = 100;
  other->m_top = 100;
  other->m_right = 200;
  other->m_bottom = 200;
  EXPECT_EQ(reader.Add("HELLO", 1, Rect(100, 100, 200, 200)), 1);
  EXPECT_EQ(reader.GetResultCount(), 2);
}

// Records are sorted by position, not by arrival: the top band comes first, left to right, then
// lower bands. So (0,0), (300,0) and (0,300) come out in that order.
TEST(ReaderQrResultTest, InsertedInReadingOrder) {
  QrResultReader reader;
  reader.Add("below", 1, Rect(0, 300, 100, 400));
  reader.Add("right", 1, Rect(300, 0, 400, 100));
  reader.Add("first", 1, Rect(0, 0, 100, 100));
  ASSERT_EQ(reader.GetResultCount(), 3);
  EXPECT_EQ(Value(reader.GetResultAt(0)), u"first");
  EXPECT_EQ(Value(reader.GetResultAt(1)), u"right");
  EXPECT_EQ(Value(reader.GetResultAt(2)), u"below");
}

}  // namespace
