#pragma once

#include <cstdint>

// Converts between the digits of an Intelligent Mail symbol (20 tracking
// digits followed by 0, 5, 9 or 11 routing digits) and its 65 bar letters:
// "T" tracker, "A" ascender, "D" descender, "F" full bar.
class CKVBOneCodeEnc {
public:
    static constexpr int kBarCount = 65;

    CKVBOneCodeEnc();
    virtual ~CKVBOneCodeEnc() = default;

    // Writes the 65 bar letters and a terminator into bars (capacity in units,
    // at least 66). Spaces, minus signs and full stops are first removed from
    // digits in place. Nothing is written for a digit string that is not a
    // valid tracking code (20 digits, the second 0..4) with all-digit routing.
    void Encode(char16_t* digits, char16_t* bars, int capacity);

    // Reads a string of exactly 65 bar letters into digits (capacity in units,
    // terminator included); digits stay empty when the bars do not decode.
    void Decode(const char16_t* bars, char16_t* digits, int capacity) const;

    int64_t FiveOf13Size() const { return m_fiveOf13Size; }
    int64_t TwoOf13Size() const { return m_twoOf13Size; }

private:
    struct Codeword {
        int64_t modulus;
        int64_t value;
    };

    // Splits the decimal number into codewords A..J; false when the string is
    // null or longer than 510 digits.
    bool ComputeCodewords(const char16_t* number);
    // Codeword of a 13-bit character, or -1 when it is in neither table.
    int CodewordOf(int character) const;
    static void AppendNumber(uint64_t value, int width, char16_t* text, int capacity);
    static void PrependNumber(uint64_t value, char16_t* text, int capacity);

    int64_t m_fiveOf13Size = 0;
    int64_t m_twoOf13Size = 0;
    int32_t m_twoOf13[80] = {};
    int32_t m_fiveOf13[1289] = {};
    Codeword m_codewords[10] = {};
};
