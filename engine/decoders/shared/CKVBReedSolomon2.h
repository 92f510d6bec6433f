#pragma once

#include "CKVBGalois.h"

#include <array>

// Corrects one Reed-Solomon block in place over GF(256) with generator 2:
// QR Code's field and code (polynomial 0x11D, first root at exponent 0) by
// default, another field and first root through SetupField (Data Matrix:
// 0x12D, first root 1). b[0] is the coefficient of x^(n-1); the last nEC
// bytes are the error-correction codewords.
class CKVBReedSolomon2 {
public:
    CKVBReedSolomon2() = default;
    virtual ~CKVBReedSolomon2() = default;

    // Builds the field tables of QR Code's code; call once before Decode.
    void Setup();
    // The same for another polynomial (without its x^8 term) and first root.
    void SetupField(int polynomialLowByte, int firstRoot);

    // 0 when the block has no error; the number of corrected bytes after
    // correcting them; -1 for a null or uncorrectable block (left unchanged);
    // -2 when n <= nEC, nEC < 0 or n >= 255.
    int Decode(unsigned char* block, int n, int nEC) const;

private:
    static constexpr int kMaxLength = 255;
    using Poly = std::array<uint8_t, kMaxLength + 1>;

    // Fills S_0..S_(nEC-1); true when all of them are 0.
    bool Syndromes(const unsigned char* block, int n, int nEC, Poly& s) const;
    // Error locator from the syndromes; returns its degree.
    int BerlekampMassey(const Poly& s, int nEC, Poly& lambda) const;
    // The L error locators X = 2^e of lambda, each with e < n; false when
    // they cannot all be found.
    bool FindRoots(const Poly& lambda, int degree, int n, Poly& roots) const;
    // Last two roots: X + X' = sum, X * X' = product, firstE <= e < log(X') < n.
    bool QuadraticRoots(uint8_t sum, uint8_t product, int firstE, int n, uint8_t& x1, uint8_t& x2) const;
    uint8_t Evaluate(const Poly& p, int degree, uint8_t x) const;
    uint8_t EvaluateDerivative(const Poly& p, int degree, uint8_t x) const;
    // Applies the error values of the roots; false when one cannot be computed.
    bool Forney(unsigned char* block, int n, const Poly& s, const Poly& lambda, int degree,
                const Poly& roots) const;

    CKVBGalois m_galois;
};
