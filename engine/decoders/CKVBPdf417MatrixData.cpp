// Data codewords of a corrected PDF417 sequence split into compaction-mode
// segments and decoded: text, byte and numeric compaction.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "CKVBPdf417Matrix.h"

namespace {

constexpr int kTextLatch = 900;
constexpr int kByteLatch = 901;
constexpr int kNumericLatch = 902;
constexpr int kByteShift = 913;
constexpr int kByteLatch6 = 924;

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
  segment.reserve(size_t(length));
  int latched = kTextLatch;
  int mode = kTextLatch;
  m_textMode = kAlpha;
  for (int k = 1; k < length; ++k) {
    const int v = c[k];
    if (v < 900) {
      segment.push_back(v);
      if (mode != latched) {  // the one codeword of a byte shift
        DecodeSegment(segment.data(), int(segment.size()), mode);
        segment.clear();
        mode = latched;
      }
      continue;
    }
    if (!segment.empty()) {
      DecodeSegment(segment.data(), int(segment.size()), latched);
      segment.clear();
    }
    if (v == kTextLatch || v == kByteLatch || v == kNumericLatch || v == kByteLatch6) {
      latched = mode = v;
      m_textMode = kAlpha;  // a latch starts text afresh in the alpha sub-mode
    } else if (v == kByteShift) {
      mode = v;
    }
  }
  if (!segment.empty()) {
    DecodeSegment(segment.data(), int(segment.size()), latched);
  }
}

void CKVBPdf417Matrix::DecodeSegment(const int* codewords, int count, int mode) {
  switch (mode) {
    case kTextLatch:
      DecodeText(codewords, count);
      break;
    case kByteLatch:
    case kByteShift:
    case kByteLatch6:
      DecodeBytes(codewords, count, mode);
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
        m_text.push_back(ch);
        m_hasText = true;
      }
    }
  }
}

void CKVBPdf417Matrix::DecodeBytes(const int* codewords, int count, int mode) {
  // Five codewords hold six bytes in base 900; in the latch that marks a
  // length not a multiple of six, a last group of five is five single bytes.
  const int groupMinimum = mode == kByteLatch ? 6 : 5;
  int k = 0;
  auto put = [this](uint8_t byte) {
    m_bytes.Append(&byte, 1);
    m_text.push_back(char16_t(byte));  // ISO 8859-1
  };
  while (count - k >= groupMinimum) {
    uint64_t value = 0;
    for (int j = 0; j < 5; ++j) {
      value = value * 900 + uint64_t(codewords[k + j]);
    }
    for (int shift = 40; shift >= 0; shift -= 8) {
      put(uint8_t(value >> shift));
    }
    k += 5;
  }
  for (; k < count; ++k) {
    put(uint8_t(codewords[k]));
  }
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
      m_text.push_back(char16_t(u'0' + digits[i]));
      m_hasText = true;
    }
  }
}
