// Decoder of the QR Code format information code, the BCH(15,5) code with
// generator x^10 + x^8 + x^5 + x^4 + x^2 + x + 1 (32 codewords, minimum
// distance 7, so up to 3 bit errors are corrected).
#pragma once

#include <array>
#include <cstdint>

class BCH15_5 {
 public:
  BCH15_5();
  virtual ~BCH15_5() = default;

  // bits[i] (0 or 1) is the coefficient of x^i of the received word. When a
  // codeword lies within 3 bits of it, the word becomes that codeword and
  // the number of bits changed is returned; otherwise it is left as read and
  // 0 is returned. -1 for null bits or a count other than 15.
  int Decode(unsigned char* bits, int count);

 private:
  // Codeword k carries the five data bits k in its bits 10..14.
  std::array<uint16_t, 32> m_codewords{};
};
