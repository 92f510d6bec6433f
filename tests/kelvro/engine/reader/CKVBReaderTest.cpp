/*
 * Checks a new CKVBReader's defaults, that its setters store values without checking them, index
 * access to results with null outside the range, tracing of result requests, and that deleting a
 * reader through its base pointer frees its results and series. TestReader adds results and series
 * directly, without reading an image.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "CKVBReader.h"
#include "CWTracer.h"
#include "TestReader.h"
#include "TextHelpers.h"

namespace fs = std::filesystem;

namespace {

TEST(CKVBReader, NewReaderHasTheDefaultSettings) {
  CKVBReader reader;
  // Every one-dimensional symbology, all four directions, the whole image.
  EXPECT_EQ(reader.GetInputTypes(), 0xF0FFFFu);
  EXPECT_EQ(reader.GetInputDirections(), 15u);
  const RECT& r = reader.GetScanRectangle();
  // The OR is zero only when all four sides are zero.
  EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
  EXPECT_EQ(reader.GetMaxResults(), 0);
  EXPECT_EQ(reader.GetResultCount(), 0);

  const SKVBReaderOptions& o = reader.GetOptions();
  // Each position matches the same position in the actual array, and the failure message gives the
  // index, so a failing option can be found by position.
  const int32_t expected[12] = {1, 4, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
  const int32_t actual[12] = {o.m_verticalFilter,   o.m_rowStep,          o.m_qrHalfSizeFirst,
                              o.m_qrHalfSizeOnly,   o.m_qrEdgeRows,       o.m_slopedScanLines,
                              o.m_pdf417Angle,      o.m_rowThresholdPass, o.m_pdf417Rescans,
                              o.m_qrTwoThresholdPasses, o.m_doubleWidth, o.m_blockThresholdPass};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(actual[i], expected[i]) << "option " << i;
}

TEST(CKVBReader, SettersStoreValuesUnchanged) {
  CKVBReader reader;
  RECT rect;
  rect.left = -5;
  rect.top = 7;
  rect.right = 3;  // right of left is not checked
  rect.bottom = 2;
  EXPECT_EQ(reader.SetScanRectangle(&rect), 0u);
  EXPECT_EQ(reader.GetScanRectangle().left, -5);
  EXPECT_EQ(reader.GetScanRectangle().top, 7);
  EXPECT_EQ(reader.GetScanRectangle().right, 3);
  EXPECT_EQ(reader.GetScanRectangle().bottom, 2);
  // A null rectangle returns 87 and keeps the rectangle set earlier, as the next check shows.
  EXPECT_EQ(reader.SetScanRectangle(nullptr), 87u);
  EXPECT_EQ(reader.GetScanRectangle().left, -5);

  EXPECT_EQ(reader.SetInputTypes(0xFF000004u), 0u);
  EXPECT_EQ(reader.GetInputTypes(), 0xFF000004u);
  // Zero directions are accepted and stored, just like types outside the defaults.
  EXPECT_EQ(reader.SetInputDirections(0u), 0u);
  EXPECT_EQ(reader.GetInputDirections(), 0u);
}

TEST(CKVBReader, ResultAccessByIndex) {
  TestReader reader;
  CQVXBarcodeResultAPI* a = reader.AddResult(0x40, u"a");
  CQVXBarcodeResultAPI* b = reader.AddResult(0x2, u"b");
  EXPECT_EQ(reader.GetResultCount(), 2);
  EXPECT_EQ(reader.GetResultAt(0), a);
  EXPECT_EQ(reader.GetResultAt(1), b);
  // Negative indexes, one past the end and both integer extremes all give null.
  for (int index : {-1, 2, INT32_MIN, INT32_MAX}) EXPECT_EQ(reader.GetResultAt(index), nullptr);
}

TEST(CKVBReader, ResultRequestIsTracedAlsoOutOfRange) {
  // The process id in the name keeps runs in parallel from sharing one log.
  const fs::path log = fs::path(::testing::TempDir()) /
                       ("reader-request-" + std::to_string(::getpid()) + ".trace");
  // Removing any earlier log leaves the file holding only this run's trace.
  fs::remove(log);
  StartTrace(5, Utf8ToUtf16String(log.string()).c_str());
  TestReader reader;
  reader.AddResult();
  // With one result, index 1 is out of range, yet the request is still written to the trace.
  EXPECT_EQ(reader.GetResultAt(reader.GetResultCount()), nullptr);
  StopTrace();

  std::ifstream in(log, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string line = text.str();
  fs::remove(log);
  // Only the text after the last bar is compared, so whatever the trace writes before it is not
  // pinned.
  const size_t bar = line.rfind('|');
  ASSERT_NE(bar, std::string::npos) << line;
  EXPECT_EQ(line.substr(bar + 1), "Request result at position: 1\r\n");
}

TEST(CKVBReader, DeletingTheReaderFreesItsResultsAndSeries) {
  // The live counters are static, so the test compares them with the counts taken before it starts
  // rather than with zero.
  const int results = CountedResult::s_alive;
  const int series = CountedSerie::s_alive;
  auto* reader = new TestReader();
  for (int i = 0; i < 70; ++i) {
    // Each result also holds a one-byte binary value, so its byte buffer has to be freed as well.
    reader->AddResult(0x8, u"*CODE39*")->SetBinaryValue("*", 1);
    reader->AddSerie();
  }
  EXPECT_EQ(CountedResult::s_alive, results + 70);
  EXPECT_EQ(CountedSerie::s_alive, series + 70);
  CKVBReader* base = reader;
  // Deleting through the base pointer checks that the base class's destruction frees the objects
  // the subclass added.
  delete base;
  EXPECT_EQ(CountedResult::s_alive, results);
  EXPECT_EQ(CountedSerie::s_alive, series);
}

}  // namespace
