#include "WmfRenderer.h"

#include <FreeImage.h>
#include <libwmf/api.h>
#include <libwmf/gd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

uint32_t Word(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// libwmf's player and its gd drawing device, destroyed with the object.
class WmfPlayer {
 public:
  WmfPlayer() {
    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    const unsigned long flags =
        WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&m_api, flags, &options) != wmf_E_None) m_api = nullptr;
  }
  WmfPlayer(const WmfPlayer&) = delete;
  WmfPlayer& operator=(const WmfPlayer&) = delete;
  ~WmfPlayer() {
    if (!m_api) return;
    if (m_open) wmf_file_close(m_api);
    wmf_api_destroy(m_api);
  }

  bool Open(const std::string& utf8Path) {
    m_open = m_api && wmf_file_open(m_api, utf8Path.c_str()) == wmf_E_None;
    return m_open;
  }
  wmfAPI* Api() const { return m_api; }

 private:
  wmfAPI* m_api = nullptr;
  bool m_open = false;
};

// The picture's frame in libwmf's drawing units: the placeable header's
// rectangle, else the extent that the records draw. For a placeable file
// libwmf draws in points from the window origin (the frame's top-left
// corner), whatever the header's units per inch.
bool PictureFrame(wmfAPI* api, wmfD_Rect& frame) {
  if (wmf_scan(api, 0, &frame) != wmf_E_None) return false;
  if (api->File->placeable && api->File->pmh) {
    const wmfPlaceableMetaHeader& h = *api->File->pmh;
    if (h.Inch == 0) return false;  // the picture's size would divide by it
    const float pointsPerUnit = 72.0f / float(h.Inch);
    frame.TL.x = frame.TL.y = 0;
    frame.BR.x = float(std::abs(int(h.Right) - int(h.Left))) * pointsPerUnit;
    frame.BR.y = float(std::abs(int(h.Bottom) - int(h.Top))) * pointsPerUnit;
  }
  return frame.BR.x > frame.TL.x && frame.BR.y > frame.TL.y;
}

// gd hands the drawing over as PNG bytes, collected here: a drawing kept as
// a gd image would outlive the player, as libwmf offers no way to free it.
int CollectPng(void* context, char* buffer, int length) {
  try {
    auto* png = static_cast<std::vector<uint8_t>*>(context);
    if (length > 0) png->insert(png->end(), buffer, buffer + length);
    return length;
  } catch (...) {  // no exception may cross libwmf's C code
    return 0;
  }
}

FIBITMAP* DecodePng(std::vector<uint8_t>& png) {
  FIMEMORY* memory = FreeImage_OpenMemory(png.data(), DWORD(png.size()));
  if (!memory) return nullptr;
  FIBITMAP* bitmap = FreeImage_LoadFromMemory(FIF_PNG, memory, 0);
  FreeImage_CloseMemory(memory);
  return bitmap;
}

}  // namespace

bool IsWmfHeader(const uint8_t* head, size_t size) {
  if (!head || size < 6) return false;
  if (Word(head) == 0xCDD7 && Word(head + 2) == 0x9AC6) return true;  // placeable key
  const uint32_t type = Word(head), words = Word(head + 2), version = Word(head + 4);
  return (type == 1 || type == 2) && words == 9 && (version == 0x0100 || version == 0x0300);
}

FIBITMAP* RenderWmfOnWhite(const std::string& utf8Path) {
  WmfPlayer player;
  if (!player.Open(utf8Path)) return nullptr;
  wmfAPI* api = player.Api();
  wmfD_Rect frame{};
  if (!PictureFrame(api, frame)) return nullptr;
  unsigned width = 0, height = 0;
  if (wmf_display_size(api, &width, &height, kWmfDpi, kWmfDpi) != wmf_E_None) return nullptr;
  if (width < 1 || height < 1 || width > kWmfMaxSide || height > kWmfMaxSide) return nullptr;

  wmf_gd_t* device = WMF_GD_GetData(api);
  if ((device->flags & WMF_GD_SUPPORTS_PNG) == 0) return nullptr;
  std::vector<uint8_t> png;
  device->type = wmf_gd_png;
  device->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
  device->sink.context = &png;
  device->sink.function = CollectPng;
  device->bbox = frame;
  device->width = width;
  device->height = height;
  // The device paints the whole picture white before the records draw.
  if (wmf_play(api, 0, &frame) != wmf_E_None || png.size() > UINT32_MAX) return nullptr;

  FIBITMAP* bitmap = DecodePng(png);
  if (bitmap && FreeImage_IsTransparent(bitmap)) {
    RGBQUAD white{};
    white.rgbRed = white.rgbGreen = white.rgbBlue = 255;
    FIBITMAP* opaque = FreeImage_Composite(bitmap, FALSE, &white, nullptr);
    FreeImage_Unload(bitmap);
    bitmap = opaque;
  }
  if (!bitmap) return nullptr;
  const unsigned dotsPerMetre = unsigned(std::lround(kWmfDpi / 0.0254));
  FreeImage_SetDotsPerMeterX(bitmap, dotsPerMetre);
  FreeImage_SetDotsPerMeterY(bitmap, dotsPerMetre);
  return bitmap;
}
