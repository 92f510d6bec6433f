#include "JpegScanCount.h"

// poppler's Stream.h needs its Object.h included first.
#include <Object.h>
#include <Stream.h>

#include "CWJPEGCoder.h"

namespace {

constexpr int kStartOfImage = 0xD8;
constexpr int kEndOfImage = 0xD9;
constexpr int kStartOfScan = 0xDA;

bool IsRestart(int marker) { return marker >= 0xD0 && marker <= 0xD7; }

// The next marker: bytes up to an 0xFF, fill bytes and stuffed data bytes
// (0xFF 0x00) are skipped. EOF at the end of the data.
int NextMarker(Stream* stream) {
  for (;;) {
    int c = stream->getChar();
    while (c != 0xFF && c != EOF) c = stream->getChar();
    while (c == 0xFF) c = stream->getChar();
    if (c != 0x00) return c;
  }
}

// Skips a marker segment's length field and contents; false at the end of
// the data.
bool SkipSegment(Stream* stream) {
  const int high = stream->getChar();
  const int low = stream->getChar();
  if (low == EOF) return false;
  for (int left = ((high << 8) | low) - 2; left > 0; --left)
    if (stream->getChar() == EOF) return false;
  return true;
}

}  // namespace

int CountJpegScans(Stream* stream, int limit) {
  if (stream->getChar() != 0xFF || stream->getChar() != kStartOfImage) return 0;
  int scans = 0;
  int marker = NextMarker(stream);
  while (marker != EOF && marker != kEndOfImage) {
    // TEM and the restart markers stand alone, without a length.
    if (marker == 0x01 || IsRestart(marker)) {
      marker = NextMarker(stream);
      continue;
    }
    if (!SkipSegment(stream)) break;
    if (marker == kStartOfScan && ++scans >= limit) break;
    // After a scan header the entropy-coded data, with its restart
    // markers, runs up to the next marker.
    do {
      marker = NextMarker(stream);
    } while (IsRestart(marker));
  }
  return scans;
}

bool HasTooManyJpegScans(Stream* imageStream, bool inlineImage) {
  if (inlineImage || imageStream->getKind() != strDCT) return false;
  Stream* stored = imageStream->getNextStream();
  if (stored == nullptr) return false;
  stored->reset();
  const int scans = CountJpegScans(stored, CWJPEGCoder::kMaxScans + 1);
  stored->close();
  return scans > CWJPEGCoder::kMaxScans;
}
