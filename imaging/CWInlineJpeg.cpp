#include "CWInlineJpeg.h"

// poppler's Stream.h needs its Object.h included first.
#include <Object.h>
#include <Dict.h>
#include <Stream.h>

#include "CWJPEGCoder.h"
#include "JpegScanCount.h"
#include "PixelBudget.h"

namespace {

// As many bytes as an embedded JPEG image may have (four for every pixel
// of the largest picture the budget lets through).
constexpr uint64_t kMaxJpegBytes = 4 * uint64_t(kMaxPicturePixels);

bool IsDctName(const Object& filter) { return filter.isName("DCTDecode") || filter.isName("DCT"); }

// The colour transform the image's DCT filter was given (-1: the decoder's
// own choice), from its decode parameters; inline images may abbreviate the
// keys.
int ColorTransform(Dict* image) {
  Object filter = image->lookup("Filter");
  if (filter.isNull()) filter = image->lookup("F");
  Object params = image->lookup("DecodeParms");
  if (params.isNull()) params = image->lookup("DP");
  if (filter.isArray()) {
    for (int i = 0; i < filter.arrayGetLength(); ++i) {
      if (!IsDctName(filter.arrayGet(i))) continue;
      params = params.isArray() && i < params.arrayGetLength() ? params.arrayGet(i) : Object(objNull);
      break;
    }
  }
  if (!params.isDict()) return -1;
  const Object transform = params.dictLookup("ColorTransform");
  return transform.isInt() ? transform.getInt() : -1;
}

}  // namespace

CWInlineJpeg::CWInlineJpeg(Stream* image, bool inlineImage) : m_image(image) {
  if (!inlineImage || image->getKind() != strDCT) return;
  Stream* stored = image->getNextStream();
  Dict* dict = image->getDict();
  m_accepted = false;
  if (stored == nullptr || dict == nullptr) return;
  stored->reset();
  const int scans = CopyJpeg(stored, CWJPEGCoder::kMaxScans + 1, kMaxJpegBytes, m_bytes);
  if (scans < 0 || scans > CWJPEGCoder::kMaxScans) return;

  // The copy under a DCT filter of the image's colour transform.
  Object filter(new Dict(dict->getXRef()));
  filter.dictAdd("Filter", Object(objName, "DCTDecode"));
  Object params(new Dict(dict->getXRef()));
  params.dictAdd("ColorTransform", Object(ColorTransform(dict)));
  filter.dictAdd("DecodeParms", std::move(params));
  auto copy = std::make_unique<MemStream>(m_bytes.data(), 0, Goffset(m_bytes.size()), Object(objNull));
  // The decoder owns the stream beneath it.
  m_decoded.reset(copy->addFilters(filter.getDict()));
  copy.release();
  m_accepted = true;
}

CWInlineJpeg::~CWInlineJpeg() = default;
