// Turns the corrected data codewords of a QR Code symbol into its bytes,
// segment by segment: numeric, alphanumeric, byte and kanji mode, with the
// character-count widths of the symbol's version.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CWBlock.h"

// One segment of a symbol's bytes: its mode indicator (1 numeric,
// 2 alphanumeric, 4 byte, 8 kanji) and where its bytes lie in the output.
struct SKVBQrSegment {
  int mode;
  unsigned start;
  unsigned length;
};

class CKVBQrCodeDataBlockReader {
 public:
  CKVBQrCodeDataBlockReader() = default;
  virtual ~CKVBQrCodeDataBlockReader() = default;

  // Appends the bytes of every segment read to output, also when a later
  // segment fails. 0 when at least one byte was produced; -2 when the
  // stream produced nothing; -3 for a mode the reader does not support
  // (ECI, structured append, FNC1 or a damaged indicator); -4 for a
  // character count below 1; -5 for a segment that runs past the data,
  // holds a value its mode cannot have (a numeric group of more digits than
  // it stands for, an alphanumeric value beyond the 45-character set) or
  // cannot be stored; nothing of that segment is kept.
  int Read(const CWBlock* dataCodewords, int version, CWBlock* output);
  // The segments of the last Read whose bytes went to its output, in order.
  const std::vector<SKVBQrSegment>& GetSegments() const { return m_segments; }

  // The next n bits (n at most 16), most significant first. When fewer than
  // n bits remain, 0 is returned, nothing is consumed and the overrun flag
  // is set.
  int ReadBits(int n);

  // Segment readers: append the decoded characters of a segment of count
  // characters to out; the number of bytes produced, or -1 (out unchanged)
  // when the segment is not wholly inside the data or holds an invalid value.
  int ReadNumeric(int count, std::string& out);
  int ReadAlphanumeric(int count, std::string& out);
  int ReadBytes(int count, std::string& out);
  int ReadKanji(int count, std::string& out);

 private:
  // Bits not yet read.
  int64_t RemainingBits() const;

  const BYTE* m_data = nullptr;
  int m_size = 0;
  int m_versionClass = 0;  // 0: versions 1..9, 1: 10..26, 2: 27..40
  int m_byteIndex = 0;
  int m_bitIndex = 7;  // 7 = most significant bit of the current byte
  int m_count = 0;     // characters of the current segment
  bool m_overrun = false;
  std::vector<SKVBQrSegment> m_segments;
};
