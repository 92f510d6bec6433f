// Data codewords of a corrected PDF417 sequence split into compaction-mode
// segments and decoded: text, byte and numeric compaction.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "CKVBPdf417Matrix.h"
#include "TextHelpers.h"

namespace {

constexpr int kTextLatch = 900;
constexpr int kByteLatch = 901;
constexpr int kNumericLatch = 902;
constexpr int kByteShift = 913;
constexpr int kByteLatch6 = 924;
// Extended channel interpretations: user-defined (one codeword), general
// purpose (two) and character set (one).
constexpr int kEciUser = 925;
constexpr int kEciGeneral = 926;
constexpr int kEciCharset = 927;

// The character set that an ECI number names, as iconv knows it; null for
// none (the bytes stay ISO 8859-1 characters).
const char* CharsetOfEci(int eci) {
  switch (eci) {
    case 0: case 2: return "CP437";
    case 4: return "ISO-8859-2";
    case 5: return "ISO-8859-3";
    case 6: return "ISO-8859-4";
    case 7: return "ISO-8859-5";
    case 8: return "ISO-8859-6";
    case 9: return "ISO-8859-7";
    case 10: return "ISO-8859-8";
    case 11: return "ISO-8859-9";
    case 12: return "ISO-8859-10";
    case 13: return "ISO-8859-11";
    case 15: return "ISO-8859-13";
    case 16: return "ISO-8859-14";
    case 17: return "ISO-8859-15";
    case 18: return "ISO-8859-16";
    case 20: return "SHIFT_JIS";
    case 21: return "CP1250";
    case 22: return "CP1251";
    case 23: return "CP1252";
    case 24: return "CP1256";
    case 25: return "UTF-16BE";
    case 26: return "UTF-8";
    case 27: return "US-ASCII";
    case 28: return "BIG5";
    case 29: case 31: case 32: return "GB18030";
    case 30: return "EUC-KR";
    case 33: return "UTF-16LE";
    case 34: return "UTF-32BE";
    case 35: return "UTF-32LE";
    default: return nullptr;
  }
}

// Text sub-modes.
enum { kAlpha = 0, kLower = 1, kMixed = 2, kPunct = 3 };

// Characters of the mixed and punctuation sub-modes for values 0..24 (mixed)
// and 0..28 (punctuation); 0 marks a control value.
constexpr char16_t kMixedChars[25] = {u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8',
                                      u'9', u'&', u'\r', u'\t', u',', u':', u'#', u'-', u'.',
                                      u'$', u'/', u'+', u'%', u'*', u'=', u'^'};
constexpr char16_t kPunctChars[29] = {u';', u'<', u'>', u'@', u'[', u'\\', u']', u'_', u'`', u'~',
                                      u'!', u'\r', u'\t', u',', u':', u'\n', u'-', u'.', u'$', u'/',
                                      u'"', u'|', u'*', u'(', u')', u'?', u'{', u'}', u'\''};

}  // namespace

void CKVBPdf417Matrix::DecodeData(const int* c, int count) {
  if (c == nullptr || count < 1) {
    return;
  }
  const int length = std::min(c[0], count);
  if (length < 2) {
    return;
  }
  std::vector<int> segment;
  std::vector<EciMark> marks;
  segment.reserve(size_t(length));
  int latched = kTextLatch;
  int mode = kTextLatch;
  m_textMode = kAlpha;
  for (int k = 1; k < length; ++k) {
    const int v = c[k];
    if (v < 900) {
      segment.push_back(v);
      if (mode != latched) {  // the one codeword of a byte shift
        DecodeSegment(segment.data(), int(segment.size()), mode, marks);
        segment.clear();
        marks.clear();
        mode = latched;
      }
      continue;
    }
    if (v == kEciUser || v == kEciGeneral || v == kEciCharset) {
      // The interpretation's number is no data. A character set change
      // inside byte compaction does not end its grouping of codewords.
      const int eci = v == kEciCharset && k + 1 < length ? c[k + 1] : -2;
      k += v == kEciGeneral ? 2 : 1;
      if (eci == -2) {
        continue;
      }
      if (latched == kByteLatch || latched == kByteLatch6) {
        marks.push_back({int(segment.size()), eci});
        continue;
      }
      if (!segment.empty()) {
        DecodeSegment(segment.data(), int(segment.size()), latched, marks);
        segment.clear();
        marks.clear();
      }
      SetEci(eci);
      continue;
    }
    if (!segment.empty() || !marks.empty()) {
      DecodeSegment(segment.data(), int(segment.size()), latched, marks);
      segment.clear();
      marks.clear();
    }
    if (v == kTextLatch || v == kByteLatch || v == kNumericLatch || v == kByteLatch6) {
      latched = mode = v;
      m_textMode = kAlpha;  // a latch starts text afresh in the alpha sub-mode
    } else if (v == kByteShift) {
      mode = v;
    }
  }
  if (!segment.empty() || !marks.empty()) {
    DecodeSegment(segment.data(), int(segment.size()), latched, marks);
  }
  FlushBytes();
}

void CKVBPdf417Matrix::SetEci(int eci) {
  FlushBytes();
  m_eci = eci;
}

void CKVBPdf417Matrix::AppendCharacter(char16_t ch) {
  FlushBytes();
  m_text.push_back(ch);
  m_hasText = true;
}

void CKVBPdf417Matrix::AppendByte(uint8_t byte) {
  m_bytes.Append(&byte, 1);
  m_pendingBytes.push_back(char(byte));
}

void CKVBPdf417Matrix::FlushBytes() {
  if (m_pendingBytes.empty()) {
    return;
  }
  const char* charset = CharsetOfEci(m_eci);
  if (charset == nullptr || !ConvertToUtf16(charset, m_pendingBytes, m_text)) {
    for (const char b : m_pendingBytes) {
      m_text.push_back(char16_t(uint8_t(b)));  // ISO 8859-1
    }
  }
  m_pendingBytes.clear();
}

void CKVBPdf417Matrix::DecodeSegment(const int* codewords, int count, int mode,
                                     const std::vector<EciMark>& marks) {
  switch (mode) {
    case kTextLatch:
      DecodeText(codewords, count);
      break;
    case kByteLatch:
    case kByteShift:
    case kByteLatch6:
      DecodeBytes(codewords, count, mode, marks);
      break;
    case kNumericLatch:
      DecodeNumeric(codewords, count);
      break;
    default:
      break;
  }
}

void CKVBPdf417Matrix::DecodeText(const int* codewords, int count) {
  // The latched sub-mode lives in m_textMode, so that text interrupted by a
  // byte shift goes on in the sub-mode it was in.
  int shift = -1;  // sub-mode of a pending one-character shift
  for (int k = 0; k < count; ++k) {
    const int pair[2] = {codewords[k] / 30, codewords[k] % 30};
    for (const int v : pair) {
      const bool shifted = shift >= 0;
      const int mode = shifted ? shift : m_textMode;
      shift = -1;
      char16_t ch = 0;
      switch (mode) {
        case kAlpha:
        case kLower:
          if (v < 26) {
            ch = char16_t((mode == kAlpha ? u'A' : u'a') + v);
          } else if (v == 26) {
            ch = u' ';
          } else if (v == 27) {
            if (mode == kAlpha) {
              m_textMode = kLower;
            } else {
              shift = kAlpha;
            }
          } else if (v == 28) {
            m_textMode = kMixed;
          } else {
            shift = kPunct;
          }
          break;
        case kMixed:
          if (v < 25) {
            ch = kMixedChars[v];
          } else if (v == 25) {
            m_textMode = kPunct;
          } else if (v == 26) {
            ch = u' ';
          } else if (v == 27) {
            m_textMode = kLower;
          } else if (v == 28) {
            m_textMode = kAlpha;
          } else {
            shift = kPunct;
          }
          break;
        default:  // punctuation
          if (v < 29) {
            ch = kPunctChars[v];
          } else if (!shifted) {
            m_textMode = kAlpha;
          }
          break;
      }
      if (ch != 0) {
        AppendCharacter(ch);
      }
    }
  }
}

void CKVBPdf417Matrix::DecodeBytes(const int* codewords, int count, int mode,
                                   const std::vector<EciMark>& marks) {
  // Five codewords hold six bytes in base 900; in the latch that marks a
  // length not a multiple of six, a last group of five is five single bytes,
  // unless one of them is too large for a byte.
  const int groupMinimum = mode == kByteLatch ? 6 : 5;
  size_t mark = 0;
  // Character set changes that stand before codeword k.
  auto applyMarks = [&](int k) {
    for (; mark < marks.size() && marks[mark].codeword <= k; ++mark) {
      SetEci(marks[mark].eci);
    }
  };
  auto lastGroup = [&](int k) {
    return count - k == 5 && std::any_of(codewords + k, codewords + count,
                                         [](int v) { return v > 255; });
  };
  int k = 0;
  while (count - k >= groupMinimum || lastGroup(k)) {
    applyMarks(k);
    uint64_t value = 0;
    for (int j = 0; j < 5; ++j) {
      value = value * 900 + uint64_t(codewords[k + j]);
    }
    for (int shift = 40; shift >= 0; shift -= 8) {
      AppendByte(uint8_t(value >> shift));
    }
    k += 5;
  }
  for (; k < count; ++k) {
    applyMarks(k);
    AppendByte(uint8_t(codewords[k]));
  }
  applyMarks(count);
}

void CKVBPdf417Matrix::DecodeNumeric(const int* codewords, int count) {
  for (int first = 0; first < count; first += 15) {
    const int n = std::min(15, count - first);
    // The group's value in decimal, least significant digit first.
    std::vector<int> digits;
    for (int k = 0; k < n; ++k) {
      int carry = codewords[first + k];
      for (int& d : digits) {
        const int v = d * 900 + carry;
        d = v % 10;
        carry = v / 10;
      }
      while (carry > 0) {
        digits.push_back(carry % 10);
        carry /= 10;
      }
    }
    // The most significant digit is the leading 1 that every group carries.
    if (digits.empty() || digits.back() != 1) {
      continue;
    }
    for (size_t i = digits.size() - 1; i-- > 0;) {
      AppendCharacter(char16_t(u'0' + digits[i]));
    }
  }
}
