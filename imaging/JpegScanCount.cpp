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

// Reads a stream byte by byte, keeping a copy of what it read when given
// one; a copy that would grow beyond its limit ends the data.
class JpegReader {
public:
  JpegReader(Stream* stream, std::vector<char>* copy, uint64_t maxBytes)
      : m_stream(stream), m_copy(copy), m_maxBytes(maxBytes) {}

  int Get() {
    const int c = m_stream->getChar();
    if (c == EOF || m_copy == nullptr) return c;
    if (m_copy->size() >= m_maxBytes) {
      m_cut = true;
      return EOF;
    }
    m_copy->push_back(char(c));
    return c;
  }
  bool IsCut() const { return m_cut; }

  // The next marker: bytes up to an 0xFF, fill bytes and stuffed data bytes
  // (0xFF 0x00) are skipped. EOF at the end of the data.
  int NextMarker() {
    for (;;) {
      int c = Get();
      while (c != 0xFF && c != EOF) c = Get();
      while (c == 0xFF) c = Get();
      if (c != 0x00) return c;
    }
  }

  // Skips a marker segment's length field and contents; false at the end
  // of the data.
  bool SkipSegment() {
    const int high = Get();
    const int low = Get();
    if (low == EOF) return false;
    for (int left = ((high << 8) | low) - 2; left > 0; --left)
      if (Get() == EOF) return false;
    return true;
  }

  // Counts the scans after the start-of-image marker, up to limit.
  int CountScans(int limit) {
    int scans = 0;
    int marker = NextMarker();
    while (marker != EOF && marker != kEndOfImage) {
      // TEM and the restart markers stand alone, without a length.
      if (marker == 0x01 || IsRestart(marker)) {
        marker = NextMarker();
        continue;
      }
      if (!SkipSegment()) break;
      if (marker == kStartOfScan && ++scans >= limit) break;
      // After a scan header the entropy-coded data, with its restart
      // markers, runs up to the next marker.
      do {
        marker = NextMarker();
      } while (IsRestart(marker));
    }
    return scans;
  }

private:
  Stream* m_stream;
  std::vector<char>* m_copy;
  uint64_t m_maxBytes;
  bool m_cut = false;
};

}  // namespace

int CountJpegScans(Stream* stream, int limit) {
  JpegReader reader(stream, nullptr, 0);
  if (reader.Get() != 0xFF || reader.Get() != kStartOfImage) return 0;
  return reader.CountScans(limit);
}

int CopyJpeg(Stream* stream, int limit, uint64_t maxBytes, std::vector<char>& out) {
  // Up to the first 0xFF 0xD8, nothing is kept.
  int previous = EOF, c = stream->getChar();
  while (c != EOF && !(previous == 0xFF && c == kStartOfImage)) {
    previous = c;
    c = stream->getChar();
  }
  out.clear();
  if (c == EOF || maxBytes < 2) return 0;
  out = {char(0xFF), char(kStartOfImage)};
  JpegReader reader(stream, &out, maxBytes);
  const int scans = reader.CountScans(limit);
  return reader.IsCut() ? -1 : scans;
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
