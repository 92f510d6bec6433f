/*
 * Decodes the bit stream of corrected data codewords into bytes. Read walks it as segments, each a
 * 4-bit mode, then a character count whose width depends on the version class, then the mode's
 * payload. This repeats until a terminator, an error or the last byte. ReadBits and the segment
 * readers share a cursor of byte index and bit index. The segment readers check their whole bit
 * budget first, so a rejected segment leaves out unchanged. Read sets the data and resets the
 * cursor, so the other readers work only after it.
 */
#include "CKVBQrCodeDataBlockReader.h"

#include <new>

namespace {

constexpr int kModeTerminator = 0;
constexpr int kModeNumeric = 1;
constexpr int kModeAlphanumeric = 2;
constexpr int kModeByte = 4;
constexpr int kModeKanji = 8;

// Character-count widths per version class: numeric, alphanumeric, byte, kanji.
constexpr int kCountBits[3][4] = {{10, 9, 8, 8}, {12, 11, 16, 10}, {14, 13, 16, 12}};

// The 45 characters in value order; kAlphanumericCount is the string's length without its
// terminating zero.
constexpr char kAlphanumeric[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
constexpr int kAlphanumericCount = 45;

void AppendNumber(std::string& out, int value, int digits) {
  // Restores the leading zeros of a group of `digits` digits.
  std::string text = std::to_string(value);
  // Example: value 7 as a three-digit group gives "7", padded to "007".
  if (static_cast<int>(text.size()) < digits) {
    text.insert(0, size_t(digits) - text.size(), '0');
  }
  out += text;
}

}  // namespace

int64_t CKVBQrCodeDataBlockReader::RemainingBits() const {
  if (m_byteIndex >= m_size) {
    return 0;
  }
  // Counts the rest of the current byte, bits m_bitIndex down to 0, plus all later bytes. Size 3,
  // byte 1 and bit 4 give 5 + 8 = 13.
  return int64_t(m_size - m_byteIndex - 1) * 8 + m_bitIndex + 1;
}

int CKVBQrCodeDataBlockReader::ReadBits(int n) {
  // n is capped at 16 so the value fits in an int. A failing call consumes nothing.
  if (n < 1 || n > 16 || RemainingBits() < n) {
    m_overrun = true;
    return 0;
  }
  int value = 0;
  for (int i = 0; i < n; ++i) {
    value = (value << 1) | ((m_data[m_byteIndex] >> m_bitIndex) & 1);
    if (--m_bitIndex < 0) {
      m_bitIndex = 7;
      ++m_byteIndex;
    }
  }
  return value;
}

int CKVBQrCodeDataBlockReader::ReadNumeric(int count, std::string& out) {
  // Full groups take 10 bits each, a trailing two digits 7 bits and a trailing one digit 4 bits.
  // Example: count 7 needs 2 * 10 + 4 = 24 bits.
  const int64_t needed = int64_t(count / 3) * 10 + (count % 3 == 2 ? 7 : count % 3 == 1 ? 4 : 0);
  if (count < 1 || needed > RemainingBits()) {
    return -1;
  }
  const size_t start = out.size();
  // Groups of three digits in 10 bits; the last one or two in 4 or 7 bits.
  for (int left = count; left > 0;) {
    const int digits = left >= 3 ? 3 : left;
    const int value = ReadBits(digits == 3 ? 10 : digits == 2 ? 7 : 4);
    // A 10-bit field can hold up to 1023, but a three-digit group only up to 999. A bad group cuts
    // out back to its size before the call.
    if (value >= (digits == 3 ? 1000 : digits == 2 ? 100 : 10)) {
      out.resize(start);
      return -1;
    }
    AppendNumber(out, value, digits);
    left -= digits;
  }
  return static_cast<int>(out.size() - start);
}

int CKVBQrCodeDataBlockReader::ReadAlphanumeric(int count, std::string& out) {
  // Example: count 5 needs 2 * 11 + 6 = 28 bits.
  const int64_t needed = int64_t(count / 2) * 11 + (count % 2) * 6;
  if (count < 1 || needed > RemainingBits()) {
    return -1;
  }
  const size_t start = out.size();
  for (int left = count; left > 0;) {
    if (left >= 2) {
      // A pair is stored as 45 * first + second, so v = 100 gives indices 2 and 10.
      const int v = ReadBits(11);
      if (v >= kAlphanumericCount * kAlphanumericCount) {
        out.resize(start);
        return -1;
      }
      out += kAlphanumeric[v / kAlphanumericCount];
      out += kAlphanumeric[v % kAlphanumericCount];
      left -= 2;
    } else {
      const int v = ReadBits(6);
      if (v >= kAlphanumericCount) {
        out.resize(start);
        return -1;
      }
      out += kAlphanumeric[v];
      left = 0;
    }
  }
  return static_cast<int>(out.size() - start);
}

int CKVBQrCodeDataBlockReader::ReadBytes(int count, std::string& out) {
  if (count < 1 || int64_t(count) * 8 > RemainingBits()) {
    return -1;
  }
  for (int i = 0; i < count; ++i) {
    out += static_cast<char>(ReadBits(8));
  }
  return count;
}

int CKVBQrCodeDataBlockReader::ReadKanji(int count, std::string& out) {
  if (count < 1 || int64_t(count) * 13 > RemainingBits()) {
    return -1;
  }
  for (int i = 0; i < count; ++i) {
    const int v = ReadBits(13);
    // The value splits into v / 0xC0 as the high byte and v % 0xC0 as the low byte, then an offset
    // is chosen by range. Example: v = 200 gives 0x108, and 0x108 + 0x8140 = 0x8248 is below
    // 0x9FFD, so 0x8140 is used; larger results take 0xC140.
    int code = (v / 0xC0) * 0x100 + (v % 0xC0);
    code += code + 0x8140 < 0x9FFD ? 0x8140 : 0xC140;
    // High byte first, two bytes per character, hence the result 2 * count.
    out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
  }
  return 2 * count;
}

int CKVBQrCodeDataBlockReader::Read(const CWBlock* dataCodewords, int version, CWBlock* output) {
  // All state is reset before the output check, so after any call GetSegments holds only this
  // call's segments.
  m_data = dataCodewords != nullptr ? dataCodewords->GetData() : nullptr;
  m_size = m_data != nullptr ? static_cast<int>(dataCodewords->GetSize()) : 0;
  // Version 9 gives class 0, 10 gives class 1 and 27 gives class 2, which selects the row of
  // kCountBits.
  m_versionClass = version < 10 ? 0 : version < 27 ? 1 : 2;
  m_byteIndex = 0;
  m_bitIndex = 7;
  m_count = 0;
  m_overrun = false;
  m_segments.clear();
  if (output == nullptr) {
    return -2;
  }
  const unsigned before = output->GetSize();
  int status = 0;
  std::string segment;
  // Runs only while the cursor is not yet in the last byte. An empty block (m_size 0) skips the
  // loop and returns -2.
  while (m_byteIndex <= m_size - 2) {
    const int mode = ReadBits(4);
    if (mode == kModeTerminator) {
      break;
    }
    int column = 0;
    switch (mode) {
      case kModeNumeric:
        column = 0;
        break;
      case kModeAlphanumeric:
        column = 1;
        break;
      case kModeByte:
        column = 2;
        break;
      case kModeKanji:
        column = 3;
        break;
      default:
        status = -3;
        break;
    }
    if (status != 0) {
      break;
    }
    // A count cut short by the end of the data sets m_overrun and gives -5.
    m_count = ReadBits(kCountBits[m_versionClass][column]);
    if (m_overrun) {
      status = -5;
      break;
    }
    if (m_count < 1) {
      status = -4;
      break;
    }
    segment.clear();
    int produced = -1;
    switch (mode) {
      case kModeNumeric:
        produced = ReadNumeric(m_count, segment);
        break;
      case kModeAlphanumeric:
        produced = ReadAlphanumeric(m_count, segment);
        break;
      case kModeByte:
        produced = ReadBytes(m_count, segment);
        break;
      default:
        produced = ReadKanji(m_count, segment);
        break;
    }
    if (produced < 0) {
      status = -5;
      break;
    }
    // The output offset before this segment, stored with the segment.
    const unsigned start = output->GetSize();
    if (!segment.empty() &&
        output->Append(segment.data(), static_cast<unsigned>(segment.size())) == 0) {
      status = -5;
      break;
    }
    try {
      m_segments.push_back({mode, start, static_cast<unsigned>(segment.size())});
    } catch (const std::bad_alloc&) {
      status = -5;
      break;
    }
  }
  if (status != 0) {
    return status;
  }
  // Segments read without error but adding no bytes yield -2, as does a terminator read at once.
  return output->GetSize() > before ? 0 : -2;
}
