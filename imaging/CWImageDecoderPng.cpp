// PNG files through libpng, decoded into B, G, R, A rows or straight to grey.
#include <png.h>

#include <cstring>
#include <memory>
#include <new>

#include "CWByteSource.h"
#include "CWImageDecoder.h"
#include "CpuClones.h"
#include "PixelBudget.h"

namespace {

void ReadFromSource(png_structp png, png_bytep out, size_t count) {
  auto* source = static_cast<CWByteSource*>(png_get_io_ptr(png));
  if (source->Read(out, count) != count) png_error(png, "truncated");
}

// libpng's default handlers print on stderr; loading prints nothing.
[[noreturn]] void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void Ignore(png_structp, png_const_charp) {}

struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// libpng reports errors by a long jump: the two steps that can fail run in
// functions of their own that hold no object with a destructor.
bool ReadHeader(png_structp png, png_infop info, CWByteSource* source) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, source, ReadFromSource);
  png_read_info(png, info);
  return true;
}

// Every colour type becomes 8-bit B, G, R, A: palettes and low bit depths
// expanded, 16-bit samples cut to their high byte, grey spread to the
// three channels, opaque 255 added where the file has no alpha.
bool SetTransforms(png_structp png, png_infop info, bool hasAlpha) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

// The samples that grey levels come from. Palette pixels and grey pixels
// without a transparent colour stay as the file packs them (1, 2, 4 or 8
// bits, 16-bit grey cut to its high byte): their grey comes from a table of
// levels. Every other colour type comes as the colour route has it before
// grey is spread to three channels and channels are reordered (low bit
// depths expanded, a transparent colour as an alpha channel, 16-bit samples
// cut to their high byte).
bool SetGreyTransforms(png_structp png, png_infop info, bool packed) {
  if (setjmp(png_jmpbuf(png))) return false;
  if (!packed) png_set_expand(png);
  png_set_strip_16(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

// The file's rows, top row first, into the rows `into` gives for the
// frame's rows (the frame keeps the top row last), one row at a time as
// png_read_image reads them (every row once per interlace pass), without its
// table of a pointer per row: a picture one pixel wide would need eight
// bytes of table for each byte of pixels. Each row read in a single pass
// goes through `finish` at once, while it is still in the cache.
template <typename Into, typename Finish>
bool ReadRows(png_structp png, int passes, uint32_t height, const Into& into,
              const Finish& finish) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int pass = 0; pass < passes; ++pass) {
    for (uint32_t y = 0; y < height; ++y) {
      const uint32_t s = height - 1 - y;
      uint8_t* row = into(s);
      png_read_row(png, row, nullptr);
      if (passes == 1) finish(row, s);
    }
  }
  return true;
}

// Grey of a colour pixel.
inline uint8_t Grey(unsigned r, unsigned g, unsigned b) { return uint8_t((r + 2 * g + b) >> 2); }

// The grey level of every palette index, as the colour route gives the
// index: its palette colour and transparency, an index past the palette
// black and opaque (libpng's palette is zero past its entries).
bool PaletteGreys(png_structp png, png_infop info, bool whiten, uint8_t levels[256]) {
  png_colorp palette = nullptr;
  int entries = 0;
  if (!png_get_PLTE(png, info, &palette, &entries) || entries < 0 || entries > 256) return false;
  png_bytep alpha = nullptr;
  int transparent = 0;
  if (!png_get_tRNS(png, info, &alpha, &transparent, nullptr) || !alpha) transparent = 0;
  for (int i = 0; i < 256; ++i) {
    const bool clear = whiten && i < transparent && alpha[i] == 0;
    levels[i] = clear ? 255
                : i < entries ? Grey(palette[i].red, palette[i].green, palette[i].blue)
                              : 0;
  }
  return true;
}

// Grey of `count` R, G, B pixels at `in` into `out`, apart from them.
KVB_AVX2_CLONES void GreyOfRgb(uint8_t* __restrict out, const uint8_t* __restrict in,
                               size_t count) {
  for (size_t i = 0; i < count; ++i, in += 3) out[i] = Grey(in[0], in[1], in[2]);
}

// How the rows libpng gives become grey rows: packed samples (palette
// indexes, grey without a transparent colour) through a table of levels,
// whole bytes of samples of 1, 2 or 4 bits at once; pixels of two to four
// channels as grey of their colour.
class GreyRows {
 public:
  // Sets libpng's transforms for the file's colour type and takes the
  // levels of its samples; false when the file is not read or its rows are
  // not laid out as expected.
  bool Prepare(png_structp png, png_infop info, uint32_t width, bool whiten) {
    m_whiten = whiten;
    const int colourType = png_get_color_type(png, info);
    const bool palette = colourType == PNG_COLOR_TYPE_PALETTE;
    const bool packed =
        palette || (colourType == PNG_COLOR_TYPE_GRAY && !png_get_valid(png, info, PNG_INFO_tRNS));
    if (!SetGreyTransforms(png, info, packed)) return false;
    m_channels = png_get_channels(png, info);
    m_depth = png_get_bit_depth(png, info);
    m_rowBytes = png_get_rowbytes(png, info);
    if (packed) {
      if (m_channels != 1 || (m_depth != 1 && m_depth != 2 && m_depth != 4 && m_depth != 8) ||
          m_rowBytes != (uint64_t(width) * unsigned(m_depth) + 7) / 8)
        return false;
      if (palette) {
        if (!PaletteGreys(png, info, whiten, m_levels)) return false;
      } else {
        // Grey samples of fewer bits spread over 0..255 as libpng expands them.
        const unsigned top = (1u << m_depth) - 1;
        for (unsigned v = 0; v < 256; ++v) m_levels[v] = uint8_t(v <= top ? v * 255 / top : 0);
      }
      m_mapped = palette || m_depth < 8;
      if (m_depth < 8) MakeByteGreys();
      return true;
    }
    return m_channels >= 2 && m_channels <= 4 && m_depth == 8 &&
           m_rowBytes == size_t(width) * m_channels;
  }

  // One sample a pixel: the file's rows fit in the grey rows and become
  // grey in place.
  bool InPlace() const { return m_channels == 1; }
  size_t RowBytes() const { return m_rowBytes; }

  // The `width` grey bytes of the row at `in` into `out`, which is `in`
  // itself for rows made in place, or lies at or before it.
  void Make(uint8_t* out, const uint8_t* in, uint32_t width) const {
    if (m_channels == 1) {
      if (m_depth < 8)
        Expand(out, width);
      else if (m_mapped)
        Map(out, width);
      return;
    }
    switch (m_channels) {
      case 2:
        for (size_t i = 0; i < width; ++i, in += 2) out[i] = m_whiten && in[1] == 0 ? 255 : in[0];
        break;
      case 3:
        if (out != in)
          GreyOfRgb(out, in, width);
        else
          for (size_t i = 0; i < width; ++i, in += 3) out[i] = Grey(in[0], in[1], in[2]);
        break;
      default:
        for (size_t i = 0; i < width; ++i, in += 4)
          out[i] = m_whiten && in[3] == 0 ? 255 : Grey(in[0], in[1], in[2]);
        break;
    }
  }

 private:
  // The greys of every byte of packed samples, the first sample in its
  // high bits.
  void MakeByteGreys() {
    const int perByte = 8 / m_depth;
    const unsigned mask = (1u << m_depth) - 1;
    for (unsigned b = 0; b < 256; ++b)
      for (int k = 0; k < perByte; ++k)
        m_byteGreys[b][k] = m_levels[(b >> (8 - m_depth * (k + 1))) & mask];
  }

  // The `count` samples packed at the start of `row` become `count` grey
  // bytes, from the back: each byte's greys land at or behind it.
  void Expand(uint8_t* row, size_t count) const {
    switch (m_depth) {
      case 1:
        ExpandBytes<8>(row, count);
        break;
      case 2:
        ExpandBytes<4>(row, count);
        break;
      default:
        ExpandBytes<2>(row, count);
        break;
    }
  }

  template <size_t PerByte>
  void ExpandBytes(uint8_t* row, size_t count) const {
    size_t whole = count / PerByte;
    const size_t tail = count % PerByte;
    if (tail != 0) std::memcpy(row + whole * PerByte, m_byteGreys[row[whole]], tail);
    while (whole-- > 0) std::memcpy(row + whole * PerByte, m_byteGreys[row[whole]], PerByte);
  }

  void Map(uint8_t* row, size_t count) const {
#pragma GCC unroll 8
    for (size_t i = 0; i < count; ++i) row[i] = m_levels[row[i]];
  }

  unsigned m_channels = 0;
  int m_depth = 0;
  size_t m_rowBytes = 0;
  bool m_whiten = false;
  bool m_mapped = false;
  uint8_t m_levels[256] = {};
  uint8_t m_byteGreys[256][8] = {};
};

}  // namespace

bool CWImageDecoder::LoadPng(CWByteSource& source, bool grey) {
  PngReader reader;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore);
  if (!reader.png) return false;
  reader.info = png_create_info_struct(reader.png);
  if (!reader.info) return false;
  // libpng's own limit of a million pixels a side would refuse pictures
  // within the budget (a long strip); the budget below decides instead.
  png_set_user_limits(reader.png, 0x7FFFFFFF, 0x7FFFFFFF);
  // libpng tracks the largest palette index of every row only to warn at
  // the end of the file, which is never read: indexes past the palette
  // are mapped below (black) whatever it finds.
  png_set_check_for_invalid_index(reader.png, 0);
  if (!ReadHeader(reader.png, reader.info, &source)) return false;
  m_frameCount = 1;
  if (m_frame != 0) return true;

  const uint32_t width = png_get_image_width(reader.png, reader.info);
  const uint32_t height = png_get_image_height(reader.png, reader.info);
  // libpng takes its row buffers when the transforms are set: a picture
  // beyond the budget is refused before that.
  if (!FitsPixelBudget(width, height)) return false;
  const int colourType = png_get_color_type(reader.png, reader.info);
  const bool hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) ||
                        png_get_valid(reader.png, reader.info, PNG_INFO_tRNS);
  const int passes = png_get_interlace_type(reader.png, reader.info) == PNG_INTERLACE_ADAM7
                         ? PNG_INTERLACE_ADAM7_PASSES
                         : 1;
  if (!grey) {
    if (!SetTransforms(reader.png, reader.info, hasAlpha) ||
        png_get_channels(reader.png, reader.info) != 4 ||
        png_get_rowbytes(reader.png, reader.info) != size_t(width) * 4)
      return false;
    uint8_t* bits = NewFrame(width, height, 4, FrameFill::kOverwritten);
    if (!bits) return false;
    const auto into = [bits, width](uint32_t s) { return bits + size_t(s) * width * 4; };
    if (!ReadRows(reader.png, passes, height, into, [](uint8_t*, uint32_t) {})) return false;
    m_alphaValid = hasAlpha;
  } else {
    GreyRows rows;
    if (!rows.Prepare(reader.png, reader.info, width, m_whiten)) return false;
    // Rows of several samples a pixel are read into a row of their own and
    // made grey into the frame; interlaced ones, which every pass reads
    // again, into the frame at their own length, made grey once read.
    const size_t stride = passes > 1 && !rows.InPlace() ? rows.RowBytes() : width;
    uint8_t* bits = NewFrame(width, height, unsigned(stride / width), FrameFill::kOverwritten);
    if (!bits) return false;
    std::unique_ptr<uint8_t[]> own;
    if (passes == 1 && !rows.InPlace()) {
      own.reset(new (std::nothrow) uint8_t[rows.RowBytes()]);
      if (!own) return false;
    }
    uint8_t* const row = own.get();
    const auto into = [bits, stride, row](uint32_t s) { return row ? row : bits + s * stride; };
    const auto finish = [bits, width, &rows](uint8_t* in, uint32_t s) {
      rows.Make(bits + size_t(s) * width, in, width);
    };
    if (!ReadRows(reader.png, passes, height, into, finish)) return false;
    if (passes > 1)
      for (uint32_t s = 0; s < height; ++s) finish(bits + s * stride, s);
    KeepGreyFrame();
  }
  png_uint_32 xDensity = 0, yDensity = 0;
  int unit = PNG_RESOLUTION_UNKNOWN;
  if (png_get_pHYs(reader.png, reader.info, &xDensity, &yDensity, &unit) &&
      unit == PNG_RESOLUTION_METER)
    SetDpi(xDensity * 0.0254, yDensity * 0.0254, false);
  return true;
}
