#include "CWPdfDoc.h"

#include <gtest/gtest.h>

#include <GlobalParams.h>

#include <atomic>
#include <climits>
#include <latch>
#include <thread>
#include <vector>

#include "FifoFixture.h"
#include "JpegTestImages.h"
#include "PdfTestFiles.h"

namespace {

using pdftest::PdfWriter;
using pdftest::TempDir;

// A Letter page with a black bar 200 x 20 points at (100, 700) from the
// bottom left.
std::string LetterWithBar(int pages = 1) {
  PdfWriter pdf;
  for (int i = 0; i < pages; ++i) pdf.AddPage(612, 792, "0 g 100 700 200 20 re f\n");
  return pdf.Build();
}

// Mask preset so that "unchanged" can be checked.
void Preset(CW3CRGrayMask& mask) {
  ASSERT_EQ(mask.Create(3, 2), 0);
  mask.Fill(77);
}

void ExpectPreset(const CW3CRGrayMask& mask) {
  EXPECT_EQ(mask.GetWidth(), 3);
  EXPECT_EQ(mask.GetHeight(), 2);
  EXPECT_EQ(mask.GetPixel(2, 1), 77);
}

TEST(CWPdfDoc, PageCount) {
  TempDir dir;
  CWPdfDoc one(dir.Write("one.pdf", LetterWithBar(1)).c_str());
  CWPdfDoc three(dir.Write("three.pdf", LetterWithBar(3)).c_str());
  EXPECT_EQ(one.GetPageCount(), 1);
  EXPECT_EQ(three.GetPageCount(), 3);
}

TEST(CWPdfDoc, UnopenableDocumentsHaveNoPages) {
  TempDir dir;
  const std::u16string missing = dir.Path("missing.pdf");
  const std::u16string notPdf = dir.Write("text.pdf", "this is not a PDF file\n");
  const std::u16string empty = dir.Write("empty.pdf", "");
  for (const char16_t* path : {missing.c_str(), notPdf.c_str(), empty.c_str(), static_cast<const char16_t*>(nullptr)}) {
    CWPdfDoc doc(path);
    EXPECT_EQ(doc.GetPageCount(), 0);
    CWObjArray<CW3CRGrayMask> images;
    EXPECT_EQ(doc.ExtractImages(0, &images), 0);
    CW3CRGrayMask mask;
    Preset(mask);
    EXPECT_EQ(doc.RenderPage(&mask, 0, 300, 300), 0);
    ExpectPreset(mask);
  }
}

TEST(CWPdfDoc, FifoIsRefusedWithoutWaitingForAWriter) {
  FifoFixture fifo("waiting.pdf");
  ASSERT_TRUE(fifo.Made());
  const std::u16string path(fifo.Path().begin(), fifo.Path().end());
  int32_t pages = -1;
  EXPECT_TRUE(fifo.ReturnsWithin(
      std::chrono::seconds(10), [&] { return CWPdfDoc(path.c_str()).GetPageCount(); }, &pages));
  EXPECT_EQ(pages, 0);
}

TEST(CWPdfDoc, PagesOutsideTheDocumentAreRefused) {
  TempDir dir;
  CWPdfDoc doc(dir.Write("two.pdf", LetterWithBar(2)).c_str());
  ASSERT_EQ(doc.GetPageCount(), 2);
  for (int page : {-1, 2, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(page);
    CW3CRGrayMask mask;
    Preset(mask);
    EXPECT_EQ(doc.RenderPage(&mask, page, 300, 300), 0);
    ExpectPreset(mask);
    CWObjArray<CW3CRGrayMask> images;
    EXPECT_EQ(doc.ExtractImages(page, &images), 0);
  }
  EXPECT_EQ(doc.RenderPage(nullptr, 0, 300, 300), 0);
}

TEST(CWPdfDoc, LetterPageAt300DpiShowsTheBarWhereItWasDrawn) {
  TempDir dir;
  CWPdfDoc doc(dir.Write("letter.pdf", LetterWithBar()).c_str());
  CW3CRGrayMask mask;
  ASSERT_EQ(doc.RenderPage(&mask, 0, 300, 300), 1);
  EXPECT_EQ(mask.GetWidth(), 2550);
  EXPECT_EQ(mask.GetHeight(), 3300);
  // The bar covers x 417 .. 1250 and, from the top, y 300 .. 383.
  EXPECT_EQ(mask.GetPixel(800, 340), 0);
  EXPECT_EQ(mask.GetPixel(420, 303), 0);
  EXPECT_EQ(mask.GetPixel(1246, 380), 0);
  // White paper around it and in the corners.
  for (auto [x, y] : {std::pair{800, 290}, {800, 392}, {405, 340}, {1262, 340}, {0, 0}, {2549, 3299},
                      {0, 3299}, {2549, 0}, {1275, 1650}})
    EXPECT_EQ(mask.GetPixel(x, y), 255) << x << "," << y;
}

TEST(CWPdfDoc, ResolutionZeroOrBelowMeans96Dpi) {
  TempDir dir;
  CWPdfDoc doc(dir.Write("letter.pdf", LetterWithBar()).c_str());
  struct Case {
    int dpiX, dpiY, width, height;
  };
  for (const Case c : {Case{0, -5, 816, 1056}, Case{-1, 300, 816, 3300}, Case{150, 0, 1275, 1056}}) {
    CW3CRGrayMask mask;
    ASSERT_EQ(doc.RenderPage(&mask, 0, c.dpiX, c.dpiY), 1);
    EXPECT_EQ(mask.GetWidth(), c.width);
    EXPECT_EQ(mask.GetHeight(), c.height);
  }
}

TEST(CWPdfDoc, TurnedPageSwapsItsSides) {
  PdfWriter pdf;
  pdf.AddPage(612, 792, "0 g 0 0 10 10 re f\n", {}, "/Rotate 90");
  TempDir dir;
  CWPdfDoc doc(dir.Write("turned.pdf", pdf.Build()).c_str());
  CW3CRGrayMask mask;
  ASSERT_EQ(doc.RenderPage(&mask, 0, 72, 72), 1);
  EXPECT_EQ(mask.GetWidth(), 792);
  EXPECT_EQ(mask.GetHeight(), 612);
}

// A page whose rendering would exceed the pixel budget is refused before
// anything is drawn.
TEST(CWPdfDoc, PageBeyondThePixelBudgetIsRefused) {
  TempDir dir;
  CWPdfDoc letter(dir.Write("letter.pdf", LetterWithBar()).c_str());
  // 612 x 792 points pass 2^27 pixels between 1198 and 1199 dpi; INT_MAX dpi
  // would overflow any 32-bit size.
  for (auto [dpiX, dpiY] : {std::pair{1199, 1199}, {2000, 2000}, {INT_MAX, INT_MAX}, {INT_MAX, 1}, {1, INT_MAX}}) {
    CW3CRGrayMask mask;
    Preset(mask);
    EXPECT_EQ(letter.RenderPage(&mask, 0, dpiX, dpiY), 0) << dpiX << " x " << dpiY;
    ExpectPreset(mask);
  }
  // Pages whose box alone is too large: at 72 dpi a point is a pixel.
  struct Case {
    double width, height;
    int dpi;
  };
  for (const Case c : {Case{1539, 87211, 72},       // 2^27 + 1
                       Case{234, 65449, 300},       // 975 x 272704, below the earlier cap of 2^28
                       Case{200000, 200000, 300}}) {
    PdfWriter big;
    big.AddPage(c.width, c.height, "0 g 0 0 10 10 re f\n");
    CWPdfDoc doc(dir.Write("big.pdf", big.Build()).c_str());
    ASSERT_EQ(doc.GetPageCount(), 1);
    CW3CRGrayMask mask;
    Preset(mask);
    EXPECT_EQ(doc.RenderPage(&mask, 0, c.dpi, c.dpi), 0) << c.width << " x " << c.height;
    ExpectPreset(mask);
  }
}

// Dark pixels of mask within [x0, x1) x [y0, y1).
int DarkIn(const CW3CRGrayMask& mask, int x0, int y0, int x1, int y1) {
  int dark = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) dark += mask.GetPixel(x, y) < 128;
  return dark;
}

// A small budget for the tests below: documents that go far beyond it
// still draw within a fraction of a second without one, so that a budget
// that stops nothing fails their assertions instead of drawing for minutes.
constexpr int64_t kTestBudget = 1'000'000;

// Pages whose drawing goes far beyond the drawing budget, each in another
// way, are refused once the budget is spent, and the budget reports the
// step that spent it: forms drawing each other 2^12 times (nested forms
// count; each form's bar about 1,800 operations at 300 dpi), and full-page
// fills (painted pixels count: each about 210,000 operations).
TEST(CWPdfDoc, PageBeyondTheDrawingBudgetIsRefused) {
  PdfWriter fanout;
  fanout.AddPage(612, 792, "/X Do", {{"X", fanout.AddFormFanout(12, "0 g 100 700 200 20 re f")}});
  PdfWriter fills;
  std::string content;
  for (int i = 0; i < 20; ++i) content += "0 0 612 792 re f\n";
  fills.AddPage(612, 792, content);
  TempDir dir;
  const struct {
    PdfWriter* pdf;
    int64_t lastStep;  // the step that spent the budget, at most
  } cases[] = {{&fanout, 5000}, {&fills, 12}};
  for (const auto& c : cases) {
    CWPdfDoc doc(dir.Write("heavy.pdf", c.pdf->Build()).c_str());
    doc.SetDrawingBudget(kTestBudget);
    CW3CRGrayMask mask;
    Preset(mask);
    EXPECT_EQ(doc.RenderPage(&mask, 0, 300, 300), 0);
    ExpectPreset(mask);
    const CWPdfDrawingBudget& budget = doc.GetLastRenderBudget();
    EXPECT_TRUE(budget.IsSpent());
    EXPECT_EQ(budget.GetSpent(), kTestBudget + 1);
    EXPECT_LE(budget.GetSteps(), c.lastStep);
  }
}

// The same drawing within the budget: 2^6 draws of the bar through nested
// forms, and a full-page fill.
TEST(CWPdfDoc, PageWithinTheDrawingBudgetIsRendered) {
  PdfWriter fanout;
  fanout.AddPage(612, 792, "/X Do", {{"X", fanout.AddFormFanout(6, "0 g 100 700 200 20 re f")}});
  PdfWriter fills;
  fills.AddPage(612, 792, "0.9 g 0 0 612 792 re f 0 g 100 700 200 20 re f");
  TempDir dir;
  for (PdfWriter* pdf : {&fanout, &fills}) {
    CWPdfDoc doc(dir.Write("light.pdf", pdf->Build()).c_str());
    doc.SetDrawingBudget(kTestBudget);
    CW3CRGrayMask mask;
    ASSERT_EQ(doc.RenderPage(&mask, 0, 300, 300), 1);
    EXPECT_EQ(DarkIn(mask, 420, 303, 1246, 380), (1246 - 420) * (380 - 303));
    EXPECT_EQ(DarkIn(mask, 0, 1000, 2550, 3300), 0);
    EXPECT_FALSE(doc.GetLastRenderBudget().IsSpent());
    EXPECT_GT(doc.GetLastRenderBudget().GetSpent(), 0);
  }
}

// Shading meshes of every type whose cells go from black to white: the
// interpreter would cut each into as many pieces as it can (4096 for a
// triangle, up to 256 for a patch of a large mesh). Each cell is priced as
// a step before any is drawn: the mesh stops at the cell that spent the
// budget, long before its last, and the page is refused. A few cells are
// drawn, each piece counted once, with their black and white ends.
TEST(CWPdfDoc, ShadingMeshesStopAtTheCellThatSpendsTheBudget) {
  // A triangle costs about 21,600 operations, a patch of a mesh of more
  // than 128 about 2,100 and one of a mesh of 2 about 58,500.
  constexpr int64_t kMeshBudget = 300'000;
  TempDir dir;
  for (const int type : {4, 5, 6, 7}) {
    SCOPED_TRACE(type);
    const int cells = type < 6 ? 100 : 1000;
    CWPdfDoc heavy(dir.Write("mesh.pdf", pdftest::MeshShadingPage(type, cells)).c_str());
    heavy.SetDrawingBudget(kMeshBudget);
    CW3CRGrayMask mask;
    EXPECT_EQ(heavy.RenderPage(&mask, 0, 300, 300), 0);
    EXPECT_TRUE(heavy.GetLastRenderBudget().IsSpent());
    EXPECT_LT(heavy.GetLastRenderBudget().GetSteps(), cells / 2);
    CWObjArray<CW3CRGrayMask> images;
    EXPECT_EQ(heavy.ExtractImages(0, &images), 1);
    EXPECT_FALSE(heavy.GetLastImageBudget().IsSpent());

    CWPdfDoc light(dir.Write("few.pdf", pdftest::MeshShadingPage(type, 2)).c_str());
    light.SetDrawingBudget(kMeshBudget);
    ASSERT_EQ(light.RenderPage(&mask, 0, 300, 300), 1);
    EXPECT_LT(light.GetLastRenderBudget().GetSpent(), kMeshBudget / 2);
    // The cells lie at the bottom left of the page.
    const int top = mask.GetHeight() - 200;
    EXPECT_GT(DarkIn(mask, 0, top, 200, mask.GetHeight()), 100);
    int light_pixels = 0;
    for (int y = top; y < mask.GetHeight(); ++y)
      for (int x = 0; x < 200; ++x) light_pixels += mask.GetPixel(x, y) >= 192 && mask.GetPixel(x, y) < 255;
    EXPECT_GT(light_pixels, 100);
  }
}

// Operators whose work one operator multiplies, on a page of 200 x 200
// points (833 x 833 pixels at 300 dpi), each repeated or grown beyond the
// budget: the page is refused, and the budget stops long before the last
// step; the same operators once or a few times are drawn within it.
TEST(CWPdfDoc, OperatorsThatMultiplyTheirDrawingSpendTheBudget) {
  const auto repeat = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  // A function shading whose PostScript program runs for every pixel.
  const auto functionShading = [&](int programOperators) {
    PdfWriter pdf;
    const int function = pdf.AddStream("/FunctionType 4 /Domain [0 200 0 200] /Range [0 1]",
                                       "{ " + repeat("dup pop ", programOperators) + "add 400 div }");
    const int shading = pdf.Add("<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 200 0 200] /Function " +
                                PdfWriter::Ref(function) + " >>");
    pdf.AddPage(200, 200, "/S sh", {}, "", "/Shading << /S " + PdfWriter::Ref(shading) + " >>");
    return pdf.Build();
  };
  // Characters stroked (render mode 1) with a line width of 100 points.
  const auto strokedText = [&](int characters) {
    PdfWriter pdf;
    pdf.AddPage(200, 200, "BT /F1 1 Tf 1 Tr 100 w 100 100 Td (" + std::string(size_t(characters), 'H') + ") Tj ET");
    return pdf.Build();
  };
  // Characters of 50 points added to the clip path (render mode 7).
  const auto clipText = [&](int characters) {
    PdfWriter pdf;
    pdf.AddPage(200, 200,
                "BT /F1 50 Tf 7 Tr 0 100 Td (" + std::string(size_t(characters), 'H') + ") Tj ET 0 0 200 200 re f");
    return pdf.Build();
  };
  // Soft masks of a group of one point: each makes a mask of the page.
  const auto softMasks = [&](int masks) {
    PdfWriter pdf;
    const int group = pdf.AddStream(
        "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency /CS /DeviceGray >>",
        "1 g 0 0 1 1 re f");
    const int state = pdf.Add("<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G " +
                              PdfWriter::Ref(group) + " >> >>");
    pdf.AddPage(200, 200, "0 0 1 1 re W n " + repeat("/G gs 0 0 1 1 re f\n", masks), {}, "",
                "/ExtGState << /G " + PdfWriter::Ref(state) + " >>");
    return pdf.Build();
  };
  const struct {
    const char* name;
    std::string heavy, light;
    int64_t lastStep;  // the step that spent the budget, at most
  } cases[] = {
      {"function shading", functionShading(500), functionShading(1), 20},
      {"stroked text", strokedText(300), strokedText(3), 300},
      {"clip text", clipText(2000), clipText(5), 1000},
      {"soft masks", softMasks(5000), softMasks(3), 6000},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CWPdfDoc heavy(dir.Write("heavy.pdf", c.heavy).c_str());
    heavy.SetDrawingBudget(kTestBudget);
    CW3CRGrayMask mask;
    EXPECT_EQ(heavy.RenderPage(&mask, 0, 300, 300), 0);
    EXPECT_TRUE(heavy.GetLastRenderBudget().IsSpent());
    EXPECT_LE(heavy.GetLastRenderBudget().GetSteps(), c.lastStep);
    CWPdfDoc light(dir.Write("light.pdf", c.light).c_str());
    light.SetDrawingBudget(kTestBudget);
    EXPECT_EQ(light.RenderPage(&mask, 0, 300, 300), 1);
    EXPECT_FALSE(light.GetLastRenderBudget().IsSpent());
  }
}

// Images beyond the pixel budget are left out of the rendered page as they
// are left out of the collected images, also an image mask that a pattern
// paints through; the rest of the page is drawn. Drawn, their missing
// samples would blacken the page.
TEST(CWPdfDoc, ImagesBeyondThePixelBudgetAreLeftOutOfThePage) {
  PdfWriter pdf;
  const std::string zeros = pdftest::Deflate(std::string(16, '\0'));
  const int image = pdf.AddImage(
      "/Width 20000 /Height 20000 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode", zeros);
  const int mask = pdf.AddImage("/Width 30000 /Height 30000 /ImageMask true /Filter /FlateDecode", zeros);
  const int cell = pdf.AddStream(
      "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
      "/Resources << >>",
      "0 g 0 0 10 10 re f");
  pdf.AddPage(612, 792,
              "0 g 300 380 12 32 re f\n"
              "q 612 0 0 396 0 396 cm /I Do Q\n"
              "q /Pattern cs /P scn 612 0 0 396 0 0 cm /M Do Q\n",
              {{"I", image}, {"M", mask}}, "", "/Pattern << /P " + PdfWriter::Ref(cell) + " >>");
  TempDir dir;
  CWPdfDoc doc(dir.Write("huge-images.pdf", pdf.Build()).c_str());
  CW3CRGrayMask page;
  ASSERT_EQ(doc.RenderPage(&page, 0, 72, 72), 1);
  EXPECT_EQ(DarkIn(page, 0, 0, 612, 370), 0);    // the image
  EXPECT_EQ(DarkIn(page, 0, 420, 612, 792), 0);  // the mask
  EXPECT_EQ(DarkIn(page, 300, 380, 312, 412), 12 * 32);
}

// Black progressive JPEG images of 190 and of 316 scans, and the 190-scan
// one with a comment full of start-of-scan marker bytes: the 316-scan one
// is left out of the page, as the own decoder refuses it; the others are
// drawn.
TEST(CWPdfDoc, JpegImagesOfTooManyScansAreLeftOutOfThePage) {
  const std::string fewScans = pdftest::AsString(jpegtest::FlatProgressiveGrey(0, 2));
  const std::string manyScans = pdftest::AsString(jpegtest::FlatProgressiveGrey(0, 4));
  std::string comment = "\xFF\xFE\x02\x5A";  // 600 bytes of comment follow
  for (int i = 0; i < 300; ++i) comment += "\xFF\xDA";
  const std::string commented = fewScans.substr(0, 2) + comment + fewScans.substr(2);

  PdfWriter pdf;
  const std::string dct = "/Width 24 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode";
  pdf.AddPage(300, 100, "q 100 0 0 100 0 0 cm /A Do Q q 100 0 0 100 100 0 cm /B Do Q q 100 0 0 100 200 0 cm /C Do Q",
              {{"A", pdf.AddImage(dct, fewScans)}, {"B", pdf.AddImage(dct, manyScans)},
               {"C", pdf.AddImage(dct, commented)}});
  TempDir dir;
  CWPdfDoc doc(dir.Write("scans.pdf", pdf.Build()).c_str());
  CW3CRGrayMask page;
  ASSERT_EQ(doc.RenderPage(&page, 0, 72, 72), 1);
  EXPECT_EQ(DarkIn(page, 10, 10, 90, 90), 80 * 80);
  EXPECT_EQ(DarkIn(page, 110, 10, 190, 90), 0);
  EXPECT_EQ(DarkIn(page, 210, 10, 290, 90), 80 * 80);

  // The same as inline images (one behind a hexadecimal filter), and a bar
  // after them: the inline image of 316 scans is left out, and the content
  // behind each image is read on from the end of its JPEG bytes.
  std::string hex;
  for (const unsigned char c : fewScans) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", c);
    hex += digits;
  }
  const auto inlineImage = [](int x, const std::string& filter, const std::string& data) {
    return "q 100 0 0 100 " + std::to_string(x) + " 0 cm BI /W 24 /H 16 /CS /G /BPC 8 /F " + filter +
           " ID " + data + "\nEI Q\n";
  };
  PdfWriter inlined;
  inlined.AddPage(500, 100,
                  inlineImage(0, "/DCT", fewScans) + inlineImage(100, "/DCT", manyScans) +
                      inlineImage(200, "/DCT", commented) + inlineImage(300, "[/AHx /DCT]", hex + ">") +
                      "0 g 410 10 80 80 re f\n");
  CWPdfDoc inlinedDoc(dir.Write("inline.pdf", inlined.Build()).c_str());
  ASSERT_EQ(inlinedDoc.RenderPage(&page, 0, 72, 72), 1);
  EXPECT_EQ(DarkIn(page, 10, 10, 90, 90), 80 * 80);
  EXPECT_EQ(DarkIn(page, 110, 10, 190, 90), 0);
  EXPECT_EQ(DarkIn(page, 210, 10, 290, 90), 80 * 80);
  EXPECT_EQ(DarkIn(page, 310, 10, 390, 90), 80 * 80);
  EXPECT_EQ(DarkIn(page, 410, 10, 490, 90), 80 * 80);
}

// An image, a vector bar and a line of text: the switch leaves out only the
// image.
TEST(CWPdfDoc, RenderNonTextSwitchLeavesOutImages) {
  PdfWriter pdf;
  const int image = pdf.AddImage("/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                 std::string(4, '\0'));
  pdf.AddPage(200, 200,
              "q 80 0 0 80 10 110 cm /Im1 Do Q\n"        // black image, top left
              "0 g 110 110 80 80 re f\n"                 // black bar, top right
              "BT /F1 60 Tf 20 30 Td (HH) Tj ET\n",      // text, bottom
              {{"Im1", image}});
  TempDir dir;
  CWPdfDoc doc(dir.Write("mixed.pdf", pdf.Build()).c_str());

  CW3CRGrayMask all, withoutImages;
  ASSERT_EQ(doc.RenderPage(&all, 0, 72, 72), 1);
  doc.SetRenderNonText(0);
  ASSERT_EQ(doc.RenderPage(&withoutImages, 0, 72, 72), 1);

  EXPECT_EQ(DarkIn(all, 20, 20, 80, 80), 60 * 60);          // image drawn
  EXPECT_EQ(DarkIn(withoutImages, 20, 20, 80, 80), 0);      // image left out
  EXPECT_EQ(DarkIn(withoutImages, 120, 20, 180, 80), 60 * 60);  // vector bar stays
  const int text = DarkIn(all, 0, 110, 200, 200);
  EXPECT_GT(text, 200);                                     // text rendered ...
  EXPECT_EQ(DarkIn(withoutImages, 0, 110, 200, 200), text); // ... in both

  doc.SetRenderNonText(1);
  CW3CRGrayMask again;
  ASSERT_EQ(doc.RenderPage(&again, 0, 72, 72), 1);
  EXPECT_EQ(DarkIn(again, 20, 20, 80, 80), 60 * 60);
}

// The library takes a UTF-8 name: a character above U+00FF must not be cut
// to its low byte (U+0141 would become "A" and open the other file).
TEST(CWPdfDoc, FileNameGoesToTheLibraryAsUtf8) {
  TempDir dir;
  dir.Write("xA.pdf", LetterWithBar(2));
  const std::u16string polish = dir.Write("x\xC5\x81.pdf", LetterWithBar(1));  // "xŁ.pdf"
  const std::u16string cyrillic = dir.Write("\xD0\xB4\xD0\xBE\xD0\xBA-\xE2\x82\xAC.pdf", LetterWithBar(3));
  EXPECT_EQ(CWPdfDoc(polish.c_str()).GetPageCount(), 1);
  EXPECT_EQ(CWPdfDoc(cyrillic.c_str()).GetPageCount(), 3);
  EXPECT_EQ(CWPdfDoc(dir.Path("x\xC4\x81.pdf").c_str()).GetPageCount(), 0);  // "xā.pdf" does not exist
}

TEST(CWPdfDoc, LibraryDiagnosticsAreSilenced) {
  TempDir dir;
  std::string damaged = LetterWithBar();
  damaged.replace(damaged.find("startxref"), 9, "startxreX");
  damaged.replace(damaged.find("/Count 1"), 8, "/Count 9");
  ::testing::internal::CaptureStderr();
  {
    CWPdfDoc doc(dir.Write("damaged.pdf", damaged).c_str());
    CW3CRGrayMask mask;
    for (int page = 0; page < doc.GetPageCount(); ++page) doc.RenderPage(&mask, page, 10, 10);
    CWPdfDoc notPdf(dir.Write("junk.pdf", "%PDF-1.4\ngarbage").c_str());
    notPdf.GetPageCount();
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The first documents of the process are opened on several threads at once:
// the library is set up once, and every thread sees the same parameters.
TEST(CWPdfDoc, DocumentsOpenedOnSeveralThreadsAtOnce) {
  TempDir dir;
  constexpr int kThreads = 8;
  std::vector<std::u16string> paths;
  for (int i = 0; i < kThreads; ++i)
    paths.push_back(dir.Write("doc" + std::to_string(i) + ".pdf", LetterWithBar(1 + i % 3)));

  std::latch start(kThreads);
  std::vector<GlobalParams*> seen(kThreads);
  std::vector<int> pages(kThreads), rendered(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      CWPdfDoc doc(paths[size_t(i)].c_str());
      seen[size_t(i)] = globalParams.get();
      pages[size_t(i)] = doc.GetPageCount();
      CW3CRGrayMask mask;
      rendered[size_t(i)] = doc.RenderPage(&mask, 0, 36, 36) && mask.GetPixel(60, 40) == 0;
    });
  for (std::thread& t : threads) t.join();

  ASSERT_NE(seen[0], nullptr);
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(seen[size_t(i)], seen[0]);
    EXPECT_EQ(pages[size_t(i)], 1 + i % 3);
    EXPECT_TRUE(rendered[size_t(i)]);
  }
  EXPECT_TRUE(globalParams->getErrQuiet());
  CWPdfDoc later(paths[0].c_str());
  EXPECT_EQ(globalParams.get(), seen[0]);  // later documents keep them
}

}  // namespace
