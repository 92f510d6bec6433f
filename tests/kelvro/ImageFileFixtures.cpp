/*
 * Builds picture files for the image tests from a TestPicture, which holds ARGB pixels stored row
 * by row from the top. PNG, BMP, GIF, TGA, ICO, WBMP and JPEG files go through FreeImage:
 * SavePicture picks a converter (true colour, 8-bit palette, 16-bit grey or 1-bit) and then sets
 * the resolution and saves. PCX files, multi-page TIFF files and a Windows metafile are written by
 * hand or through libtiff. TempFolder makes a scratch directory and removes it with everything in
 * it when destroyed.
 */
#include "ImageFileFixtures.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace {

struct BitmapDeleter {
  void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

// Splits 0xAARRGGBB into bytes, so alpha lands in rgbReserved: 0x80FF0000 gives red 255, green 0,
// blue 0, reserved 128.
RGBQUAD Quad(uint32_t argb) {
  RGBQUAD q;
  q.rgbBlue = BYTE(argb);
  q.rgbGreen = BYTE(argb >> 8);
  q.rgbRed = BYTE(argb >> 16);
  q.rgbReserved = BYTE(argb >> 24);
  return q;
}

// FreeImage's scan line 0 is the bottom row.
unsigned Line(const TestPicture& p, int y) { return unsigned(p.height - 1 - y); }

// When the allocation fails, the loop condition skips every row and the null bitmap is returned,
// which SavePicture treats as failure.
Bitmap TrueColour(const TestPicture& p, int bits) {
  Bitmap b(FreeImage_Allocate(p.width, p.height, bits));
  for (int y = 0; b && y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      RGBQUAD q = Quad(p.At(x, y));
      FreeImage_SetPixelColor(b.get(), unsigned(x), Line(p, y), &q);
    }
  return b;
}

// 8-bit palette of the picture's colours (at most 256).
Bitmap Palette8(const TestPicture& p) {
  Bitmap b(FreeImage_Allocate(p.width, p.height, 8));
  if (!b) return b;
  std::map<uint32_t, BYTE> index;
  RGBQUAD* palette = FreeImage_GetPalette(b.get());
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      // Alpha is dropped, so two pixels that differ only in alpha share one palette entry. Indices
      // follow first appearance: the top-left colour gets 0.
      const uint32_t colour = p.At(x, y) & 0xFFFFFF;
      auto [it, added] = index.emplace(colour, BYTE(index.size()));
      if (added) palette[it->second] = Quad(colour);
      BYTE i = it->second;
      FreeImage_SetPixelIndex(b.get(), unsigned(x), Line(p, y), &i);
    }
  return b;
}

// 16-bit grey: each blue value v becomes v x 257, whose high byte is v.
Bitmap Grey16(const TestPicture& p) {
  Bitmap b(FreeImage_AllocateT(FIT_UINT16, p.width, p.height, 16));
  for (int y = 0; b && y < p.height; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(FreeImage_GetScanLine(b.get(), int(Line(p, y))));
    // Only the blue byte is used: 0x80 gives 128 x 257 = 32896, which is 0x8080.
    for (int x = 0; x < p.width; ++x) row[x] = uint16_t((p.At(x, y) & 0xFF) * 257);
  }
  return b;
}

// 1 bit: index 0 black for dark pixels, 1 white.
Bitmap Bilevel(const TestPicture& p) {
  Bitmap b(FreeImage_Allocate(p.width, p.height, 1));
  if (!b) return b;
  RGBQUAD* palette = FreeImage_GetPalette(b.get());
  palette[0] = Quad(0);
  palette[1] = Quad(0xFFFFFF);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      // The threshold is applied to the blue byte only: 127 gives index 0 and 128 gives index 1.
      BYTE i = (p.At(x, y) & 0xFF) < 128 ? 0 : 1;
      FreeImage_SetPixelIndex(b.get(), unsigned(x), Line(p, y), &i);
    }
  return b;
}

// Little-endian, with the low byte first.
void Put16(std::vector<uint8_t>& out, int v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

// The low word is written first, so 0x12345678 becomes the bytes 78 56 34 12.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, int(v & 0xFFFF));
  Put16(out, int(v >> 16));
}

// One metafile record: size in words, function, parameters.
void Record(std::vector<uint8_t>& out, int function, std::initializer_list<int> words) {
  // The 3 counts the two-word size and the one-word function: {0, 0} gives a 5-word record.
  Put32(out, uint32_t(3 + words.size()));
  Put16(out, function);
  for (int w : words) Put16(out, w);
}

// PCX run-length coding of one plane line.
void PcxRuns(std::vector<uint8_t>& out, const std::vector<uint8_t>& line) {
  // The count sits in the low six bits of a 0xC0 marker byte, which caps a run at 63. A lone byte
  // of 0xC0 or more has to be written as a run of 1, or a reader would take it for a count. For
  // example, 05 05 05 C8 becomes C3 05 C1 C8.
  for (size_t i = 0; i < line.size();) {
    size_t run = 1;
    while (i + run < line.size() && run < 63 && line[i + run] == line[i]) ++run;
    if (run > 1 || line[i] >= 0xC0) out.push_back(uint8_t(0xC0 | run));
    out.push_back(line[i]);
    i += run;
  }
}

}  // namespace

TempFolder::TempFolder() {
  // An unset or empty TMPDIR falls back to /tmp.
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kelvro-images-XXXXXX";
  // mkdtemp fills in the XXXXXX in place. On failure m_path stays empty, and the destructor then
  // deletes nothing.
  if (mkdtemp(pattern.data())) m_path = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
}

TestPicture TestPicture::Make(int width, int height,
                              const std::function<uint32_t(int, int)>& colour) {
  TestPicture p;
  p.width = width;
  p.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.argb.push_back(colour(x, y));
  return p;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // False both when the file cannot be opened and when the write fails.
  return bool(out);
}

bool SavePicture(const std::string& path, ImageFormat format, const TestPicture& picture,
                 int xDpi, int yDpi) {
  Bitmap b;
  FREE_IMAGE_FORMAT fif = FIF_PNG;
  int flags = 0;
  // A format not listed here leaves b null, so the function returns false without writing
  // anything.
  switch (format) {
    case ImageFormat::Png24: b = TrueColour(picture, 24); break;
    case ImageFormat::Png32: b = TrueColour(picture, 32); break;
    case ImageFormat::PngPalette: b = Palette8(picture); break;
    case ImageFormat::PngGrey16: b = Grey16(picture); break;
    case ImageFormat::Bmp: b = TrueColour(picture, 24), fif = FIF_BMP; break;
    case ImageFormat::Gif: b = Palette8(picture), fif = FIF_GIF; break;
    case ImageFormat::Tga: b = TrueColour(picture, 24), fif = FIF_TARGA; break;
    case ImageFormat::Ico: b = TrueColour(picture, 32), fif = FIF_ICO; break;
    case ImageFormat::Wbmp: b = Bilevel(picture), fif = FIF_WBMP; break;
    case ImageFormat::Jpeg:
      b = TrueColour(picture, 24), fif = FIF_JPEG, flags = JPEG_QUALITYSUPERB;
      break;
  }
  if (!b) return false;
  // Converts dots per inch to dots per metre: 300 / 0.0254 = 11811.02, which rounds to 11811. A
  // value of 0 or less keeps FreeImage's default.
  if (xDpi > 0) FreeImage_SetDotsPerMeterX(b.get(), unsigned(std::lround(xDpi / 0.0254)));
  if (yDpi > 0) FreeImage_SetDotsPerMeterY(b.get(), unsigned(std::lround(yDpi / 0.0254)));
  return FreeImage_Save(fif, b.get(), path.c_str(), flags);
}

bool WritePcx(const std::string& path, const TestPicture& p) {
  // Each plane line is rounded up to an even byte count, so width 5 gives 6 with one zero pad
  // byte.
  const int bytesPerLine = (p.width + 1) / 2 * 2;
  std::vector<uint8_t> out(128, 0);
  out[0] = 10;  // manufacturer
  out[1] = 5;   // version
  out[2] = 1;   // run-length coding
  out[3] = 8;   // bits per plane
  auto put = [&out](size_t at, int v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
  };
  // The header stores the last coordinate rather than the size, so width 640 is written as 639.
  // The two 72s that follow are the horizontal and vertical resolution.
  put(8, p.width - 1);
  put(10, p.height - 1);
  put(12, 72);
  put(14, 72);
  out[65] = 3;  // planes R, G, B
  put(66, bytesPerLine);
  put(68, 1);
  for (int y = 0; y < p.height; ++y)
    for (int shift : {16, 8, 0}) {
      std::vector<uint8_t> line(size_t(bytesPerLine), 0);
      for (int x = 0; x < p.width; ++x) line[size_t(x)] = uint8_t(p.At(x, y) >> shift);
      PcxRuns(out, line);
    }
  return WriteBytes(path, out);
}

bool WriteTiff(const std::string& path, const std::vector<TestPicture>& pages, int dpi) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) return false;
  bool ok = true;
  // Each page becomes one directory with a zero-based page number and the total page count. The
  // loop stops at the first scan line or directory that fails to write, and the file is closed in
  // either case.
  for (size_t n = 0; ok && n < pages.size(); ++n) {
    const TestPicture& p = pages[n];
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(n), uint16_t(pages.size()));
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // The whole page goes in one strip of uncompressed RGB triples.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(p.height));
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(dpi));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(dpi));
    std::vector<uint8_t> row(size_t(p.width) * 3);
    for (int y = 0; ok && y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        row[size_t(x) * 3] = uint8_t(p.At(x, y) >> 16);
        row[size_t(x) * 3 + 1] = uint8_t(p.At(x, y) >> 8);
        row[size_t(x) * 3 + 2] = uint8_t(p.At(x, y));
      }
      ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(tiff) == 1;
  }
  TIFFClose(tiff);
  return ok;
}

// Builds a placeable metafile whose drawing fills the left half of a width by height frame with
// black and uses no outline.
std::vector<uint8_t> HalfBlackMetafile(int width, int height) {
  std::vector<uint8_t> out;
  // Placeable header: key, handle, frame, units per inch, reserved, checksum.
  Put32(out, 0x9AC6CDD7);
  for (int w : {0, 0, 0, width, height, 96}) Put16(out, w);
  Put32(out, 0);
  uint16_t checksum = 0;
  // XOR of the ten 16-bit words written so far: the 4-byte key, six words and 4 reserved bytes, 20
  // bytes in all.
  for (size_t i = 0; i < out.size(); i += 2) checksum ^= uint16_t(out[i] | out[i + 1] << 8);
  Put16(out, checksum);
  // Plain header: disk file, 9 words, version 3; size and largest record
  // are filled in below.
  const size_t header = out.size();
  // The largest record is the pen's, at 3 + 5 = 8 words.
  for (int w : {1, 9, 0x0300, 0, 0, 2, 8, 0, 0}) Put16(out, w);
  Record(out, 0x020B, {0, 0});                       // window origin (y, x)
  Record(out, 0x020C, {height, width});              // window extent (y, x)
  Record(out, 0x02FC, {0, 0, 0, 0});                 // solid black brush
  Record(out, 0x012D, {0});                          // select it
  Record(out, 0x02FA, {5, 0, 0, 0, 0});              // null pen
  Record(out, 0x012D, {1});                          // select it
  Record(out, 0x041B, {height, width / 2, 0, 0});    // rectangle (bottom, right, top, left)
  Record(out, 0x0000, {});                           // end of file
  // Counts words from the plain header onward, so the 22-byte placeable header is left out: 9
  // header words plus 5 + 5 + 7 + 4 + 8 + 4 + 7 + 3 record words give 52. The result goes into
  // header bytes 6 to 9.
  const uint32_t words = uint32_t(out.size() - header) / 2;
  for (int i = 0; i < 4; ++i) out[header + 6 + size_t(i)] = uint8_t(words >> (8 * i));
  return out;
}
