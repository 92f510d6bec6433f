// GIF files through giflib. Each image of the file is a frame of its own
// size with its own palette (the logical screen is not composed); a frame's
// transparent palette entry becomes alpha 0.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "CWByteSource.h"
#include "CWImageDecoder.h"

namespace {

int ReadFromSource(GifFileType* gif, GifByteType* out, int count) {
  auto* source = static_cast<CWByteSource*>(gif->UserData);
  return int(source->Read(out, size_t(std::max(count, 0))));
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// Skip the compressed data of an image that is not decoded.
bool SkipImageData(GifFileType* gif) {
  int codeSize = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
  while (block)
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
  return true;
}

// The transparent palette index a graphic control block names, or -1.
int TransparentIndex(GifFileType* gif) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return -2;
  int transparent = -1;
  if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 && (block[1] & 1))
    transparent = block[4];
  while (block)
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return -2;
  return transparent;
}

// Picture row of the n-th row stored in the file: interlaced images store
// every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
int32_t PictureRow(int32_t n, int32_t height, bool interlaced) {
  if (!interlaced) return n;
  static constexpr int32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    const int32_t rows = height > kStart[pass] ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    if (n < rows) return kStart[pass] + n * kStep[pass];
    n -= rows;
  }
  return height - 1;  // not reached: the passes hold every row
}

}  // namespace

bool CWImageDecoder::LoadGif(CWByteSource& source) {
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, ReadFromSource, &error));
  if (!gif) return false;

  int32_t frames = 0;
  int transparent = -1;  // of the graphic control block before the next image
  bool decoded = false;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    // A file that breaks off after the selected frame still gives it.
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      transparent = TransparentIndex(gif.get());
      if (transparent == -2) break;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) break;
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) break;
    // giflib saves every frame's description in a list it grows by one
    // each time (a copy of the whole list where the allocator cannot grow
    // it in place); this route reads the current frame's description only,
    // so the list is dropped at once. The frames still cost their count in
    // time: a file of more than the limit is not read.
    GifFreeSavedImages(gif.get());
    gif->ImageCount = 0;
    if (frames == kMaxGifFrames) return false;
    if (frames == m_frame) {
      const GifImageDesc& desc = gif->Image;
      const ColorMapObject* palette = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
      const int32_t width = desc.Width, height = desc.Height;
      if (!palette || !NewFrame(width, height)) return false;
      std::vector<GifPixelType> line(static_cast<size_t>(width));
      uint8_t* bits = m_bits;
      for (int32_t n = 0; n < height; ++n) {
        if (DGifGetLine(gif.get(), line.data(), width) == GIF_ERROR) return false;
        uint8_t* out = bits + size_t(height - 1 - PictureRow(n, height, desc.Interlace)) * size_t(width) * 4;
        for (int32_t x = 0; x < width; ++x, out += 4) {
          const int index = line[size_t(x)];
          if (index < palette->ColorCount) {
            const GifColorType& c = palette->Colors[index];
            out[0] = c.Blue, out[1] = c.Green, out[2] = c.Red;
          }
          out[3] = index == transparent ? 0 : 255;
        }
      }
      m_alphaValid = transparent >= 0;
      decoded = true;
    } else if (!SkipImageData(gif.get())) {
      break;
    }
    ++frames;
    transparent = -1;
  }
  if (frames < 1) return false;
  m_frameCount = frames;
  return decoded || m_frame < 0 || m_frame >= frames;
}
