#include "CWPdfImageCollector.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "CWPdfDoc.h"
#include "JpegTestImages.h"
#include "PdfTestFiles.h"

namespace {

using pdftest::PdfWriter;
using pdftest::TempDir;

std::string Draw(const std::string& name, int x, int y) {
  return "q 50 0 0 50 " + std::to_string(x) + " " + std::to_string(y) + " cm /" + name + " Do Q\n";
}

// Extracts page 0 of pdf into a fresh array.
int Extract(const TempDir& dir, const std::string& pdf, CWObjArray<CW3CRGrayMask>& images) {
  CWPdfDoc doc(dir.Write("page.pdf", pdf).c_str());
  return doc.ExtractImages(0, &images);
}

std::vector<BYTE> Pixels(const CW3CRGrayMask& mask) {
  std::vector<BYTE> pixels;
  for (int y = 0; y < mask.GetHeight(); ++y)
    for (int x = 0; x < mask.GetWidth(); ++x) pixels.push_back(mask.GetPixel(x, y));
  return pixels;
}

// 1-bit rows of a 10-pixel-wide picture: 2 bytes each, the last 6 bits
// padding.
const std::string kOneBitRows("\xA5\xC0\x0F\x40\xFF\xFF", 6);
const std::vector<BYTE> kOneBitPixels = {
    255, 0, 255, 0, 0, 255, 0, 255, 255, 255,  // 1010 0101 11
    0, 0, 0, 0, 255, 255, 255, 255, 0, 255,    // 0000 1111 01
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255};

struct EveryKind {
  std::string pdf;
  jpegtest::Bytes jpeg;
  std::string grey;
};

// One page with a Flate grey image, a 1-bit image, an image mask, an inverted
// image mask, an inline image, a JPEG and an RGB image, drawn in that order.
EveryKind PageWithEveryKind() {
  jpegtest::EncodeOptions o;
  o.width = 64;
  o.height = 48;
  const jpegtest::Bytes jpeg = jpegtest::Encode(o);
  std::string grey;
  for (int i = 0; i < 7 * 5; ++i) grey += char(i * 7 + (i == 34 ? 17 : 0));  // last one 255
  std::string rgb;
  for (int i = 0; i < 3 * 4; ++i) rgb += std::string("\xFF\x00\x00", 3);  // red

  PdfWriter pdf;
  const int jpegImage = pdf.AddImage(
      "/Width 64 /Height 48 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
      pdftest::AsString(jpeg));
  const int greyImage = pdf.AddImage(
      "/Width 7 /Height 5 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
      pdftest::Deflate(grey));
  const int oneBit = pdf.AddImage("/Width 10 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 1", kOneBitRows);
  const int mask = pdf.AddImage("/Width 10 /Height 3 /ImageMask true", kOneBitRows);
  const int inverted = pdf.AddImage("/Width 10 /Height 3 /ImageMask true /Decode [1 0]", kOneBitRows);
  const int colour = pdf.AddImage("/Width 3 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8", rgb);
  // Drawing order differs from the order of the objects and resources.
  pdf.AddPage(612, 792,
              Draw("Grey", 10, 10) + Draw("Bits", 70, 10) + Draw("Mask", 130, 10) +
                  Draw("Inverted", 190, 10) + "q 40 0 0 20 250 10 cm BI /W 4 /H 2 /CS /G /BPC 8 ID " +
                  std::string("\x10\x20\x30\x40\x50\x60\x70\x80", 8) + "\nEI Q\n" + Draw("Photo", 10, 200) +
                  Draw("Red", 70, 200),
              {{"Photo", jpegImage}, {"Red", colour}, {"Grey", greyImage}, {"Bits", oneBit},
               {"Mask", mask}, {"Inverted", inverted}});
  return {pdf.Build(), jpeg, grey};
}

TEST(CWPdfImageCollector, EveryKindOfImageInDrawingOrder) {
  const EveryKind page = PageWithEveryKind();
  const std::string& grey = page.grey;
  const jpegtest::Bytes& jpeg = page.jpeg;
  TempDir dir;
  CWObjArray<CW3CRGrayMask> images;
  ASSERT_EQ(Extract(dir, page.pdf, images), 1);
  ASSERT_EQ(images.GetCount(), 7);

  // 8-bit grey behind Flate: the stored values, 255 included.
  const CW3CRGrayMask* g = images.GetAt(0);
  ASSERT_EQ(g->GetWidth(), 7);
  ASSERT_EQ(g->GetHeight(), 5);
  EXPECT_EQ(Pixels(*g), std::vector<BYTE>(grey.begin(), grey.end()));
  EXPECT_EQ(g->GetPixel(6, 4), 255);

  // 1-bit image, image mask and inverted image mask: the same bits, set = 255.
  for (int i : {1, 2, 3}) {
    SCOPED_TRACE(i);
    ASSERT_EQ(images.GetAt(i)->GetWidth(), 10);
    ASSERT_EQ(images.GetAt(i)->GetHeight(), 3);
    EXPECT_EQ(Pixels(*images.GetAt(i)), kOneBitPixels);
  }

  // Inline image: the colour-map route gives its grey values.
  const CW3CRGrayMask* in = images.GetAt(4);
  ASSERT_EQ(in->GetWidth(), 4);
  ASSERT_EQ(in->GetHeight(), 2);
  EXPECT_EQ(Pixels(*in), (std::vector<BYTE>{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80}));

  // JPEG: its own size and exactly its luminance.
  const CW3CRGrayMask* photo = images.GetAt(5);
  ASSERT_EQ(photo->GetWidth(), 64);
  ASSERT_EQ(photo->GetHeight(), 48);
  const jpegtest::Bytes luminance = jpegtest::ReferenceGrey(jpeg);
  EXPECT_EQ(Pixels(*photo), std::vector<BYTE>(luminance.begin(), luminance.end()));

  // RGB through the colour map: pure red is a dark grey, the same everywhere.
  const CW3CRGrayMask* red = images.GetAt(6);
  ASSERT_EQ(red->GetWidth(), 3);
  ASSERT_EQ(red->GetHeight(), 4);
  EXPECT_NEAR(red->GetPixel(0, 0), 76, 2);
  EXPECT_EQ(red->GetPixel(2, 3), red->GetPixel(0, 0));
}

// Without an array every mask is dropped at once (no leak under LSan).
TEST(CWPdfImageCollector, WithoutAnArrayTheMasksAreDropped) {
  TempDir dir;
  CWPdfDoc doc(dir.Write("page.pdf", PageWithEveryKind().pdf).c_str());
  EXPECT_EQ(doc.ExtractImages(0, nullptr), 1);
}

TEST(CWPdfImageCollector, JpegInsideAnotherFilterAndCmykJpeg) {
  jpegtest::EncodeOptions o;
  o.width = 24;
  o.height = 16;
  const jpegtest::Bytes rgb = jpegtest::Encode(o);
  o.input = JCS_CMYK;
  o.lumaH = o.lumaV = 1;
  std::vector<uint8_t> cmykPixels(24 * 16 * 4, 0);  // no ink: white
  const jpegtest::Bytes cmyk = jpegtest::Encode(o, cmykPixels);

  PdfWriter pdf;
  const int flated = pdf.AddImage(
      "/Width 24 /Height 16 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter [/FlateDecode /DCTDecode]",
      pdftest::Deflate(pdftest::AsString(rgb)));
  const int cmykImage = pdf.AddImage(
      "/Width 24 /Height 16 /ColorSpace /DeviceCMYK /BitsPerComponent 8 /Filter /DCTDecode",
      pdftest::AsString(cmyk));
  pdf.AddPage(612, 792, Draw("A", 10, 10) + Draw("B", 100, 10), {{"A", flated}, {"B", cmykImage}});
  TempDir dir;
  CWObjArray<CW3CRGrayMask> images;
  ASSERT_EQ(Extract(dir, pdf.Build(), images), 1);
  ASSERT_EQ(images.GetCount(), 2);
  const jpegtest::Bytes luminance = jpegtest::ReferenceGrey(rgb);
  EXPECT_EQ(Pixels(*images.GetAt(0)), std::vector<BYTE>(luminance.begin(), luminance.end()));
  // The CMYK JPEG is converted by the library's colour machinery: white.
  const CW3CRGrayMask* c = images.GetAt(1);
  ASSERT_EQ(c->GetWidth(), 24);
  ASSERT_EQ(c->GetHeight(), 16);
  EXPECT_NEAR(c->GetPixel(5, 5), 255, 3);
}

TEST(CWPdfImageCollector, PageWithoutImagesLeavesTheArrayAlone) {
  PdfWriter pdf;
  pdf.AddPage(612, 792, "0 g 10 10 100 100 re f BT /F1 12 Tf 200 200 Td (no images) Tj ET\n");
  TempDir dir;
  CWObjArray<CW3CRGrayMask> images;
  auto* kept = new CW3CRGrayMask;
  images.Add(kept);
  ASSERT_EQ(Extract(dir, pdf.Build(), images), 1);
  ASSERT_EQ(images.GetCount(), 1);
  EXPECT_EQ(images.GetAt(0), kept);
}

TEST(CWPdfImageCollector, DamagedOrOversizedImagesAreSkippedTheOthersKept) {
  const std::string good = pdftest::Deflate(std::string(6, '\x40'));
  PdfWriter pdf;
  const int corruptJpeg = pdf.AddImage(
      "/Width 64 /Height 48 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
      "\xFF\xD8\xFF\xDB\x00\x43\x3F garbage that is no JPEG");
  const int emptyJpeg = pdf.AddImage(
      "/Width 64 /Height 48 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode", "");
  const int greyImage = pdf.AddImage(
      "/Width 3 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode", good);
  // Sizes beyond the pixel budget, with next to no data behind them.
  const int hugeGrey = pdf.AddImage(
      "/Width 20000 /Height 20000 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode", good);
  const int hugeBits = pdf.AddImage("/Width 30000 /Height 30000 /ImageMask true", "\xFF");
  const int shortGrey = pdf.AddImage("/Width 4 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x01\x02");
  pdf.AddPage(612, 792,
              Draw("Bad", 10, 10) + Draw("Empty", 70, 10) + Draw("Big", 130, 10) + Draw("Bits", 190, 10) +
                  Draw("Good", 250, 10) + Draw("Short", 310, 10),
              {{"Bad", corruptJpeg}, {"Empty", emptyJpeg}, {"Good", greyImage}, {"Big", hugeGrey},
               {"Bits", hugeBits}, {"Short", shortGrey}});
  TempDir dir;
  CWObjArray<CW3CRGrayMask> images;
  ASSERT_EQ(Extract(dir, pdf.Build(), images), 1);
  ASSERT_EQ(images.GetCount(), 2);
  EXPECT_EQ(Pixels(*images.GetAt(0)), std::vector<BYTE>(6, 0x40));
  // A stream shorter than its image: whatever the library supplies for the
  // missing bytes, the mask has the image's size.
  EXPECT_EQ(images.GetAt(1)->GetWidth(), 4);
  EXPECT_EQ(images.GetAt(1)->GetHeight(), 3);
}

// The pixel budget applies to the size the document states (2^27 pixels
// pass, 2^27 + 1 do not) and to the size in a JPEG stream's own header.
TEST(CWPdfImageCollector, ImagesBeyondThePixelBudgetAreSkipped) {
  jpegtest::EncodeOptions o;
  o.input = JCS_GRAYSCALE;
  const jpegtest::Bytes jpeg = jpegtest::Encode(o);
  jpegtest::Bytes tooLarge = jpeg;  // 3226 x 41605 = 2^27 + 2 in its frame header
  for (size_t i = 0; i + 8 < tooLarge.size(); ++i)
    if (tooLarge[i] == 0xFF && tooLarge[i + 1] == 0xC0) {
      tooLarge[i + 5] = 41605 >> 8;
      tooLarge[i + 6] = 41605 & 0xFF;
      tooLarge[i + 7] = 3226 >> 8;
      tooLarge[i + 8] = 3226 & 0xFF;
      break;
    }
  const std::string dct = " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode";
  PdfWriter pdf;
  const int atBudget = pdf.AddImage("/Width 4096 /Height 32768" + dct, pdftest::AsString(jpeg));
  const int overBudget = pdf.AddImage("/Width 1539 /Height 87211" + dct, pdftest::AsString(jpeg));
  const int maskOver = pdf.AddImage("/Width 87211 /Height 1539 /ImageMask true", "\xFF");
  const int streamOver = pdf.AddImage("/Width 16 /Height 16" + dct, pdftest::AsString(tooLarge));
  pdf.AddPage(612, 792, Draw("A", 10, 10) + Draw("B", 70, 10) + Draw("C", 130, 10) + Draw("D", 190, 10),
              {{"A", atBudget}, {"B", overBudget}, {"C", maskOver}, {"D", streamOver}});
  TempDir dir;
  CWObjArray<CW3CRGrayMask> images;
  ASSERT_EQ(Extract(dir, pdf.Build(), images), 1);
  // The JPEG decodes in its own size, whatever the document says.
  ASSERT_EQ(images.GetCount(), 1);
  EXPECT_EQ(images.GetAt(0)->GetWidth(), 16);
  EXPECT_EQ(Pixels(*images.GetAt(0)), jpegtest::ReferenceGrey(jpeg));
}

// A JPEG of many stored bytes is read whole and decodes as libjpeg decodes it.
TEST(CWPdfImageCollector, LargeJpegDecodesWhole) {
  std::mt19937 random(7);
  jpegtest::EncodeOptions o;
  o.width = 1024;
  o.height = 768;
  o.input = JCS_GRAYSCALE;
  o.quality = 100;
  jpegtest::Bytes noise(size_t(o.width) * o.height);
  for (uint8_t& b : noise) b = uint8_t(random());
  const jpegtest::Bytes jpeg = jpegtest::Encode(o, noise);
  ASSERT_GT(jpeg.size(), size_t(512) * 1024);
  PdfWriter pdf;
  const int image = pdf.AddImage(
      "/Width 1024 /Height 768 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
      pdftest::AsString(jpeg));
  pdf.AddPage(612, 792, Draw("N", 10, 10), {{"N", image}});
  TempDir dir;
  CWObjArray<CW3CRGrayMask> images;
  ASSERT_EQ(Extract(dir, pdf.Build(), images), 1);
  ASSERT_EQ(images.GetCount(), 1);
  EXPECT_EQ(Pixels(*images.GetAt(0)), jpegtest::ReferenceGrey(jpeg));
}

TEST(CWPdfImageCollector, ImageMaskWithMoreBytesThanItNeedsIsCut) {
  PdfWriter pdf;
  const int mask = pdf.AddImage("/Width 10 /Height 3 /ImageMask true", kOneBitRows + std::string(40, '\0'));
  pdf.AddPage(612, 792, Draw("M", 10, 10), {{"M", mask}});
  TempDir dir;
  CWObjArray<CW3CRGrayMask> images;
  ASSERT_EQ(Extract(dir, pdf.Build(), images), 1);
  ASSERT_EQ(images.GetCount(), 1);
  EXPECT_EQ(Pixels(*images.GetAt(0)), kOneBitPixels);
}

// Random damage to a document full of images: extraction and rendering give
// whatever they can, never a crash or a stray access (run under ASan).
TEST(CWPdfImageCollector, DamagedDocumentsAreHandledCleanly) {
  const std::string original = PageWithEveryKind().pdf;
  std::mt19937 random(2024);
  TempDir dir;
  for (int trial = 0; trial < 60; ++trial) {
    std::string damaged = original;
    const int hits = 1 + int(random() % 6);
    for (int i = 0; i < hits; ++i) damaged[random() % damaged.size()] = char(random());
    if (trial % 4 == 0) damaged.resize(random() % damaged.size());
    CWPdfDoc doc(dir.Write("damaged.pdf", damaged).c_str());
    for (int page = 0; page < doc.GetPageCount(); ++page) {
      CWObjArray<CW3CRGrayMask> images;
      EXPECT_EQ(doc.ExtractImages(page, &images), 1);
      for (int i = 0; i < images.GetCount(); ++i) EXPECT_GT(images.GetAt(i)->GetWidth(), 0);
      CW3CRGrayMask mask;
      if (doc.RenderPage(&mask, page, 20, 20)) {
        EXPECT_GT(mask.GetWidth(), 0);
      }
    }
  }
}


// An image object drawn several times, directly and through a form, is
// collected once, where it is first drawn; inline images, which are no
// objects, every time they are drawn.
TEST(CWPdfImageCollector, ImageObjectDrawnManyTimesIsCollectedOnce) {
  PdfWriter pdf;
  const int grey = pdf.AddImage("/Width 3 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                "\x10\x20\x30\x40\x50\x60");
  const int other = pdf.AddImage("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x99\x98");
  const int form = pdf.AddForm(Draw("G", 300, 300), {{"G", grey}});
  const std::string inlineImage = "q 20 0 0 20 250 10 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x77\nEI Q\n";
  pdf.AddPage(612, 792,
              Draw("G", 10, 10) + Draw("O", 70, 10) + Draw("G", 130, 10) + "/F Do\n" + inlineImage +
                  inlineImage + Draw("O", 190, 10),
              {{"G", grey}, {"O", other}, {"F", form}});
  TempDir dir;
  CWObjArray<CW3CRGrayMask> images;
  ASSERT_EQ(Extract(dir, pdf.Build(), images), 1);
  ASSERT_EQ(images.GetCount(), 4);
  EXPECT_EQ(Pixels(*images.GetAt(0)), (std::vector<BYTE>{0x10, 0x20, 0x30, 0x40, 0x50, 0x60}));
  EXPECT_EQ(Pixels(*images.GetAt(1)), (std::vector<BYTE>{0x99, 0x98}));
  EXPECT_EQ(Pixels(*images.GetAt(2)), std::vector<BYTE>{0x77});
  EXPECT_EQ(Pixels(*images.GetAt(3)), std::vector<BYTE>{0x77});
}

// Inline JPEG images are collected through the library's decoder; one of
// more scans than the own decoder reads is skipped, and the images drawn
// after it are collected.
TEST(CWPdfImageCollector, InlineJpegOfTooManyScansIsSkippedTheOthersKept) {
  const std::string fewScans = pdftest::AsString(jpegtest::FlatProgressiveGrey(0x80, 2));
  const std::string manyScans = pdftest::AsString(jpegtest::FlatProgressiveGrey(0x80, 4));
  const auto inlineImage = [](const std::string& data) {
    return "q 20 0 0 20 10 10 cm BI /W 24 /H 16 /CS /G /BPC 8 /F /DCT ID " + data + "\nEI Q\n";
  };
  PdfWriter pdf;
  const int after = pdf.AddImage("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x03");
  pdf.AddPage(612, 792, inlineImage(manyScans) + inlineImage(fewScans) + Draw("A", 70, 10), {{"A", after}});
  TempDir dir;
  CWObjArray<CW3CRGrayMask> images;
  ASSERT_EQ(Extract(dir, pdf.Build(), images), 1);
  ASSERT_EQ(images.GetCount(), 2);
  EXPECT_EQ(images.GetAt(0)->GetWidth(), 24);
  EXPECT_EQ(images.GetAt(0)->GetHeight(), 16);
  for (const BYTE pixel : Pixels(*images.GetAt(0))) EXPECT_NEAR(pixel, 0x80, 2);
  EXPECT_EQ(Pixels(*images.GetAt(1)), std::vector<BYTE>{0x03});
}

// Forms drawing each other 2^12 times, far beyond a budget of 100,000
// operations (each draw about 80): the pass stops when its budget is spent,
// keeping the images drawn before, and reports the step that spent it.
TEST(CWPdfImageCollector, PassEndsWhenItsDrawingBudgetIsSpent) {
  PdfWriter pdf;
  const int first = pdf.AddImage("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x01\x02");
  const int last = pdf.AddImage("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x03");
  const int fanout = pdf.AddFormFanout(12, "0 0 1 1 re f");
  pdf.AddPage(612, 792, Draw("A", 10, 10) + "/X Do\n" + Draw("B", 70, 10),
              {{"A", first}, {"X", fanout}, {"B", last}});
  TempDir dir;
  CWPdfDoc doc(dir.Write("page.pdf", pdf.Build()).c_str());
  constexpr int64_t kBudget = 100'000;
  doc.SetDrawingBudget(kBudget);
  CWObjArray<CW3CRGrayMask> images;
  ASSERT_EQ(doc.ExtractImages(0, &images), 1);
  ASSERT_EQ(images.GetCount(), 1);
  EXPECT_EQ(Pixels(*images.GetAt(0)), (std::vector<BYTE>{0x01, 0x02}));
  const CWPdfDrawingBudget& budget = doc.GetLastImageBudget();
  EXPECT_TRUE(budget.IsSpent());
  EXPECT_EQ(budget.GetSpent(), kBudget + 1);
  // Drawn whole, the forms would take about 33,000 steps.
  EXPECT_LE(budget.GetSteps(), 6000);
}

}  // namespace
