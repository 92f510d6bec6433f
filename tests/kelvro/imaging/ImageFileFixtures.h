// Image files written at test time: small pictures saved in every format
// the loader reads, into a temporary folder that is removed afterwards. The
// files are written by libpng, libtiff, giflib and libjpeg, or byte by byte
// here, never by the library that reads them back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A folder under the system's temporary directory, removed with its files.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// A picture as colour words 0xAARRGGBB, rows from the top.
struct TestPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;

  static TestPicture Make(int width, int height, const std::function<uint32_t(int, int)>& colour);
  uint32_t At(int x, int y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
};

enum class ImageFormat {
  Png24,       // opaque true colour
  Png32,       // true colour with alpha
  PngPalette,  // 8-bit palette of the picture's colours
  PngGrey16,   // 16-bit grey from the picture's blue channel (value x 257)
  Bmp,         // 24 bits
  Gif,         // 8-bit palette
  Tga,         // 24 bits
  Ico,         // 32 bits with alpha
  Wbmp,        // 1 bit: black where the picture is dark
  Jpeg,        // 24 bits, best quality
};

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Save in the format; a resolution of 0 writes none (PNG only keeps one).
bool SavePicture(const std::string& path, ImageFormat format, const TestPicture& picture,
                 int xDpi = 0, int yDpi = 0);
// 24-bit run-length PCX.
bool WritePcx(const std::string& path, const TestPicture& picture);
// One GIF frame per picture (each of at most 256 colours), each with its own
// palette; pixels with alpha 0 take the frame's transparent entry.
bool WriteGif(const std::string& path, const std::vector<TestPicture>& frames);

// A black picture of any size, written a row at a time so that even one
// over the pixel budget costs little memory: 1-bit PNG and TIFF (PackBits),
// a two-colour GIF, run-length BMP and TGA, and WBMP.
enum class BlankFormat { Png, Tiff, Gif, Bmp, Tga, Wbmp };
bool WriteBlank(const std::string& path, BlankFormat format, uint32_t width, uint32_t height);

// A PNG of any layout, written sample by sample: the header's colour type
// and bit depth, Adam7 interlacing or none, one value per sample (rows from
// the top, each within the bit depth; palette indices may lie past the
// palette), a palette of 0xRRGGBB colours, and a transparency chunk when
// `transparency` is not empty: the alphas of the first palette entries, or
// the transparent grey (one value) or colour (three).
struct PngSamples {
  int colourType = 0;
  int bitDepth = 8;
  bool interlaced = false;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint16_t> samples;
  std::vector<uint32_t> palette;
  std::vector<uint16_t> transparency;
};
bool WritePngSamples(const std::string& path, const PngSamples& png);

// An icon of one 32-bit image with alpha (and its mask) per picture
// (each at most 256 pixels a side).
std::vector<uint8_t> IconBytes(const std::vector<TestPicture>& frames);

// The layouts BMP writers use: the info header's size (12, 40, 52, 56, 108
// or 124 bytes), bits per pixel, the coding and the row order.
struct BmpLayout {
  enum Coding { Plain, RunLength, BitFields };
  int headerSize = 40;
  int bits = 24;
  Coding coding = Plain;
  bool topDown = false;
};
// The picture (at most 2^bits colours below 16 bits; channels of 0 or 255
// at 16 bits) as a BMP file of that layout, alpha 255 where it has alpha.
std::vector<uint8_t> BmpBytes(const TestPicture& picture, const BmpLayout& layout);
// One TIFF page per picture, uncompressed RGB, at the given resolution.
bool WriteTiff(const std::string& path, const std::vector<TestPicture>& pages, int dpi);
// One metafile record: its function and its parameter words.
struct MetafileRecord {
  int function;
  std::vector<int> words;
};
// A placeable metafile of width x height units at 96 units per inch (a unit
// is a pixel), its window over the whole picture, playing the records.
std::vector<uint8_t> PlaceableMetafile(int width, int height,
                                       const std::vector<MetafileRecord>& records);
// A placeable metafile of width x height units at 96 units per inch: a
// black rectangle over the left half, nothing drawn on the right half.
std::vector<uint8_t> HalfBlackMetafile(int width, int height);
