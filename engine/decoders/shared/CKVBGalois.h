#pragma once

#include <cstdint>

// The finite field GF(256) built from a primitive polynomial with generator 2.
// Elements are bytes; addition is XOR, multiplication goes through the
// exponent and logarithm tables.
class CKVBGalois {
public:
    CKVBGalois() = default;
    virtual ~CKVBGalois() = default;

    // polynomialLowByte is the primitive polynomial without its x^8 term
    // (29 for 0x11D); firstRoot is the exponent of the code's first root.
    void SetField(int polynomialLowByte, int firstRoot);
    void BuildTables();

    int FirstRoot() const { return m_firstRoot; }

    static uint8_t Add(uint8_t a, uint8_t b) { return a ^ b; }
    uint8_t Multiply(uint8_t a, uint8_t b) const
    {
        if (a == 0 || b == 0)
            return 0;
        return m_exp[m_log[a] + m_log[b]];
    }
    // b must not be 0.
    uint8_t Divide(uint8_t a, uint8_t b) const
    {
        if (a == 0)
            return 0;
        return m_exp[m_log[a] + 255 - m_log[b]];
    }
    // a must not be 0.
    uint8_t Inverse(uint8_t a) const { return m_exp[255 - m_log[a]]; }
    // 2^e for any e >= 0.
    uint8_t Power(int e) const { return m_exp[e % 255]; }
    // log(a) for a != 0, in 0..254.
    int Log(uint8_t a) const { return m_log[a]; }

private:
    int m_polynomial = 0;
    int m_firstRoot = 0;
    uint8_t m_exp[510] = {};   // exp[i] = exp[i + 255] = 2^i
    uint8_t m_log[256] = {};   // log[2^i] = i; log[0] is never used
};
