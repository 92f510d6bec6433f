/*
 * Writes image files for the tests, some through libpng, libtiff and giflib and the rest assembled
 * byte by byte into vectors and saved with WriteBytes. Pictures arrive as TestPicture, a row-major
 * array of 0xAARRGGBB words read through At. Each writer splits the words with the
 * Red/Green/Blue/Alpha helpers and packs them in its format's row order. Palette formats share
 * IndexColours, which numbers colours by first use, and the little-endian headers share Put16 and
 * Put32. SavePicture and WriteBlank pick a writer by format, and TempFolder gives the tests a
 * scratch directory that its destructor deletes with its contents.
 */
#include "ImageFileFixtures.h"

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "JpegTestImages.h"

namespace {

// Each helper shifts its channel down and keeps the low 8 bits, so 0x80FF4010 gives red 0xFF,
// green 0x40, blue 0x10 and alpha 0x80.
uint8_t Red(uint32_t argb) { return uint8_t(argb >> 16); }
uint8_t Green(uint32_t argb) { return uint8_t(argb >> 8); }
uint8_t Blue(uint32_t argb) { return uint8_t(argb); }
uint8_t Alpha(uint32_t argb) { return uint8_t(argb >> 24); }

// Little-endian: low byte first, and only the low 16 bits of v are kept.
void Put16(std::vector<uint8_t>& out, int v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

// Two 16-bit halves, low half first, so 0x11223344 is written as 44 33 22 11.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, int(v & 0xFFFF));
  Put16(out, int(v >> 16));
}

// One metafile record: size in words, function, parameters.
void Record(std::vector<uint8_t>& out, int function, std::initializer_list<int> words) {
  // The size in words counts the two-word size field and the function word as well as the
  // parameters, so a record with two parameters is 5 words long.
  Put32(out, uint32_t(3 + words.size()));
  Put16(out, function);
  for (int w : words) Put16(out, w);
}

// PCX run-length coding of one plane line.
void PcxRuns(std::vector<uint8_t>& out, const std::vector<uint8_t>& line) {
  // A run holds at most 63 equal bytes because the count sits in the low six bits of a byte whose
  // top two bits are set; {5,5,5,0xC4} is written as C3 05 C1 C4.
  for (size_t i = 0; i < line.size();) {
    size_t run = 1;
    while (i + run < line.size() && run < 63 && line[i + run] == line[i]) ++run;
    // A single byte below 0xC0 is written as itself, but a byte at 0xC0 or above would be read as
    // a count, so it also gets a count byte of 1.
    if (run > 1 || line[i] >= 0xC0) out.push_back(uint8_t(0xC0 | run));
    out.push_back(line[i]);
    i += run;
  }
}

// The picture's colours (without alpha) in order of first use, and each
// pixel's index among them.
struct Indexed {
  std::vector<uint32_t> colours;
  // Each pixel's position in colours, in the same row-major order as TestPicture::argb.
  std::vector<uint8_t> index;  // rows from the top
};

// New RGB values get the next index as the pixels are walked. The map key drops alpha, so pixels
// that differ only in alpha share an entry. For example, pixels red, blue, red give colours {red,
// blue} and index {0, 1, 0}.
Indexed IndexColours(const TestPicture& p) {
  Indexed out;
  std::map<uint32_t, uint8_t> seen;
  for (uint32_t argb : p.argb) {
    auto [it, added] = seen.emplace(argb & 0xFFFFFF, uint8_t(out.colours.size()));
    if (added) out.colours.push_back(argb & 0xFFFFFF);
    out.index.push_back(it->second);
  }
  return out;
}

// Samples a pixel of the colour type has; 0 for an unknown type.
int SamplesPerPixel(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 0;
  }
}

// libpng's write structures and the file they write to. The caller sets
// the long-jump point itself after Open (it must lie in the writing frame).
struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  FILE* file = nullptr;
  // Each step runs only if the one before it succeeded, and members left null tell the destructor
  // what was created. The result is true only when the file is open and attached through
  // png_init_io.
  bool Open(const std::string& path) {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    info = png ? png_create_info_struct(png) : nullptr;
    file = info ? std::fopen(path.c_str(), "wb") : nullptr;
    if (file) png_init_io(png, file);
    return file != nullptr;
  }
  // Passes the info pointer only when it was created, then closes the file. This runs on a normal
  // return and also after a long jump makes the caller return false.
  ~PngWriter() {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (file) std::fclose(file);
  }
};

bool WritePng(const std::string& path, ImageFormat format, const TestPicture& p, int xDpi,
              int yDpi) {
  PngWriter w;
  // setjmp must run in this frame and after Open, because it needs w.png. A libpng error jumps
  // back here, the function returns false, and w's destructor frees the structures.
  if (!w.Open(path) || setjmp(png_jmpbuf(w.png))) return false;
  const Indexed indexed = IndexColours(p);
  // The defaults are 8-bit RGB at three bytes a pixel, which Png24 keeps; each other format
  // overrides the type, depth and bytes per pixel.
  int type = PNG_COLOR_TYPE_RGB, depth = 8, bytes = 3;
  if (format == ImageFormat::Png32) type = PNG_COLOR_TYPE_RGB_ALPHA, bytes = 4;
  if (format == ImageFormat::PngGrey16) type = PNG_COLOR_TYPE_GRAY, depth = 16, bytes = 2;
  if (format == ImageFormat::PngPalette) type = PNG_COLOR_TYPE_PALETTE, bytes = 1;
  png_set_IHDR(w.png, w.info, png_uint_32(p.width), png_uint_32(p.height), depth, type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The palette is built for every format, but it is set as a PLTE chunk only for PngPalette.
  std::vector<png_color> palette;
  for (uint32_t c : indexed.colours) palette.push_back({Red(c), Green(c), Blue(c)});
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(w.png, w.info, palette.data(), int(palette.size()));
  // pHYs stores pixels per metre, the dpi divided by 0.0254 and rounded: 72 dpi gives 2835 and 96
  // gives 3780. The chunk is written only when xDpi is positive, and yDpi is then used as given.
  if (xDpi > 0)
    png_set_pHYs(w.png, w.info, png_uint_32(std::lround(xDpi / 0.0254)),
                 png_uint_32(std::lround(yDpi / 0.0254)), PNG_RESOLUTION_METER);
  png_write_info(w.png, w.info);
  // One row buffer of width × bytes is reused and written once per row from the top, which matches
  // the non-interlaced header.
  std::vector<uint8_t> row(size_t(p.width) * size_t(bytes));
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const uint32_t c = p.At(x, y);
      uint8_t* out = row.data() + size_t(x) * size_t(bytes);
      if (type == PNG_COLOR_TYPE_PALETTE) {
        out[0] = indexed.index[size_t(y) * size_t(p.width) + size_t(x)];
      } else if (type == PNG_COLOR_TYPE_GRAY) {
        out[0] = out[1] = Blue(c);  // v x 257, big-endian
      } else {
        out[0] = Red(c), out[1] = Green(c), out[2] = Blue(c);
        if (bytes == 4) out[3] = Alpha(c);
      }
    }
    png_write_row(w.png, row.data());
  }
  // No trailing chunks follow the image data, hence the null info.
  png_write_end(w.png, nullptr);
  return true;
}

// 24-bit TGA, rows from the bottom.
std::vector<uint8_t> TgaBytes(const TestPicture& p) {
  // An 18-byte header of zeros in which only the image type, width, height and depth are set. The
  // ID length and colour-map fields stay 0, and descriptor byte 17 stays 0, which gives the
  // bottom-up row order.
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;  // true colour
  // Sizes are stored little-endian in 16 bits, so only the low 16 bits of each are kept.
  out[12] = uint8_t(p.width), out[13] = uint8_t(p.width >> 8);
  out[14] = uint8_t(p.height), out[15] = uint8_t(p.height >> 8);
  out[16] = 24;
  for (int y = p.height - 1; y >= 0; --y)
    for (int x = 0; x < p.width; ++x) {
      const uint32_t c = p.At(x, y);
      // Pixels are stored as blue, green, red.
      out.insert(out.end(), {Blue(c), Green(c), Red(c)});
    }
  return out;
}

}  // namespace

std::vector<uint8_t> IconBytes(const std::vector<TestPicture>& frames) {
  std::vector<uint8_t> out, images;
  // The directory is 6 header bytes and 16 bytes per entry. Entries go into out and image data
  // into images, and the data is appended only after all entries are written. Each entry's offset
  // is therefore 6 + 16 × count plus the image's start in images. With two frames, an image
  // starting at 5000 gets offset 6 + 32 + 5000 = 5038.
  for (int w : {0, 1, int(frames.size())}) Put16(out, w);  // reserved, icon, image count
  for (const TestPicture& p : frames) {
    // Mask rows hold 1 bit a pixel, padded to a multiple of 4 bytes: a width of 20 needs (20 + 31)
    // / 32 × 4 = 4 bytes.
    const size_t maskRow = size_t((p.width + 31) / 32 * 4);
    const size_t start = images.size();
    // A 40-byte bitmap header whose height is doubled, because it covers the colour rows and the
    // mask rows after them.
    Put32(images, 40), Put32(images, uint32_t(p.width)), Put32(images, uint32_t(p.height * 2));
    Put16(images, 1), Put16(images, 32);
    // The compression, image size, both resolutions and both colour counts are all 0.
    for (int i = 0; i < 6; ++i) Put32(images, 0);
    // Colour rows run bottom-up in BGRA. At 32 bits every row is already a multiple of 4 bytes, so
    // no padding is needed.
    for (int y = p.height - 1; y >= 0; --y)
      for (int x = 0; x < p.width; ++x) {
        const uint32_t c = p.At(x, y);
        images.insert(images.end(), {Blue(c), Green(c), Red(c), Alpha(c)});
      }
    // The mask marks the transparent pixels too, as icon writers do.
    for (int y = p.height - 1; y >= 0; --y) {
      std::vector<uint8_t> row(maskRow, 0);
      for (int x = 0; x < p.width; ++x)
        if (Alpha(p.At(x, y)) == 0) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
      images.insert(images.end(), row.begin(), row.end());
    }
    // Width and height take one byte each, so a side of 256 truncates to 0, the directory's value
    // for 256. A colour count of 0 and a reserved 0 follow.
    out.push_back(uint8_t(p.width)), out.push_back(uint8_t(p.height));
    out.push_back(0), out.push_back(0);
    Put16(out, 1), Put16(out, 32);
    // The byte size of this image: its header, colour rows and mask rows.
    Put32(out, uint32_t(images.size() - start));
    Put32(out, uint32_t(6 + 16 * frames.size() + start));
  }
  out.insert(out.end(), images.begin(), images.end());
  return out;
}

namespace {

// WBMP's numbers: 7 bits a byte, high groups first, the last byte's top bit
// clear.
void PutMultiByte(std::vector<uint8_t>& out, uint32_t v) {
  // Starts at the highest 7-bit group a 32-bit value can have and skips empty groups. 300 is
  // written as 0x82 then 0x2C, and 0 as a single 0.
  int shift = 28;
  while (shift > 0 && (v >> shift) == 0) shift -= 7;
  for (; shift > 0; shift -= 7) out.push_back(uint8_t(0x80 | ((v >> shift) & 0x7F)));
  out.push_back(uint8_t(v & 0x7F));
}

// WBMP type 0: 1 bit per pixel, 1 for white, rows from the top.
std::vector<uint8_t> WbmpBytes(const TestPicture& p) {
  // The type 0 byte and a fixed header byte of 0, then the width and height.
  std::vector<uint8_t> out = {0, 0};
  PutMultiByte(out, uint32_t(p.width));
  PutMultiByte(out, uint32_t(p.height));
  for (int y = 0; y < p.height; ++y) {
    // Each row is padded to whole bytes. Only the blue channel decides, and a pixel is white when
    // blue is 128 or more.
    std::vector<uint8_t> row(size_t((p.width + 7) / 8), 0);
    for (int x = 0; x < p.width; ++x)
      if (Blue(p.At(x, y)) >= 128) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// The encoder gets the picture as packed RGB bytes, row-major from the top, with alpha dropped, at
// quality 100 and with lumaH and lumaV both 1.
std::vector<uint8_t> JpegBytes(const TestPicture& p) {
  jpegtest::EncodeOptions options;
  options.width = p.width;
  options.height = p.height;
  options.lumaH = options.lumaV = 1;
  options.quality = 100;
  std::vector<uint8_t> rgb;
  for (uint32_t c : p.argb) rgb.insert(rgb.end(), {Red(c), Green(c), Blue(c)});
  return jpegtest::Encode(options, rgb);
}

// BMP pixel rows: indices packed from the high bits, or the colour bits.
void PutBmpPixel(std::vector<uint8_t>& row, int x, int bits, uint32_t value) {
  // Below 8 bits, pixel x goes into byte x / perByte, with the first pixel in the highest bits. At
  // 4 bits pixel 3 lands in the low nibble of byte 1, and at 1 bit pixel 0 is shifted by 7. Bits
  // are OR'ed in, so the row must start at zero.
  if (bits < 8) {
    const int perByte = 8 / bits;
    row[size_t(x / perByte)] |= uint8_t(value << (8 - bits * (1 + x % perByte)));
  } else {
    // From 8 bits up, bits / 8 bytes are written lowest first. A 0xFFRRGGBB word at 24 bits
    // therefore gives B, G, R, and at 32 bits a fourth byte of 0xFF.
    for (int b = 0; b < bits / 8; ++b) row[size_t(x * bits / 8 + b)] = uint8_t(value >> (8 * b));
  }
}

// Run-length coding of one row of indices (8 bits, or 4 bits two to a
// byte): runs of one index as counted pairs, stretches of at least three
// different indices in absolute mode, then the end of the line.
void RunLengthRow(std::vector<uint8_t>& out, const std::vector<uint8_t>& row, int bits) {
  size_t x = 0;
  while (x < row.size()) {
    // run counts equal indices from x. single counts indices that differ from the next one, so a
    // stretch ends just before a repeated pair. Both are capped at 255 so they fit a count byte.
    size_t run = 1;
    while (x + run < row.size() && run < 255 && row[x + run] == row[x]) ++run;
    size_t single = 0;
    while (x + single < row.size() && single < 255 &&
           (x + single + 1 >= row.size() || row[x + single + 1] != row[x + single]))
      ++single;
    // Absolute mode needs at least three pixels, because after a zero byte the counts 0, 1 and 2
    // are the end-of-line, end-of-bitmap and delta escapes. Shorter stretches go out as runs of
    // one. For the row {1,2,3,4,4} at 8 bits this gives 00 03 01 02 03 00, then 02 04, then 00 00.
    if (run == 1 && single >= 3) {
      out.push_back(0), out.push_back(uint8_t(single));
      const size_t start = out.size();
      for (size_t i = 0; i < single; ++i) {
        if (bits == 8) out.push_back(row[x + i]);
        else if (i % 2 == 0) out.push_back(uint8_t(row[x + i] << 4));
        else out.back() |= row[x + i];
      }
      // The padding to an even byte count is based on bytes written, so three 4-bit pixels take
      // two bytes and need no pad.
      if ((out.size() - start) % 2) out.push_back(0);
      x += single;
    } else {
      out.push_back(uint8_t(run));
      // At 4 bits both nibbles hold the index, so the whole run reads back as that index.
      out.push_back(bits == 8 ? row[x] : uint8_t(row[x] << 4 | row[x]));
      x += run;
    }
  }
  out.push_back(0), out.push_back(0);
}

}  // namespace

TempFolder::TempFolder() {
  // Uses TMPDIR when it is set and not empty, otherwise /tmp. mkdtemp replaces the X's in place
  // and creates the folder. If it fails, m_path stays empty, File gives paths at the root, and the
  // destructor removes nothing.
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kelvro-images-XXXXXX";
  if (mkdtemp(pattern.data())) m_path = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code overload reports failure instead of throwing, so a failed removal cannot throw
  // out of the destructor.
  if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
}

// Calls colour once per pixel, x fastest, rows from the top, which matches the row-major layout At
// reads.
TestPicture TestPicture::Make(int width, int height,
                              const std::function<uint32_t(int, int)>& colour) {
  TestPicture p;
  p.width = width;
  p.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.argb.push_back(colour(x, y));
  return p;
}

// Returns the stream's state after the write, which is false if the file could not be opened or
// the write failed.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

bool SavePicture(const std::string& path, ImageFormat format, const TestPicture& picture,
                 int xDpi, int yDpi) {
  // Only the PNG writers receive the resolution. Bmp uses a default BmpLayout: 40-byte header, 24
  // bits, plain coding, bottom-up.
  switch (format) {
    case ImageFormat::Png24:
    case ImageFormat::Png32:
    case ImageFormat::PngPalette:
    case ImageFormat::PngGrey16: return WritePng(path, format, picture, xDpi, yDpi);
    case ImageFormat::Bmp: return WriteBytes(path, BmpBytes(picture, {}));
    case ImageFormat::Gif: return WriteGif(path, {picture});
    case ImageFormat::Tga: return WriteBytes(path, TgaBytes(picture));
    case ImageFormat::Ico: return WriteBytes(path, IconBytes({picture}));
    case ImageFormat::Wbmp: return WriteBytes(path, WbmpBytes(picture));
    case ImageFormat::Jpeg: return WriteBytes(path, JpegBytes(picture));
  }
  // Reached only for a value outside the enum.
  return false;
}

bool WriteGif(const std::string& path, const std::vector<TestPicture>& frames) {
  if (frames.empty()) return false;
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  int width = 0, height = 0;
  // The logical screen is as large as the largest frame, with 8 bits of colour resolution and no
  // global table. Each frame sits at 0,0 with its own 256-entry table.
  for (const TestPicture& p : frames) width = std::max(width, p.width), height = std::max(height, p.height);
  bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) == GIF_OK;
  for (const TestPicture& p : frames) {
    Indexed indexed = IndexColours(p);
    // The first alpha-0 pixel appends a black transparent entry after the colours from
    // IndexColours, and every alpha-0 pixel is remapped to it. Example: opaque red, a clear pixel
    // of RGB 0, opaque blue give entries red, black, blue, plus entry 3 that the clear pixel
    // takes.
    int transparent = -1;
    for (size_t i = 0; i < p.argb.size(); ++i)
      if (Alpha(p.argb[i]) == 0) {
        if (transparent < 0) transparent = int(indexed.colours.size()), indexed.colours.push_back(0);
        indexed.index[i] = uint8_t(transparent);
      }
    // More than 256 entries, including the transparent one, do not fit an 8-bit frame, so writing
    // stops. The file is still closed below.
    if (indexed.colours.size() > 256) ok = false;
    if (!ok) break;
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (size_t i = 0; map && i < indexed.colours.size(); ++i)
      map->Colors[i] = {Red(indexed.colours[i]), Green(indexed.colours[i]), Blue(indexed.colours[i])};
    if (transparent >= 0) {
      // Graphic control block: flag 1 marks a transparent colour, then a zero delay, then that
      // colour's index.
      const GifByteType control[4] = {1, 0, 0, GifByteType(transparent)};
      ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
    }
    // ok carries through the steps, so after any failure the remaining calls are skipped while the
    // map is still freed.
    ok = ok && map && EGifPutImageDesc(gif, 0, 0, p.width, p.height, false, map) == GIF_OK;
    for (int y = 0; ok && y < p.height; ++y)
      ok = EGifPutLine(gif, indexed.index.data() + size_t(y) * size_t(p.width), p.width) == GIF_OK;
    GifFreeMapObject(map);
  }
  // Closing is attempted even after a failure, and both the close and the earlier steps must
  // succeed.
  return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

namespace {

bool WriteBlankPng(const std::string& path, uint32_t width, uint32_t height) {
  PngWriter w;
  if (!w.Open(path) || setjmp(png_jmpbuf(w.png))) return false;
  // Raises libpng's size limits so any width and height is accepted.
  png_set_user_limits(w.png, 0x7FFFFFFF, 0x7FFFFFFF);
  // A 1-bit grey image whose bits are all zero, which is black. One zero row of (width + 7) / 8
  // bytes, such as 2 bytes for width 10, is written height times.
  png_set_IHDR(w.png, w.info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(w.png, 0, PNG_FILTER_NONE);
  png_write_info(w.png, w.info);
  const std::vector<uint8_t> row((size_t(width) + 7) / 8, 0);
  for (uint32_t y = 0; y < height; ++y) png_write_row(w.png, row.data());
  png_write_end(w.png, nullptr);
  return true;
}

bool WriteBlankTiff(const std::string& path, uint32_t width, uint32_t height) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
  // Each strip holds about 1 MiB of raw data. Width 8 gives 1-byte rows and 1048576 rows a strip,
  // and rows wider than 1 MiB give 0, which is raised to 1.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::max<uint32_t>(1, (1u << 20) / ((width + 7) / 8)));
  const std::vector<uint8_t> row((size_t(width) + 7) / 8, 0);
  bool ok = true;
  for (uint32_t y = 0; ok && y < height; ++y)
    ok = TIFFWriteScanline(tiff, const_cast<uint8_t*>(row.data()), y, 0) == 1;
  TIFFClose(tiff);
  return ok;
}

bool WriteBlankGif(const std::string& path, uint32_t width, uint32_t height) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  // The two-entry map becomes the global table of a 1-bit screen. The image has no local table,
  // and every pixel is index 0.
  ColorMapObject* map = GifMakeMapObject(2, nullptr);
  bool ok = map && EGifPutScreenDesc(gif, int(width), int(height), 1, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, int(width), int(height), false, nullptr) == GIF_OK;
  std::vector<GifPixelType> row(width, 0);
  for (uint32_t y = 0; ok && y < height; ++y) ok = EGifPutLine(gif, row.data(), int(width)) == GIF_OK;
  GifFreeMapObject(map);
  return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

// 8-bit run-length BMP of palette entry 0.
std::vector<uint8_t> BlankBmp(uint32_t width, uint32_t height) {
  // Each row is runs of at most 255 pixels of index 0 followed by an end-of-line pair; width 600
  // gives runs of 255, 255 and 90.
  std::vector<uint8_t> pixels;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t left = width; left > 0;) {
      const uint32_t run = std::min<uint32_t>(left, 255);
      pixels.push_back(uint8_t(run)), pixels.push_back(0);
      left -= run;
    }
    pixels.push_back(0), pixels.push_back(0);
  }
  // The end-of-bitmap pair closes the data.
  pixels.push_back(0), pixels.push_back(1);
  std::vector<uint8_t> out = {'B', 'M'};
  // The file size and pixel offset account for the 14-byte file header, the 40-byte info header
  // and a palette of 256 four-byte entries.
  Put32(out, uint32_t(14 + 40 + 1024 + pixels.size()));
  Put32(out, 0), Put32(out, 14 + 40 + 1024);
  Put32(out, 40), Put32(out, width), Put32(out, height);
  // Planes 1, 8 bits, compression 1 for 8-bit run-length, and the size of the coded data. The four
  // zero words after these are the resolutions and colour counts.
  Put16(out, 1), Put16(out, 8), Put32(out, 1), Put32(out, uint32_t(pixels.size()));
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  // All 1024 palette bytes are zero, so entry 0 is black.
  out.resize(out.size() + 1024, 0);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

// Run-length grey TGA: packets of 128 equal pixels.
std::vector<uint8_t> BlankTga(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out(18, 0);
  // Image type 11 at 8 bits per pixel; the other header fields are set as in TgaBytes.
  out[2] = 11;
  out[12] = uint8_t(width), out[13] = uint8_t(width >> 8);
  out[14] = uint8_t(height), out[15] = uint8_t(height >> 8);
  out[16] = 8;
  // The pixel count is taken in 64 bits so width × height cannot wrap, and packets run across row
  // ends. 300 pixels give packet headers 0xFF, 0xFF and 0xAB (44 pixels), each followed by a pixel
  // value of 0.
  for (uint64_t left = uint64_t(width) * height; left > 0;) {
    const uint64_t run = std::min<uint64_t>(left, 128);
    out.push_back(uint8_t(0x80 | (run - 1))), out.push_back(0);
    left -= run;
  }
  return out;
}

std::vector<uint8_t> BlankWbmp(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out = {0, 0};
  PutMultiByte(out, width);
  PutMultiByte(out, height);
  // Zero bits are black in type 0. The pixel bytes are added in one resize of (width + 7) / 8 ×
  // height zeros.
  out.resize(out.size() + (size_t(width) + 7) / 8 * height, 0);
  return out;
}

}  // namespace

namespace {

// The palette and transparency chunks of WritePngSamples.
struct PngChunks {
  png_color palette[256] = {};
  int entries = 0;
  png_byte alphas[256] = {};
  int transparent = 0;
  png_color_16 colour = {};
  bool indexed = false;

  // At most 256 palette colours and 256 transparency values are taken. For a palette image the
  // values become per-entry alphas. Otherwise one value fills the grey field and three fill red,
  // green and blue of png_color_16, whose first field is the palette index and is left 0.
  explicit PngChunks(const PngSamples& png) {
    entries = int(std::min<size_t>(png.palette.size(), 256));
    transparent = int(std::min<size_t>(png.transparency.size(), 256));
    for (int i = 0; i < entries; ++i)
      palette[i] = {png_byte(png.palette[i] >> 16), png_byte(png.palette[i] >> 8), png_byte(png.palette[i])};
    indexed = png.colourType == PNG_COLOR_TYPE_PALETTE;
    for (int i = 0; indexed && i < transparent; ++i) alphas[i] = png_byte(png.transparency[i]);
    if (!indexed && transparent == 1) colour.gray = png.transparency[0];
    if (!indexed && transparent == 3)
      colour = {0, png.transparency[0], png.transparency[1], png.transparency[2], 0};
  }
};

// The writing part of WritePngSamples, over rows already packed: libpng's
// long jump leaves no object with a destructor behind here.
bool WritePackedPng(const std::string& path, const PngSamples& png, const PngChunks& chunks,
                    std::vector<png_bytep>& rows) {
  PngWriter w;
  // w is declared before setjmp, so after a libpng error this returns false and w's destructor
  // frees the structures and closes the file.
  if (!w.Open(path) || setjmp(png_jmpbuf(w.png))) return false;
  // Pictures of any width or height, past libpng's default limits.
  png_set_user_limits(w.png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_set_IHDR(w.png, w.info, png.width, png.height, png.bitDepth, png.colourType,
               png.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Indices past the palette are written as they are.
  png_set_check_for_invalid_index(w.png, 0);
  // PLTE is written whenever palette entries were given, whatever the colour type.
  if (chunks.entries > 0) png_set_PLTE(w.png, w.info, chunks.palette, chunks.entries);
  // Palette images pass per-entry alphas and their count; other types pass the single transparent
  // colour instead.
  if (chunks.transparent > 0)
    png_set_tRNS(w.png, w.info, chunks.indexed ? chunks.alphas : nullptr,
                 chunks.indexed ? chunks.transparent : 0, chunks.indexed ? nullptr : &chunks.colour);
  png_write_info(w.png, w.info);
  // Takes the full rows and produces the Adam7 passes itself when the header asks for interlacing.
  png_write_image(w.png, rows.data());
  png_write_end(w.png, nullptr);
  return true;
}

}  // namespace

bool WritePngSamples(const std::string& path, const PngSamples& png) {
  const int channels = SamplesPerPixel(png.colourType);
  // An unknown colour type, or a sample count other than width × height × channels, returns false
  // before any file is opened.
  if (channels == 0 || png.samples.size() != size_t(png.width) * png.height * size_t(channels))
    return false;
  // Samples packed into rows: several to a byte from the high bits below 8
  // bits, big-endian pairs of bytes at 16.
  const size_t perRow = size_t(png.width) * size_t(channels);
  // Rounded up to whole bytes: grey at depth 2 and width 9 is 18 bits, so 3 bytes.
  const size_t rowBytes = (perRow * size_t(png.bitDepth) + 7) / 8;
  // Zero-filled because samples below 8 bits are OR'ed in.
  std::vector<png_byte> bytes(rowBytes * png.height, 0);
  std::vector<png_bytep> rows(png.height);
  for (uint32_t y = 0; y < png.height; ++y) {
    png_bytep row = rows[y] = bytes.data() + y * rowBytes;
    for (size_t i = 0; i < perRow; ++i) {
      const unsigned v = png.samples[y * perRow + i];
      if (png.bitDepth == 16) {
        row[2 * i] = png_byte(v >> 8);
        row[2 * i + 1] = png_byte(v);
      } else {
        const size_t bit = i * size_t(png.bitDepth);
        // Sample i starts i × depth bits from the row's top bit. At depth 2, i = 5 lands in byte 1
        // with shift 8 − 2 − 2 = 4. Each value is expected to fit the bit depth.
        row[bit / 8] |= png_byte(v << (8 - png.bitDepth - bit % 8));
      }
    }
  }
  // The PngChunks temporary lives until WritePackedPng returns.
  return WritePackedPng(path, png, PngChunks(png), rows);
}

bool WriteBlank(const std::string& path, BlankFormat format, uint32_t width, uint32_t height) {
  switch (format) {
    case BlankFormat::Png: return WriteBlankPng(path, width, height);
    case BlankFormat::Tiff: return WriteBlankTiff(path, width, height);
    case BlankFormat::Gif: return WriteBlankGif(path, width, height);
    case BlankFormat::Bmp: return WriteBytes(path, BlankBmp(width, height));
    case BlankFormat::Tga: return WriteBytes(path, BlankTga(width, height));
    case BlankFormat::Wbmp: return WriteBytes(path, BlankWbmp(width, height));
  }
  // Reached only for a value outside the enum.
  return false;
}

std::vector<uint8_t> BmpBytes(const TestPicture& p, const BmpLayout& layout) {
  const int bits = layout.bits;
  const bool core = layout.headerSize == 12;
  const bool indexed = bits <= 8;
  // The pixel data is built first because its size goes into the info header. The info header with
  // any masks, the palette and finally the 14-byte file header are built around it.
  const Indexed colours = IndexColours(p);
  std::vector<uint8_t> pixels;
  for (int n = 0; n < p.height; ++n) {
    // n counts rows in file order, so a bottom-up layout writes picture row height − 1 first.
    const int y = layout.topDown ? n : p.height - 1 - n;
    // A plain row is width × bits rounded up to 4 bytes: width 5 at 24 bits is 15 bytes plus 1
    // pad.
    std::vector<uint8_t> row(size_t((p.width * bits + 31) / 32 * 4), 0);
    std::vector<uint8_t> indices;
    for (int x = 0; x < p.width; ++x) {
      const uint32_t c = p.At(x, y);
      uint32_t value = 0;
      if (indexed) {
        value = colours.index[size_t(y) * size_t(p.width) + size_t(x)];
        // The run-length path codes these indices rather than the packed row.
        indices.push_back(uint8_t(value));
      } else if (bits == 16 && layout.coding == BmpLayout::BitFields) {  // 5-6-5
        // Pure red 0xFF0000 gives 31 << 11 = 0xF800, the red mask set below.
        value = uint32_t(Red(c) >> 3) << 11 | uint32_t(Green(c) >> 2) << 5 | uint32_t(Blue(c) >> 3);
      } else if (bits == 16) {  // 5-5-5
        // Five bits per channel with the top bit 0; green 0x00FF00 gives 31 << 5 = 0x03E0.
        value = uint32_t(Red(c) >> 3) << 10 | uint32_t(Green(c) >> 3) << 5 | uint32_t(Blue(c) >> 3);
      } else {
        value = c | 0xFF000000u;  // the fourth byte: alpha, or unused
      }
      PutBmpPixel(row, x, bits, value);
    }
    if (layout.coding == BmpLayout::RunLength) RunLengthRow(pixels, indices, bits);
    else pixels.insert(pixels.end(), row.begin(), row.end());
  }
  if (layout.coding == BmpLayout::RunLength) pixels.push_back(0), pixels.push_back(1);

  std::vector<uint8_t> info;
  Put32(info, uint32_t(layout.headerSize));
  if (core) {
    // The 12-byte core header has 16-bit width and height and no compression field, and its
    // palette entries take 3 bytes.
    Put16(info, p.width), Put16(info, p.height), Put16(info, 1), Put16(info, bits);
  } else {
    Put32(info, uint32_t(p.width));
    // A negative height marks top-down rows.
    Put32(info, uint32_t(layout.topDown ? -p.height : p.height));
    Put16(info, 1), Put16(info, bits);
    // 3 for bit fields, 1 for 8-bit and 2 for 4-bit run-length, and 0 for plain.
    const uint32_t compression = layout.coding == BmpLayout::BitFields ? 3
                                 : layout.coding == BmpLayout::RunLength ? (bits == 8 ? 1 : 2) : 0;
    Put32(info, compression);
    Put32(info, uint32_t(pixels.size()));
    Put32(info, 2835), Put32(info, 2835);  // 72 dpi
    Put32(info, 0), Put32(info, 0);        // every palette entry, all important
  }
  // Channel masks: in the header from 52 bytes on, after a 40-byte one.
  std::vector<uint8_t> masks;
  // The masks are zero unless the coding is BitFields, because larger headers still need the
  // fields present. BitFields gives 5-6-5 masks at 16 bits and 8-bit channels with alpha at 32.
  if (layout.coding == BmpLayout::BitFields || layout.headerSize > 40) {
    const bool fields = layout.coding == BmpLayout::BitFields;
    const uint32_t r = !fields ? 0 : bits == 16 ? 0xF800 : 0xFF0000;
    const uint32_t g = !fields ? 0 : bits == 16 ? 0x07E0 : 0xFF00;
    const uint32_t b = !fields ? 0 : bits == 16 ? 0x001F : 0xFF;
    const uint32_t a = fields && bits == 32 ? 0xFF000000u : 0;
    Put32(masks, r), Put32(masks, g), Put32(masks, b);
    // The 52-byte header holds three masks and the 40-byte one is followed by three; every other
    // size also takes the alpha mask.
    if (layout.headerSize != 40 && layout.headerSize != 52) Put32(masks, a);
  }
  // Past 40 bytes the masks go at offset 40 and the header is zero-padded to its size, so 56 = 40
  // + 16 holds all four exactly.
  if (layout.headerSize > 40) info.insert(info.end(), masks.begin(), masks.end());
  info.resize(size_t(layout.headerSize), 0);
  if (layout.headerSize >= 108) info[56] = 'B', info[57] = 'G', info[58] = 'R', info[59] = 's';  // sRGB
  // With a 40-byte header the masks follow it, before the palette, and the pixel offset below
  // counts them.
  if (layout.headerSize == 40) info.insert(info.end(), masks.begin(), masks.end());
  // The palette always has 2^bits entries, and entries past the picture's colours are black.
  if (indexed)
    for (int i = 0; i < (1 << bits); ++i) {
      const uint32_t c = size_t(i) < colours.colours.size() ? colours.colours[size_t(i)] : 0;
      info.insert(info.end(), {Blue(c), Green(c), Red(c)});
      if (!core) info.push_back(0);
    }

  std::vector<uint8_t> out = {'B', 'M'};
  // The file size and the pixel offset both include the 14-byte file header; the reserved word
  // sits between them.
  Put32(out, uint32_t(14 + info.size() + pixels.size()));
  Put32(out, 0);
  Put32(out, uint32_t(14 + info.size()));
  out.insert(out.end(), info.begin(), info.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

bool WritePcx(const std::string& path, const TestPicture& p) {
  // The width rounded up to even: width 5 gives 6, and the extra byte stays 0.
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
  // The picture's extent is stored as inclusive maxima with the minima left at 0, so a 5-wide
  // picture stores 4.
  put(8, p.width - 1);
  put(10, p.height - 1);
  put(12, 72);
  put(14, 72);
  out[65] = 3;  // planes R, G, B
  put(66, bytesPerLine);
  put(68, 1);
  // Each scan line is three plane lines, red, green and blue, and each is coded on its own, so
  // runs never cross planes.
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
  // Each page's tags are set again, its rows are written from the top into one strip of the whole
  // height, and TIFFWriteDirectory ends the page so the next one starts a new directory. The first
  // failure stops the loop.
  for (size_t n = 0; ok && n < pages.size(); ++n) {
    const TestPicture& p = pages[n];
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    // Pages are numbered from 0, alongside the total.
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(n), uint16_t(pages.size()));
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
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
  // The file is closed even after a failure, and the result reflects whether every step succeeded.
  TIFFClose(tiff);
  return ok;
}

std::vector<uint8_t> PlaceableMetafile(int width, int height,
                                       const std::vector<MetafileRecord>& records) {
  // The 22-byte placeable header comes first. The 9-word plain header follows with its size and
  // largest-record fields at 0, then the window records, the caller's records and the end record.
  // The two fields are patched last, once both values are known.
  std::vector<uint8_t> out;
  // Placeable header: key, handle, frame, units per inch, reserved, checksum.
  Put32(out, 0x9AC6CDD7);
  // Handle 0, then a frame of left 0, top 0, right width and bottom height, then 96 units an inch.
  for (int w : {0, 0, 0, width, height, 96}) Put16(out, w);
  Put32(out, 0);
  uint16_t checksum = 0;
  // XOR of the ten 16-bit words written so far, from the key through the reserved field.
  for (size_t i = 0; i < out.size(); i += 2) checksum ^= uint16_t(out[i] | out[i + 1] << 8);
  Put16(out, checksum);
  // Plain header: disk file, 9 words, version 3, two objects; the size and
  // the largest record are filled in below.
  const size_t header = out.size();
  // Bytes 6–9 of this header take the size in words and bytes 12–15 the largest record, both
  // filled in after the records.
  for (int w : {1, 9, 0x0300, 0, 0, 2, 0, 0, 0}) Put16(out, w);
  Record(out, 0x020B, {0, 0});                       // window origin (y, x)
  Record(out, 0x020C, {height, width});              // window extent (y, x)
  // Starts at 5, the size of each window record.
  size_t largest = 5;
  for (const MetafileRecord& r : records) {
    // The same layout Record writes, taken from the caller's vector.
    Put32(out, uint32_t(3 + r.words.size()));
    Put16(out, r.function);
    for (int w : r.words) Put16(out, w);
    largest = std::max(largest, 3 + r.words.size());
  }
  Record(out, 0x0000, {});                           // end of file
  // Counted in words from the plain header on; with no caller records this is 9 + 5 + 5 + 3 = 22.
  const uint32_t words = uint32_t(out.size() - header) / 2;
  for (int i = 0; i < 4; ++i) out[header + 6 + size_t(i)] = uint8_t(words >> (8 * i));
  for (int i = 0; i < 4; ++i) out[header + 12 + size_t(i)] = uint8_t(largest >> (8 * i));
  return out;
}

std::vector<uint8_t> HalfBlackMetafile(int width, int height) {
  // The brush and the pen are the header's two objects. They take slots 0 and 1 in the order they
  // are created, which the select records name. The null pen leaves the rectangle without an
  // outline, and its right edge at width / 2 rounds down for odd widths.
  return PlaceableMetafile(width, height,
                           {{0x02FC, {0, 0, 0, 0}},                  // solid black brush
                            {0x012D, {0}},                           // select it
                            {0x02FA, {5, 0, 0, 0, 0}},               // null pen
                            {0x012D, {1}},                           // select it
                            {0x041B, {height, width / 2, 0, 0}}});   // rectangle (bottom, right, top, left)
}
