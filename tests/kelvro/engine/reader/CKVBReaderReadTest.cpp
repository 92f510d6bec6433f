// The reader's read entries: route choice by extension, the JPEG route and
// its fallback, the buffer entry's depths, orientation and crop, the PDF
// route's page checks, duplicates and render failure, and that a read
// failing before processing keeps the previous results.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CKVBReader.h"
#include "CW3CRGrayMask.h"
#include "CWImage2.h"
#include "CWTracer.h"
#include "FifoFixture.h"
#include "JpegTestImages.h"
#include "KernelFile.h"
#include "PdfTestFiles.h"
#include "TextHelpers.h"

namespace fs = std::filesystem;

namespace {

const std::string kFixture =
    std::string(KELVRO_TEST_DATA) + "/engine/reader/data/reads/ean13-5901234123457.png";
const std::u16string kDigits = u"5901234123457";

// The fixture's grey pixels, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> grey;

  uint8_t At(int x, int y) const { return grey[size_t(y) * width + x]; }
};

const Picture& Barcode() {
  static const Picture picture = [] {
    CWImage2 image;
    Picture p;
    if (image.Load(Utf8ToUtf16String(kFixture).c_str(), 0) != 0) return p;
    CW3CRGrayMask mask;
    mask.LoadFromWholeImage(&image);
    p.width = mask.GetWidth();
    p.height = mask.GetHeight();
    for (int y = 0; y < p.height; ++y)
      p.grey.insert(p.grey.end(), mask.GetRow(y), mask.GetRow(y) + p.width);
    return p;
  }();
  return picture;
}

// A white canvas with the barcode drawn at (x, y).
Picture Canvas(int width, int height, int x, int y) {
  const Picture& code = Barcode();
  Picture p{width, height, std::vector<uint8_t>(size_t(width) * height, 255)};
  for (int row = 0; row < code.height; ++row)
    for (int col = 0; col < code.width; ++col)
      p.grey[size_t(y + row) * width + x + col] = code.At(col, row);
  return p;
}

std::u16string ValueOf(const CQVXBarcodeResultAPI* r) {
  return r && r->GetValue().Text() ? std::u16string(r->GetValue().Text()) : std::u16string();
}

// True when the reader holds exactly the fixture's symbol.
::testing::AssertionResult ReadTheBarcode(const CKVBReader& reader) {
  if (reader.GetResultCount() != 1)
    return ::testing::AssertionFailure() << reader.GetResultCount() << " results";
  const CQVXBarcodeResultAPI* r = reader.GetResultAt(0);
  if (r->m_type != 0x40 || ValueOf(r) != kDigits)
    return ::testing::AssertionFailure() << "type " << r->m_type << " text "
                                         << Utf16ToUtf8(ValueOf(r));
  return ::testing::AssertionSuccess();
}

int32_t ReadPath(CKVBReader& reader, const std::string& path, int32_t page = 0) {
  return reader.ReadFile(Utf8ToUtf16String(path).c_str(), page);
}

class ReadEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(Barcode().width, 0) << kFixture;
    dir_ = Utf16ToUtf8(tmp_.Path(""));
  }
  // A copy of the fixture at name (folders made as needed).
  std::string CopyFixture(const std::string& name) {
    const fs::path to = dir_ / name;
    fs::create_directories(to.parent_path());
    fs::copy_file(kFixture, to, fs::copy_options::overwrite_existing);
    return to.string();
  }
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
  // Leaves the fixture's result in the reader.
  void ReadFixture(CKVBReader& reader) {
    ASSERT_EQ(ReadPath(reader, kFixture), 0);
    ASSERT_TRUE(ReadTheBarcode(reader));
  }

  pdftest::TempDir tmp_;
  fs::path dir_;
};

TEST_F(ReadEntries, RouteFollowsTheExtensionAfterTheLastDot) {
  // The same PNG bytes under each name: the JPEG route fails on them (-4),
  // the general loader reads them (0) or finds no such page (-3).
  const struct {
    const char* name;
    bool exists;
    int32_t page;
    int32_t status;
  } cases[] = {
      {"code.png", true, 0, 0},
      {"code.JPG", true, 0, -4},
      {"code.jPg", true, 0, -4},
      {"code.jpeg", true, 0, 0},
      {"code.jpg", true, 1, -3},
      {"scans.old/page", true, 0, 0},
      {"page", true, 0, 0},
      {"shots.jpg/page", true, 0, 0},
      {"code.tif", true, 0, 0},
      {"missing.jpg", false, 0, -4},
      {"missing.JPG", false, 0, -4},
      {"missing.jpg", false, 1, 2},
      {"missing.png", false, 0, 2},
      {"missing", false, 0, 2},
      {"missing.pdf", false, 0, -1},
  };
  for (const auto& c : cases) {
    CKVBReader reader;
    const std::string path = c.exists ? CopyFixture(c.name) : PathOf(c.name);
    EXPECT_EQ(ReadPath(reader, path, c.page), c.status) << c.name << " page " << c.page;
    if (c.status == 0) {
      EXPECT_TRUE(ReadTheBarcode(reader)) << c.name;
    }
  }
  CKVBReader reader;
  EXPECT_EQ(reader.ReadFile(nullptr, 0), -1);
}

TEST_F(ReadEntries, JpegRouteReadsLuminanceAndFallsBackForOtherColourSpaces) {
  const Picture& code = Barcode();
  std::vector<uint8_t> rgb, cmyk;
  for (const uint8_t g : code.grey) rgb.insert(rgb.end(), {g, g, g});
  // Inks in Adobe's inverted form (255: none): the bars printed in cyan,
  // magenta and yellow over a tint of black.
  for (const uint8_t g : code.grey) cmyk.insert(cmyk.end(), {g, g, g, uint8_t(128 + g / 2)});
  // Grey and YCbCr files decode to their luminance plane; RGB, CMYK and YCCK
  // files only through the general conversion.
  const struct {
    J_COLOR_SPACE input;
    J_COLOR_SPACE stored;
  } cases[] = {{JCS_GRAYSCALE, JCS_UNKNOWN}, {JCS_RGB, JCS_UNKNOWN}, {JCS_RGB, JCS_RGB},
               {JCS_CMYK, JCS_CMYK},         {JCS_CMYK, JCS_YCCK}};
  // One reader also reads every file in turn, after a larger picture with
  // the symbol elsewhere: the storage it keeps from read to read holds
  // nothing of an earlier read.
  CKVBReader kept;
  {
    const Picture large = Canvas(code.width * 2, code.height * 3, code.width, 2 * code.height);
    jpegtest::EncodeOptions o;
    o.width = large.width;
    o.height = large.height;
    o.input = JCS_GRAYSCALE;
    const jpegtest::Bytes bytes = jpegtest::Encode(o, large.grey);
    std::ofstream(PathOf("large.jpg"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_EQ(ReadPath(kept, PathOf("large.jpg")), 0);
    ASSERT_EQ(kept.GetResultCount(), 1);
    EXPECT_GE(kept.GetResultAt(0)->m_left, code.width - 1);
  }
  for (const auto& c : cases) {
    jpegtest::EncodeOptions o;
    o.width = code.width;
    o.height = code.height;
    o.input = c.input;
    o.stored = c.stored;
    const jpegtest::Bytes bytes =
        jpegtest::Encode(o, c.input == JCS_RGB ? rgb : c.input == JCS_CMYK ? cmyk : code.grey);
    std::ofstream(PathOf("code.jpg"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    CKVBReader reader;
    EXPECT_EQ(ReadPath(reader, PathOf("code.jpg")), 0) << "stored as " << c.stored;
    EXPECT_TRUE(ReadTheBarcode(reader)) << "stored as " << c.stored;
    EXPECT_EQ(ReadPath(kept, PathOf("code.jpg")), 0) << "stored as " << c.stored;
    ASSERT_TRUE(ReadTheBarcode(kept)) << "stored as " << c.stored;
    const CQVXBarcodeResultAPI* fresh = reader.GetResultAt(0);
    const CQVXBarcodeResultAPI* again = kept.GetResultAt(0);
    EXPECT_EQ(std::vector<int>({again->m_left, again->m_top, again->m_right, again->m_bottom}),
              std::vector<int>({fresh->m_left, fresh->m_top, fresh->m_right, fresh->m_bottom}));
  }
}

TEST_F(ReadEntries, ReadFailingBeforeProcessingKeepsThePreviousResults) {
  CopyFixture("code.JPG");
  std::ofstream(PathOf("broken.pdf")) << "%PDF-1.4 not really";
  const Picture& code = Barcode();
  const struct {
    const char* what;
    int32_t status;
    std::function<int32_t(CKVBReader&)> read;
  } cases[] = {
      {"null path", -1, [](CKVBReader& r) { return r.ReadFile(nullptr, 0); }},
      {"missing png", 2, [&](CKVBReader& r) { return ReadPath(r, PathOf("none.png")); }},
      {"png bytes as jpg", -4, [&](CKVBReader& r) { return ReadPath(r, PathOf("code.JPG")); }},
      {"page past the file", -3, [&](CKVBReader& r) { return ReadPath(r, kFixture, 1); }},
      {"negative page", -3, [&](CKVBReader& r) { return ReadPath(r, kFixture, -1); }},
      {"broken pdf", -1, [&](CKVBReader& r) { return ReadPath(r, PathOf("broken.pdf")); }},
      {"1 bit per pixel", -1,
       [&](CKVBReader& r) { return r.ReadBuffer(code.grey.data(), 8, 8, 1, -1); }},
      {"4 bits per pixel", -1,
       [&](CKVBReader& r) { return r.ReadBuffer(code.grey.data(), 8, 8, 4, -1); }},
      {"4 bits per pixel without a pixel", -1,
       [&](CKVBReader& r) { return r.ReadBuffer(code.grey.data(), 0, 8, 4, -1); }},
      {"rows that cannot be counted", -1,
       [&](CKVBReader& r) { return r.ReadBuffer(code.grey.data(), 0, INT32_MIN, 8, -1); }},
      // 2^27 + 1 pixels; the buffer is far smaller, and not a byte is read.
      {"beyond the pixel budget", -1,
       [&](CKVBReader& r) { return r.ReadBuffer(code.grey.data(), 1539, 87211, 8, -1); }},
      {"beyond the pixel budget bottom row first", -1,
       [&](CKVBReader& r) { return r.ReadBuffer(code.grey.data(), 87211, -1539, 24, -1); }},
  };
  for (const auto& c : cases) {
    CKVBReader reader;
    ReadFixture(reader);
    const CQVXBarcodeResultAPI* before = reader.GetResultAt(0);
    EXPECT_EQ(c.read(reader), c.status) << c.what;
    EXPECT_EQ(reader.GetResultAt(0), before) << c.what;
    EXPECT_TRUE(ReadTheBarcode(reader)) << c.what;
  }
}

TEST_F(ReadEntries, BufferWithoutPixelsIsReadAsAnEmptyPicture) {
  // No row or no column at a depth the reader takes: the read processes an
  // empty picture, which clears the earlier results, with every symbology
  // and with the default ones.
  const Picture& code = Barcode();
  const struct {
    int32_t width, height, bits;
  } buffers[] = {{0, 8, 8},  {8, 0, 8},  {0, -8, 8},  {0, 0, 8},  {-8, 0, 8},
                 {0, 8, 16}, {8, 0, 24}, {0, -8, 24}, {0, 0, 32}, {-8, 0, 32}};
  for (const uint32_t types : {0xF0FFFFu, 0xFFFFFFFFu}) {
    for (const auto& b : buffers) {
      const std::string what = std::to_string(b.width) + "x" + std::to_string(b.height) + "x" +
                               std::to_string(b.bits) + " types " + std::to_string(types);
      CKVBReader reader;
      ReadFixture(reader);
      reader.SetInputTypes(types);
      EXPECT_EQ(reader.ReadBuffer(code.grey.data(), b.width, b.height, b.bits, -1), 0) << what;
      EXPECT_EQ(reader.GetResultCount(), 0) << what;
    }
  }
  // With no pass enabled the empty picture is not read either: -1, and the
  // results are cleared all the same.
  CKVBReader reader;
  ReadFixture(reader);
  reader.SetInputTypes(0);
  EXPECT_EQ(reader.ReadBuffer(code.grey.data(), 0, 8, 8, -1), -1);
  EXPECT_EQ(reader.GetResultCount(), 0);
}

// A FIFO named as a file of each route is refused at once, without waiting
// for a writer, and the previous results stay.
TEST_F(ReadEntries, FifoIsRefusedOnEveryRouteWithoutWaiting) {
  const struct {
    const char* name;
    int32_t status;
  } cases[] = {
      {"x.png", kNotRegularFile}, {"x.gif", kNotRegularFile}, {"x.tif", kNotRegularFile},
      {"x.jpg", -4},              {"x.pdf", -1},              {"x.ocr", -1},
  };
  for (const auto& c : cases) {
    FifoFixture fifo(c.name);
    ASSERT_TRUE(fifo.Made()) << c.name;
    CKVBReader reader;
    ReadFixture(reader);
    int32_t status = 0;
    EXPECT_TRUE(fifo.ReturnsWithin(std::chrono::seconds(10),
                                   [&] { return ReadPath(reader, fifo.Path()); }, &status))
        << c.name;
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_TRUE(ReadTheBarcode(reader)) << c.name;
  }
}

TEST_F(ReadEntries, EightBitBufferOrientationFollowsTheSignOfTheHeight) {
  // The barcode in the top part of a tall picture.
  const Picture& code = Barcode();
  const int height = 3 * code.height;
  const Picture p = Canvas(code.width, height, 0, 0);
  std::vector<uint8_t> bottomUp;
  for (int y = height - 1; y >= 0; --y)
    bottomUp.insert(bottomUp.end(), p.grey.begin() + size_t(y) * p.width,
                    p.grey.begin() + size_t(y + 1) * p.width);

  CKVBReader reader;
  ASSERT_EQ(reader.ReadBuffer(p.grey.data(), p.width, height, 8, -1), 0);
  ASSERT_TRUE(ReadTheBarcode(reader));
  const RECT top{reader.GetResultAt(0)->m_left, reader.GetResultAt(0)->m_top,
                 reader.GetResultAt(0)->m_right, reader.GetResultAt(0)->m_bottom};
  EXPECT_LT(top.bottom, code.height + 4);

  // The same picture given bottom row first, with a stride that 8-bit
  // buffers do not use.
  ASSERT_EQ(reader.ReadBuffer(bottomUp.data(), p.width, -height, 8, 12345), 0);
  ASSERT_TRUE(ReadTheBarcode(reader));
  EXPECT_EQ(reader.GetResultAt(0)->m_left, top.left);
  EXPECT_EQ(reader.GetResultAt(0)->m_top, top.top);
  EXPECT_EQ(reader.GetResultAt(0)->m_bottom, top.bottom);

  // Read the other way round, the barcode lies at the bottom.
  ASSERT_EQ(reader.ReadBuffer(bottomUp.data(), p.width, height, 8, -1), 0);
  ASSERT_TRUE(ReadTheBarcode(reader));
  EXPECT_GT(reader.GetResultAt(0)->m_top, 2 * code.height - 4);
}

TEST_F(ReadEntries, BufferDepthsConvertThroughTheImage) {
  const Picture& code = Barcode();
  const size_t n = code.grey.size();
  std::vector<uint8_t> rgb16(2 * n), bgr24(3 * n), bgra32(4 * n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t g = code.grey[i];
    const uint16_t v = uint16_t((g >> 3) | (g >> 3) << 5 | (g >> 3) << 10);
    rgb16[2 * i] = uint8_t(v);
    rgb16[2 * i + 1] = uint8_t(v >> 8);
    bgr24[3 * i] = bgr24[3 * i + 1] = bgr24[3 * i + 2] = g;
    bgra32[4 * i] = bgra32[4 * i + 1] = bgra32[4 * i + 2] = g;
    bgra32[4 * i + 3] = 255;
  }
  const struct {
    int bits;
    const std::vector<uint8_t>& pixels;
  } cases[] = {{8, code.grey}, {16, rgb16}, {24, bgr24}, {32, bgra32}};
  for (const auto& c : cases) {
    for (const int sign : {1, -1}) {
      CKVBReader reader;
      EXPECT_EQ(reader.ReadBuffer(c.pixels.data(), code.width, sign * code.height, c.bits, -1), 0)
          << c.bits << " bits";
      EXPECT_TRUE(ReadTheBarcode(reader)) << c.bits << " bits, height sign " << sign;
    }
  }
}

TEST_F(ReadEntries, ScanRectangleCropsAndResultsAreRelativeToIt) {
  const Picture& code = Barcode();
  const int x = 200, y = 160;
  const Picture p = Canvas(code.width + 400, code.height + 320, x, y);

  CKVBReader whole;
  ASSERT_EQ(whole.ReadBuffer(p.grey.data(), p.width, p.height, 8, -1), 0);
  ASSERT_TRUE(ReadTheBarcode(whole));
  const CQVXBarcodeResultAPI* full = whole.GetResultAt(0);

  CKVBReader cropped;
  const RECT around{x - 40, y - 40, x + code.width + 40, y + code.height + 40};
  cropped.SetScanRectangle(&around);
  ASSERT_EQ(cropped.ReadBuffer(p.grey.data(), p.width, p.height, 8, -1), 0);
  ASSERT_TRUE(ReadTheBarcode(cropped));
  const CQVXBarcodeResultAPI* part = cropped.GetResultAt(0);
  EXPECT_EQ(part->m_left, full->m_left - around.left);
  EXPECT_EQ(part->m_right, full->m_right - around.left);
  EXPECT_EQ(part->m_top, full->m_top - around.top);
  EXPECT_EQ(part->m_bottom, full->m_bottom - around.top);

  // A rectangle beside the symbol sees nothing of it.
  const RECT beside{0, 0, x - 10, p.height};
  cropped.SetScanRectangle(&beside);
  EXPECT_EQ(cropped.ReadBuffer(p.grey.data(), p.width, p.height, 8, -1), 0);
  EXPECT_EQ(cropped.GetResultCount(), 0);
}

TEST_F(ReadEntries, JpegAndGeneralRoutesTraceThePathReadably) {
  const std::string log = PathOf("reader.trace");
  StartTrace(5, Utf8ToUtf16String(log).c_str());
  CKVBReader reader;
  ReadPath(reader, PathOf("gone.jpg"));
  ReadPath(reader, PathOf("gone.png"));
  StopTrace();
  std::stringstream text;
  text << std::ifstream(log).rdbuf();
  EXPECT_NE(text.str().find("711008.1. " + PathOf("gone.jpg") + "\r\n"), std::string::npos);
  EXPECT_NE(text.str().find("711009.1. " + PathOf("gone.png") + "\r\n"), std::string::npos);
  EXPECT_NE(text.str().find("711012. -4\r\n"), std::string::npos);
}

// PDF files with the barcode as an embedded image and as vector bars.
class PdfReads : public ReadEntries {
 protected:
  // Content that draws the fixture's bars as filled rectangles, half a point
  // per pixel, with its top-left corner at (x, top) in points.
  static std::string Bars(double x, double top) {
    const Picture& code = Barcode();
    std::string content = "0 g\n";
    const int row = code.height / 2;
    for (int col = 0; col < code.width;) {
      if (code.At(col, row) >= 128) {
        ++col;
        continue;
      }
      const int start = col;
      while (col < code.width && code.At(col, row) < 128) ++col;
      int bottom = row;
      while (bottom + 1 < code.height && code.At(start, bottom + 1) < 128) ++bottom;
      content += std::to_string(x + start * 0.5) + " " + std::to_string(top - (bottom + 1) * 0.5) +
                 " " + std::to_string((col - start) * 0.5) + " " +
                 std::to_string((bottom + 1) * 0.5) + " re f\n";
    }
    return content;
  }

  // One page of width x height points showing the fixture as an image.
  static std::string ImagePage(double width, double height) { return ImageDrawn(width, height, {{0.5, 20, 20}}); }

  // Where the fixture's image is drawn: its scale in points per pixel and
  // its lower-left corner in points.
  struct Draw {
    double scale, x, y;
  };
  // One page of width x height points drawing the fixture's image object
  // at each place given, then content.
  static std::string ImageDrawn(double width, double height, const std::vector<Draw>& draws,
                                const std::string& content = "",
                                const std::vector<std::pair<std::string, int>>& xobjects = {},
                                pdftest::PdfWriter pdf = {}) {
    const Picture& code = Barcode();
    const int image = pdf.AddImage("/Width " + std::to_string(code.width) + " /Height " +
                                       std::to_string(code.height) +
                                       " /ColorSpace /DeviceGray /BitsPerComponent 8",
                                   std::string(code.grey.begin(), code.grey.end()));
    std::string drawing;
    for (const Draw& d : draws)
      drawing += "q " + std::to_string(code.width * d.scale) + " 0 0 " + std::to_string(code.height * d.scale) +
                 " " + std::to_string(d.x) + " " + std::to_string(d.y) + " cm /Im1 Do Q\n";
    std::vector<std::pair<std::string, int>> names = xobjects;
    names.emplace_back("Im1", image);
    pdf.AddPage(width, height, drawing + content, names);
    return pdf.Build();
  }
};

TEST_F(PdfReads, PageOutsideTheDocumentKeepsThePreviousResults) {
  pdftest::PdfWriter pdf;
  pdf.AddPage(300, 200, Bars(20, 180));
  pdf.AddPage(300, 200, "");
  const std::u16string path = tmp_.Write("two.pdf", pdf.Build());
  for (const int32_t page : {-1, 2, INT32_MIN}) {
    CKVBReader reader;
    ReadFixture(reader);
    EXPECT_EQ(reader.ReadFile(path.c_str(), page), -1) << page;
    EXPECT_TRUE(ReadTheBarcode(reader)) << page;
  }
  CKVBReader reader;
  ReadFixture(reader);
  EXPECT_EQ(reader.ReadFile(path.c_str(), 1), 0);
  EXPECT_EQ(reader.GetResultCount(), 0);
}

TEST_F(PdfReads, RenderedPageShowingTheSymbolTwiceGivesTwoResults) {
  pdftest::PdfWriter pdf;
  pdf.AddPage(300, 400, Bars(20, 380) + Bars(20, 180));
  const std::u16string path = tmp_.Write("twice.pdf", pdf.Build());
  CKVBReader reader;
  ReadFixture(reader);
  ASSERT_EQ(reader.ReadFile(path.c_str(), 0), 0);
  ASSERT_EQ(reader.GetResultCount(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(ValueOf(reader.GetResultAt(i)), kDigits);
  // The second symbol lies below the first, in 300 dpi pixels.
  EXPECT_GT(reader.GetResultAt(1)->m_top, reader.GetResultAt(0)->m_bottom);
}

TEST_F(PdfReads, EmbeddedImageAndRenderedPageGiveOneResult) {
  const std::u16string path = tmp_.Write("image.pdf", ImagePage(300, 200));
  CKVBReader reader;
  ASSERT_EQ(reader.ReadFile(path.c_str(), 0), 0);
  ASSERT_TRUE(ReadTheBarcode(reader));
  // The result that stays is the rendered page's: 300 dpi pixels of a
  // page whose picture is 226 points wide, not the image's 452 pixels.
  EXPECT_GT(reader.GetResultAt(0)->m_right, 800);
}

TEST_F(PdfReads, PageTooLargeToRenderEndsWithMinusTwo) {
  // 14400 points square at 300 dpi would be 60000 x 60000 pixels.
  const std::u16string withImage = tmp_.Write("image.pdf", ImagePage(14400, 14400));
  CKVBReader reader;
  EXPECT_EQ(reader.ReadFile(withImage.c_str(), 0), -2);
  // The embedded image was read before the page failed.
  ASSERT_TRUE(ReadTheBarcode(reader));
  EXPECT_LT(reader.GetResultAt(0)->m_right, Barcode().width);

  pdftest::PdfWriter pdf;
  pdf.AddPage(14400, 14400, "");
  const std::u16string empty = tmp_.Write("empty.pdf", pdf.Build());
  ReadFixture(reader);
  const CQVXBarcodeResultAPI* before = reader.GetResultAt(0);
  EXPECT_EQ(reader.ReadFile(empty.c_str(), 0), -2);
  EXPECT_EQ(reader.GetResultAt(0), before);
}

// A long page between two ordinary ones: 234 x 65449 points at 300 dpi are
// 975 x 272704 pixels, beyond the pixel budget. Only that page is refused.
TEST_F(PdfReads, OnlyThePageBeyondThePixelBudgetIsRefused) {
  pdftest::PdfWriter pdf;
  pdf.AddPage(300, 200, Bars(20, 180));
  pdf.AddPage(234, 65449, Bars(4, 65400));
  pdf.AddPage(300, 200, Bars(20, 180));
  const std::u16string path = tmp_.Write("long.pdf", pdf.Build());
  for (const int32_t page : {0, 1, 2}) {
    CKVBReader reader;
    ReadFixture(reader);
    const CQVXBarcodeResultAPI* before = reader.GetResultAt(0);
    const int32_t status = reader.ReadFile(path.c_str(), page);
    if (page == 1) {
      EXPECT_EQ(status, -2);
      EXPECT_EQ(reader.GetResultAt(0), before);
    } else {
      EXPECT_EQ(status, 0) << page;
      EXPECT_NE(reader.GetResultAt(0), before) << page;
      EXPECT_TRUE(ReadTheBarcode(reader)) << page;
    }
  }
}

// One image object drawn twice is read once as an embedded image. Where the
// rendered page shows both copies readably, the two results are the page's,
// as for a symbol drawn twice in any other way; where the page shows
// neither readably, the image's one result stays.
TEST_F(PdfReads, ImageDrawnTwiceIsReadOnceAndThePageReportsEachCopyItShows) {
  const Picture& code = Barcode();
  const std::u16string large = tmp_.Write("large.pdf", ImageDrawn(300, 400, {{0.5, 20, 20}, {0.5, 20, 220}}));
  CKVBReader reader;
  ASSERT_EQ(reader.ReadFile(large.c_str(), 0), 0);
  ASSERT_EQ(reader.GetResultCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ValueOf(reader.GetResultAt(i)), kDigits);
    EXPECT_GT(reader.GetResultAt(i)->m_right, code.width);  // 300 dpi page pixels
  }

  const std::u16string tiny = tmp_.Write("tiny.pdf", ImageDrawn(300, 400, {{0.05, 20, 20}, {0.05, 20, 220}}));
  ASSERT_EQ(reader.ReadFile(tiny.c_str(), 0), 0);
  ASSERT_TRUE(ReadTheBarcode(reader));
  EXPECT_LE(reader.GetResultAt(0)->m_right, code.width);  // the image's pixels
}

// A page whose drawing goes beyond the drawing budget (forms drawing each
// other 2^30 times after the image) is not rendered: -2, and the embedded
// image's result stays.
TEST_F(PdfReads, PageBeyondTheDrawingBudgetEndsWithMinusTwoAfterItsImages) {
  pdftest::PdfWriter pdf;
  const int fanout = pdf.AddFormFanout(30, "0 g 0 0 1 1 re f");
  const std::u16string path =
      tmp_.Write("fanout.pdf", ImageDrawn(300, 200, {{0.5, 20, 20}}, "/X Do", {{"X", fanout}}, pdf));
  CKVBReader reader;
  EXPECT_EQ(reader.ReadFile(path.c_str(), 0), -2);
  ASSERT_TRUE(ReadTheBarcode(reader));
  EXPECT_LE(reader.GetResultAt(0)->m_right, Barcode().width);
}

}  // namespace
