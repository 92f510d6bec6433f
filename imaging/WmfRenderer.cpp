#include "WmfRenderer.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "CWByteSource.h"
#include "WmfDrawingLimit.h"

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

  // libwmf reads the bytes in place; they must outlive the player.
  bool Open(std::vector<uint8_t>& bytes) {
    m_open = m_api && !bytes.empty() &&
             wmf_mem_open(m_api, bytes.data(), long(bytes.size())) == wmf_E_None;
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

// Record functions that draw text: TEXTOUT, EXTTEXTOUT and DRAWTEXT.
bool DrawsText(uint32_t function) {
  return function == 0x0521 || function == 0x0A32 || function == 0x062F;
}

void PutWord(uint8_t* p, uint32_t value) {
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
}

}  // namespace

bool IsWmfHeader(const uint8_t* head, size_t size) {
  if (!head || size < 6) return false;
  if (Word(head) == 0xCDD7 && Word(head + 2) == 0x9AC6) return true;  // placeable key
  const uint32_t type = Word(head), words = Word(head + 2), version = Word(head + 4);
  return (type == 1 || type == 2) && words == 9 && (version == 0x0100 || version == 0x0300);
}

std::vector<uint8_t> MetafileWithoutText(CWByteSource& source) {
  uint8_t head[22 + 6];
  source.Seek(0);
  const size_t headSize = source.Read(head, sizeof head);
  if (!IsWmfHeader(head, headSize)) return {};
  // A placeable file starts with 22 bytes of its own before the plain header.
  const size_t start = Word(head) == 0xCDD7 ? 22 : 0;
  constexpr size_t kHeaderSize = 18;
  if (headSize < start + 6 || !IsWmfHeader(head + start, headSize - start)) return {};
  std::vector<uint8_t> out(start + kHeaderSize);
  source.Seek(0);
  if (source.Read(out.data(), out.size()) != out.size()) return {};
  // The records are read one by one, as far as the end record: what
  // follows it, and text records, are never kept.
  const uint64_t size = source.Size();
  uint32_t largest = 0;
  uint32_t records = 0;
  uint64_t at = start + kHeaderSize;
  uint8_t record[6];
  while (size - at >= 6 && source.Read(record, sizeof record) == sizeof record) {
    const uint64_t words = uint64_t(Word(record)) | uint64_t(Word(record + 2)) << 16;
    const uint32_t function = Word(record + 4);
    if (function == 0 || words < 3 || words > (size - at) / 2) break;
    if (DrawsText(function)) {
      source.Seek(at + words * 2);
    } else {
      if (++records > kWmfMaxRecords || words * 2 > kWmfMaxRecordBytes) return {};
      const size_t kept = out.size();
      out.insert(out.end(), record, record + sizeof record);
      out.resize(kept + size_t(words) * 2);
      if (source.Read(out.data() + kept + 6, size_t(words) * 2 - 6) != size_t(words) * 2 - 6) {
        out.resize(kept);
        break;
      }
      largest = std::max(largest, uint32_t(words));
    }
    at += words * 2;
  }
  const uint8_t end[6] = {3, 0, 0, 0, 0, 0};
  out.insert(out.end(), end, end + sizeof end);
  uint8_t* header = out.data() + start;
  const size_t fileWords = (out.size() - start) / 2;
  if (fileWords > UINT32_MAX) return {};
  PutWord(header + 6, uint32_t(fileWords));
  PutWord(header + 8, uint32_t(fileWords >> 16));
  PutWord(header + 12, std::max(largest, 3u));
  PutWord(header + 14, std::max(largest, 3u) >> 16);
  return out;
}

std::vector<uint8_t> MetafileWithoutText(const uint8_t* data, size_t size) {
  if (!data) return {};
  CWByteSource source(data, size);
  return MetafileWithoutText(source);
}

std::vector<uint8_t> RenderWmfToPng(CWByteSource& source) {
  std::vector<uint8_t> metafile = MetafileWithoutText(source);
  WmfPlayer player;
  if (!player.Open(metafile)) return {};
  wmfAPI* api = player.Api();
  wmfD_Rect frame{};
  if (!PictureFrame(api, frame)) return {};
  unsigned width = 0, height = 0;
  if (wmf_display_size(api, &width, &height, kWmfDpi, kWmfDpi) != wmf_E_None) return {};
  if (width < 1 || height < 1 || width > kWmfMaxSide || height > kWmfMaxSide) return {};

  wmf_gd_t* device = WMF_GD_GetData(api);
  if ((device->flags & WMF_GD_SUPPORTS_PNG) == 0) return {};
  std::vector<uint8_t> png;
  device->type = wmf_gd_png;
  device->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
  device->sink.context = &png;
  device->sink.function = CollectPng;
  device->bbox = frame;
  device->width = width;
  device->height = height;
  // The device paints the whole picture white before the records draw.
  WmfDrawingLimit limit;
  limit.Install(api, frame, width, height);
  if (wmf_play(api, 0, &frame) != wmf_E_None || limit.Exceeded()) return {};
  return png;
}
