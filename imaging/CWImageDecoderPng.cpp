// PNG files through libpng, decoded straight into B, G, R, A rows.
#include <png.h>

#include "CWByteSource.h"
#include "CWImageDecoder.h"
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

// The samples that grey levels come from: palette pixels as their index,
// one byte each; every other colour type as the colour route has it before
// grey is spread to three channels and channels are reordered (low bit
// depths expanded, a transparent colour as an alpha channel, 16-bit samples
// cut to their high byte).
bool SetGreyTransforms(png_structp png, png_infop info, bool palette) {
  if (setjmp(png_jmpbuf(png))) return false;
  if (palette)
    png_set_packing(png);
  else
    png_set_expand(png);
  png_set_strip_16(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

// The file's rows, top row first, into a frame that keeps the top row last,
// one row at a time as png_read_image reads them (every row once per
// interlace pass), without its table of a pointer per row: a picture one
// pixel wide would need eight bytes of table for each byte of pixels.
bool ReadRows(png_structp png, int passes, uint8_t* bits, uint32_t height, size_t rowBytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int pass = 0; pass < passes; ++pass) {
    for (uint32_t y = 0; y < height; ++y)
      png_read_row(png, bits + size_t(height - 1 - y) * rowBytes, nullptr);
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

// The frame's `count` pixels of `channels` samples each become grey bytes,
// in place, front to back (each grey byte lands at or before its samples).
// Two channels are grey and alpha, three R, G, B, four R, G, B, A; one is
// grey already unless a palette maps it.
void MakeGrey(uint8_t* bits, size_t count, unsigned channels, const uint8_t* levels, bool whiten) {
  const uint8_t* in = bits;
  uint8_t* out = bits;
  switch (channels) {
    case 1:
      if (levels)
        for (size_t i = 0; i < count; ++i) out[i] = levels[in[i]];
      break;
    case 2:
      for (size_t i = 0; i < count; ++i, in += 2) out[i] = whiten && in[1] == 0 ? 255 : in[0];
      break;
    case 3:
      for (size_t i = 0; i < count; ++i, in += 3) out[i] = Grey(in[0], in[1], in[2]);
      break;
    default:
      for (size_t i = 0; i < count; ++i, in += 4)
        out[i] = whiten && in[3] == 0 ? 255 : Grey(in[0], in[1], in[2]);
      break;
  }
}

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
  const bool palette = colourType == PNG_COLOR_TYPE_PALETTE;
  uint8_t levels[256];
  if (grey) {
    if (!SetGreyTransforms(reader.png, reader.info, palette)) return false;
    if (palette && !PaletteGreys(reader.png, reader.info, m_whiten, levels)) return false;
  } else if (!SetTransforms(reader.png, reader.info, hasAlpha)) {
    return false;
  }
  const unsigned channels = png_get_channels(reader.png, reader.info);
  if (channels < 1 || channels > 4 || (!grey && channels != 4) ||
      png_get_rowbytes(reader.png, reader.info) != size_t(width) * channels)
    return false;
  uint8_t* bits = NewFrame(width, height, channels);
  if (!bits) return false;
  const int passes = png_get_interlace_type(reader.png, reader.info) == PNG_INTERLACE_ADAM7
                         ? PNG_INTERLACE_ADAM7_PASSES
                         : 1;
  if (!ReadRows(reader.png, passes, bits, height, size_t(width) * channels)) return false;

  if (grey) {
    MakeGrey(bits, size_t(width) * height, channels, palette ? levels : nullptr, m_whiten);
    KeepGreyFrame();
  } else {
    m_alphaValid = hasAlpha;
  }
  png_uint_32 xDensity = 0, yDensity = 0;
  int unit = PNG_RESOLUTION_UNKNOWN;
  if (png_get_pHYs(reader.png, reader.info, &xDensity, &yDensity, &unit) &&
      unit == PNG_RESOLUTION_METER)
    SetDpi(xDensity * 0.0254, yDensity * 0.0254, false);
  return true;
}
