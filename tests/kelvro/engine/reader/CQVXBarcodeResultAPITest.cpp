/*
 * Tests OleString's null, empty, length-counted and moved states, and the result record that keeps
 * a wide and an ANSI copy of its value and type name. The setters must clear both copies on empty
 * text, replace old values and map the ANSI copy through Windows-1252. The tests also cover the
 * binary value and the bit-to-name table of KVBSymbology.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CQVXBarcodeResultAPI.h"
#include "KVBSymbology.h"
#include "OleString.h"

namespace {

// Bytes uses the byte length, so odd counts and embedded zeros survive; Units counts UTF-16 units.
std::string Bytes(const OleString& s) { return std::string(s.Bytes(), s.ByteLength()); }
std::u16string Units(const OleString& s) { return std::u16string(s.Text(), s.Length()); }

TEST(OleString, NullEmptyAndByteLengthStrings) {
  EXPECT_TRUE(OleString().IsNull());
  EXPECT_TRUE(OleString::FromText(nullptr).IsNull());

  // An empty text is a string of its own, not null.
  OleString empty = OleString::FromText(u"");
  ASSERT_FALSE(empty.IsNull());
  EXPECT_EQ(empty.Length(), 0u);
  // An empty string still has a readable terminator.
  EXPECT_EQ(empty.Text()[0], 0);

  // The copy ends at the first zero unit.
  const char16_t text[] = {u'a', u'b', 0, u'c', 0};
  OleString ab = OleString::FromText(text);
  EXPECT_EQ(Units(ab), u"ab");
  // Two units of two bytes each give a byte length of 4.
  EXPECT_EQ(ab.ByteLength(), 4u);

  // Byte-length strings keep odd byte counts and stay zero-terminated.
  OleString odd = OleString::FromBytes("xyz", 3);
  EXPECT_EQ(odd.ByteLength(), 3u);
  // Three bytes hold one whole UTF-16 unit, so the length rounds down to 1.
  EXPECT_EQ(odd.Length(), 1u);
  EXPECT_STREQ(odd.Bytes(), "xyz");

  OleString moved = std::move(odd);
  // The moved-from string is left null with a zero byte length.
  EXPECT_TRUE(odd.IsNull());
  EXPECT_EQ(odd.ByteLength(), 0u);
  EXPECT_EQ(Bytes(moved), "xyz");
  moved.Free();
  EXPECT_TRUE(moved.IsNull());
}

TEST(CQVXBarcodeResultAPI, NewRecordIsEmpty) {
  CQVXBarcodeResultAPI r;
  // A new record has an m_infoSize of 28 while its type, direction and box are zero.
  EXPECT_EQ(r.m_infoSize, 28u);
  EXPECT_EQ(r.m_type, 0u);
  EXPECT_EQ(r.m_direction, 0u);
  EXPECT_EQ(r.m_left | r.m_top | r.m_right | r.m_bottom, 0);
  EXPECT_TRUE(r.GetValue().IsNull());
  EXPECT_TRUE(r.GetValueAnsi().IsNull());
  EXPECT_TRUE(r.GetTypeName().IsNull());
  EXPECT_TRUE(r.GetTypeNameAnsi().IsNull());
  EXPECT_EQ(r.GetBinaryValue().GetSize(), 0u);
}

TEST(CQVXBarcodeResultAPI, EmptyTextLeavesBothCopiesNull) {
  CQVXBarcodeResultAPI r;
  r.SetValue(u"4006381333931");
  // Setting an empty text after a real one makes both copies null, not empty strings.
  r.SetValue(u"");
  EXPECT_TRUE(r.GetValue().IsNull());
  EXPECT_TRUE(r.GetValueAnsi().IsNull());
  r.SetTypeName(u"EAN13");
  r.SetTypeName(u"");
  EXPECT_TRUE(r.GetTypeName().IsNull());
  EXPECT_TRUE(r.GetTypeNameAnsi().IsNull());
}

TEST(CQVXBarcodeResultAPI, SecondSetValueReplacesTheFirst) {
  CQVXBarcodeResultAPI r;
  r.SetValue(u"first text");
  r.SetValue(u"2nd");
  EXPECT_EQ(Units(r.GetValue()), u"2nd");
  EXPECT_EQ(Bytes(r.GetValueAnsi()), "2nd");
}

TEST(CQVXBarcodeResultAPI, AnsiCopyIsWindows1252WithQuestionMarks) {
  struct Case {
    const char16_t* text;
    std::string ansi;
  };
  // The wide copy always equals the input; the ANSI copy maps U+00E9 to E9 and U+20AC to 80.
  const Case cases[] = {
      {u"ABC-12", "ABC-12"},
      {u"caf\u00E9", "caf\xE9"},
      {u"\u20AC5", "\x80" "5"},
      {u"a\u4E2Db", "a?b"},  // no mapping: "?" in the ANSI copy only
  };
  for (const Case& c : cases) {
    CQVXBarcodeResultAPI r;
    r.SetValue(c.text);
    EXPECT_EQ(Units(r.GetValue()), std::u16string(c.text));
    EXPECT_EQ(Bytes(r.GetValueAnsi()), c.ansi);
    // The type name goes through the same conversion as the value.
    r.SetTypeName(c.text);
    EXPECT_EQ(Units(r.GetTypeName()), std::u16string(c.text));
    EXPECT_EQ(Bytes(r.GetTypeNameAnsi()), c.ansi);
  }
}

TEST(CQVXBarcodeResultAPI, BinaryValueIsReplacedAndMayBeEmpty) {
  CQVXBarcodeResultAPI r;
  r.SetBinaryValue("\x01\x00\x02", 3);
  ASSERT_EQ(r.GetBinaryValue().GetSize(), 3u);
  EXPECT_EQ(std::memcmp(r.GetBinaryValue().GetData(), "\x01\x00\x02", 3), 0);
  r.SetBinaryValue("zz", 2);
  ASSERT_EQ(r.GetBinaryValue().GetSize(), 2u);
  EXPECT_EQ(std::memcmp(r.GetBinaryValue().GetData(), "zz", 2), 0);
  // A count of zero empties the value whatever the pointer holds.
  r.SetBinaryValue("zz", 0);
  EXPECT_EQ(r.GetBinaryValue().GetSize(), 0u);
}

TEST(KVBSymbology, TypeBitsAndNames) {
  struct Case {
    uint32_t bit;
    const char16_t* name;
  };
  const Case named[] = {
      {0x1, u"CODABAR"},       {0x2, u"CODE128"},     {0x8, u"CODE39"},
      {0x10, u"CODE93"},       {0x20, u"CODE11"},     {0x40, u"EAN13"},
      {0x80, u"EAN8"},         {0x200, u"CODE25"},    {0x1000, u"+2"},
      {0x2000, u"+5"},         {0x10000, u"INTELLIMAIL"}, {0x20000, u"DATAMATRIX"},
      {0x40000, u"PDF417"},    {0x80000, u"QRCODE"},  {0x100000, u"MSI"},
      {0x200000, u"UPC-E"},
  };
  for (const Case& c : named) {
    ASSERT_NE(KVBSymbologyName(c.bit), nullptr) << std::hex << c.bit;
    EXPECT_EQ(std::u16string(KVBSymbologyName(c.bit)), c.name);
  }
  // Unnamed single bits, zero and a combination of two named bits all give null, so only single
  // named bits have names.
  for (uint32_t bit : {0x4u, 0x100u, 0x400u, 0x800u, 0x4000u, 0x8000u, 0x400000u, 0x800000u,
                       0x1000000u, 0x80000000u, 0x0u, 0x3u})
    EXPECT_EQ(KVBSymbologyName(bit), nullptr) << std::hex << bit;
}

}  // namespace
