// TIFF files through libtiff: any page, and every compression and
// photometric interpretation that libtiff turns into RGBA.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <utility>

#include "CWByteSource.h"
#include "CWImageDecoder.h"
#include "PixelBudget.h"

namespace {

CWByteSource& SourceOf(thandle_t handle) { return *static_cast<CWByteSource*>(handle); }

tmsize_t ReadFromSource(thandle_t handle, void* out, tmsize_t count) {
  if (count <= 0) return 0;
  return tmsize_t(SourceOf(handle).Read(out, size_t(count)));
}

tmsize_t NoWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t SeekInSource(thandle_t handle, toff_t offset, int whence) {
  CWByteSource& source = SourceOf(handle);
  // Relative offsets arrive as unsigned words and may be negative.
  const toff_t base = whence == SEEK_CUR ? source.Tell() : whence == SEEK_END ? source.Size() : 0;
  const int64_t at = int64_t(base) + int64_t(offset);
  if (at < 0) return toff_t(-1);
  source.Seek(uint64_t(at));
  return toff_t(at);
}

int NoClose(thandle_t) { return 0; }
toff_t SizeOfSource(thandle_t handle) { return SourceOf(handle).Size(); }

// Bytes in memory are read in place; a file is read into libtiff's own
// buffers, as far as it reads.
int MapSource(thandle_t handle, void** base, toff_t* size) {
  const CWByteSource& source = SourceOf(handle);
  if (!source.Data()) return 0;
  *base = const_cast<uint8_t*>(source.Data());
  *size = source.Size();
  return 1;
}

void NoUnmap(thandle_t, void*, toff_t) {}

// libtiff's process-wide handlers print on stderr; this file's handles
// report nowhere, and leave those handlers to the host.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

struct OptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// Colour of a pixel that libtiff packs as A << 24 | B << 16 | G << 8 | R,
// made into the frame's byte order B, G, R, A.
void SwapRedAndBlue(uint8_t* bits, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, bits += 4) std::swap(bits[0], bits[2]);
}

}  // namespace

bool CWImageDecoder::LoadTiff(CWByteSource& source) {
  std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return false;
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Quiet, nullptr);
  // No single buffer libtiff takes for a strip or a tag may exceed what a
  // picture within the budget needs.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(kMaxPicturePixels) * 8);
  std::unique_ptr<TIFF, TiffCloser> tiff(
      TIFFClientOpenExt("image", "r", &source, ReadFromSource, NoWrite, SeekInSource, NoClose,
                        SizeOfSource, MapSource, NoUnmap, options.get()));
  if (!tiff) return false;
  const tdir_t pages = TIFFNumberOfDirectories(tiff.get());
  if (pages < 1 || pages > tdir_t(INT32_MAX)) return false;
  m_frameCount = int32_t(pages);
  if (m_frame < 0 || m_frame >= m_frameCount) return true;
  if (!TIFFSetDirectory(tiff.get(), tdir_t(m_frame))) return false;

  uint32_t width = 0, height = 0;
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
    return false;
  char message[1024];
  if (!FitsPixelBudget(width, height) || !TIFFRGBAImageOK(tiff.get(), message)) return false;
  uint8_t* bits = NewFrame(width, height);
  if (!bits) return false;
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, reinterpret_cast<uint32_t*>(bits),
                                 ORIENTATION_BOTLEFT, 0))
    return false;
  SwapRedAndBlue(bits, size_t(width) * height);

  uint16_t extraCount = 0;
  uint16_t* extraTypes = nullptr;
  if (TIFFGetField(tiff.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraCount > 0)
    m_alphaValid = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA;
  float xDensity = 0, yDensity = 0;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
  if (unit != RESUNIT_NONE && TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &xDensity) &&
      TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &yDensity))
    SetDpi(xDensity, yDensity, unit == RESUNIT_CENTIMETER);
  return true;
}
