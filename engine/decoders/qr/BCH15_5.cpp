#include "BCH15_5.h"

#include <bit>

namespace {

constexpr int kLength = 15;
constexpr uint32_t kGenerator = 0x537;

// Remainder of word divided by the generator, over GF(2).
uint32_t Remainder(uint32_t word) {
  for (int bit = kLength - 1; bit >= 10; --bit) {
    if ((word >> bit) & 1u) {
      word ^= kGenerator << (bit - 10);
    }
  }
  return word;
}

}  // namespace

BCH15_5::BCH15_5() {
  for (uint32_t data = 0; data < m_codewords.size(); ++data) {
    const uint32_t shifted = data << 10;
    m_codewords[data] = static_cast<uint16_t>(shifted | Remainder(shifted));
  }
}

int BCH15_5::Decode(unsigned char* bits, int count) {
  if (bits == nullptr || count != kLength) {
    return -1;
  }
  uint32_t word = 0;
  for (int i = 0; i < kLength; ++i) {
    word |= uint32_t(bits[i] & 1u) << i;
  }
  // The codewords lie at least 7 bits apart, so at most one lies within 3
  // bits of the word: a search finds it whatever the error pattern.
  for (uint16_t codeword : m_codewords) {
    const int distance = std::popcount(word ^ codeword);
    if (distance <= 3) {
      for (int i = 0; i < kLength; ++i) {
        bits[i] = static_cast<unsigned char>((codeword >> i) & 1u);
      }
      return distance;
    }
  }
  return 0;
}
