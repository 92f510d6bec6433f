/*
 * Corrects one Reed-Solomon block in place in several steps. Syndromes test the block,
 * Berlekamp-Massey builds the error locator, FindRoots and QuadraticRoots locate its roots inside
 * the block, and Forney XORs the error values into the bytes. Setup or SetupField must run before
 * Decode, since every step works through m_galois. Decode saves the block before any write and
 * restores it when Forney fails or the corrected block still has nonzero syndromes.
 */
#include "CKVBReedSolomon2.h"

#include <algorithm>

void CKVBReedSolomon2::Setup()
{
    SetupField(0x1D, 0);
}

void CKVBReedSolomon2::SetupField(int polynomialLowByte, int firstRoot)
{
    m_galois.SetField(polynomialLowByte, firstRoot);
    m_galois.BuildTables();
}

int CKVBReedSolomon2::Decode(unsigned char* block, int n, int nEC) const
{
    if (!block)
        return -1;
    // n must leave at least one data byte and stay below 255, so every byte position is a distinct
    // nonzero power of 2 and fits the Poly arrays.
    if (n <= nEC || nEC < 0 || n >= kMaxLength)
        return -2;

    Poly s{};
    // All-zero syndromes mean a valid codeword, so nothing is touched.
    if (Syndromes(block, n, nEC, s))
        return 0;

    Poly lambda{};
    const int degree = BerlekampMassey(s, nEC, lambda);
    // More errors than half the check bytes cannot be located reliably: such a
    // locator may still have all its roots and would rewrite good bytes.
    if (degree == 0 || degree > nEC / 2 || lambda[degree] == 0)
        return -1;

    Poly roots{};
    if (!FindRoots(lambda, degree, n, roots))
        return -1;

    // The copy is what lets a failed correction be undone, as -1 promises an unchanged block.
    std::array<unsigned char, kMaxLength> saved;
    std::copy(block, block + n, saved.begin());
    Poly check{};
    if (!Forney(block, n, s, lambda, degree, roots) || !Syndromes(block, n, nEC, check)) {
        std::copy(saved.begin(), saved.begin() + n, block);
        return -1;
    }
    return degree;
}

bool CKVBReedSolomon2::Syndromes(const unsigned char* block, int n, int nEC, Poly& s) const
{
    bool allZero = true;
    for (int j = 0; j < nEC; ++j) {
        // S_j is the block evaluated at 2^(j + first root) by Horner's rule, block[0] as the
        // highest coefficient; with first root 0, S_0 is the XOR of all bytes.
        const uint8_t x = m_galois.Power(j + m_galois.FirstRoot());
        uint8_t v = 0;
        for (int i = 0; i < n; ++i)
            v = m_galois.Multiply(v, x) ^ block[i];
        s[j] = v;
        allZero = allZero && v == 0;
    }
    return allZero;
}

int CKVBReedSolomon2::BerlekampMassey(const Poly& s, int nEC, Poly& lambda) const
{
    Poly prev{};
    lambda.fill(0);
    lambda[0] = 1;
    prev[0] = 1;
    int degree = 0;
    // shift is the power of x by which prev is moved before it is subtracted; it grows each step
    // in which prev is not replaced.
    int shift = 1;
    uint8_t prevDiscrepancy = 1;

    for (int r = 0; r < nEC; ++r) {
        // d is the discrepancy: how far the current locator misses predicting S_r from the earlier
        // syndromes.
        uint8_t d = s[r];
        for (int i = 1; i <= degree; ++i)
            d ^= m_galois.Multiply(lambda[i], s[r - i]);
        if (d == 0) {
            ++shift;
            continue;
        }
        const Poly before = lambda;
        const uint8_t factor = m_galois.Divide(d, prevDiscrepancy);
        // The bound keeps the update within degree nEC, inside Poly.
        for (int i = 0; i + shift <= nEC; ++i)
            lambda[i + shift] ^= m_galois.Multiply(factor, prev[i]);
        // The locator's length grows only when 2L <= r; the locator before this update then
        // becomes prev and d its divisor.
        if (2 * degree <= r) {
            degree = r + 1 - degree;
            prev = before;
            prevDiscrepancy = d;
            shift = 1;
        } else {
            ++shift;
        }
    }
    return degree;
}

bool CKVBReedSolomon2::FindRoots(const Poly& lambda, int degree, int n, Poly& roots) const
{
    // A degree-1 locator is 1 + X x, so its coefficient is the locator itself; its exponent must
    // name a byte inside the block.
    if (degree == 1) {
        roots[0] = lambda[1];
        return m_galois.Log(lambda[1]) < n;
    }

    // As Lambda is the product of (1 + X x), lambda[1] is the sum and lambda[degree] the product
    // of all locators; dividing out each root found leaves those of the last two. For degree 2 the
    // search is skipped and e stays 0.
    uint8_t sum = lambda[1];
    uint8_t product = lambda[degree];
    int found = 0;
    int e = 0;
    // Chien search for all but the last two roots.
    for (; e < n && found < degree - 2; ++e) {
        const uint8_t x = m_galois.Power(e);
        if (Evaluate(lambda, degree, m_galois.Inverse(x)) != 0)
            continue;
        roots[found++] = x;
        sum ^= x;
        product = m_galois.Divide(product, x);
    }
    if (found < degree - 2)
        return false;
    // e is one past the last root found, so the quadratic search starts above it.
    return QuadraticRoots(sum, product, e, n, roots[degree - 2], roots[degree - 1]);
}

bool CKVBReedSolomon2::QuadraticRoots(uint8_t sum, uint8_t product, int firstE, int n, uint8_t& x1,
                                      uint8_t& x2) const
{
    bool found = false;
    // Only pairs whose second exponent is above the first and below n count, which rejects a
    // double root; a quadratic has at most two roots, so at most one pair matches.
    for (int e = firstE; e < n; ++e) {
        const uint8_t x = m_galois.Power(e);
        const uint8_t other = x ^ sum;
        if (other == 0 || m_galois.Multiply(x, other) != product)
            continue;
        const int otherE = m_galois.Log(other);
        if (otherE > e && otherE < n) {
            x1 = x;
            x2 = other;
            found = true;
        }
    }
    return found;
}

uint8_t CKVBReedSolomon2::Evaluate(const Poly& p, int degree, uint8_t x) const
{
    uint8_t v = 0;
    for (int i = degree; i >= 0; --i)
        v = m_galois.Multiply(v, x) ^ p[i];
    return v;
}

uint8_t CKVBReedSolomon2::EvaluateDerivative(const Poly& p, int degree, uint8_t x) const
{
    // In characteristic 2 only the odd terms survive: sum of p[i] x^(i-1), i odd.
    const uint8_t x2 = m_galois.Multiply(x, x);
    uint8_t v = 0;
    // The walk starts at the highest odd index not above degree: for degree 4, v = p[3] x^2 +
    // p[1].
    for (int i = (degree % 2 == 1) ? degree : degree - 1; i >= 1; i -= 2)
        v = m_galois.Multiply(v, x2) ^ p[i];
    return v;
}

bool CKVBReedSolomon2::Forney(unsigned char* block, int n, const Poly& s, const Poly& lambda, int degree,
                              const Poly& roots) const
{
    // Error evaluator: S(x) * Lambda(x), terms of degree below the locator's.
    Poly omega{};
    for (int i = 0; i < degree; ++i)
        for (int j = 0; j <= i; ++j)
            omega[i] ^= m_galois.Multiply(s[j], lambda[i - j]);

    // scale is (1 - first root) mod 255, kept nonnegative: 1 for first root 0, so the value is
    // multiplied by X, and 0 for first root 1, so no factor.
    const int scale = ((1 - m_galois.FirstRoot()) % 255 + 255) % 255;
    for (int k = 0; k < degree; ++k) {
        const uint8_t x = roots[k];
        const uint8_t xInv = m_galois.Inverse(x);
        const uint8_t num = Evaluate(omega, degree - 1, xInv);
        // A zero numerator is a zero error value, so the byte is left as it is.
        if (num == 0)
            continue;
        const uint8_t den = EvaluateDerivative(lambda, degree, xInv);
        if (den == 0)
            return false;
        const uint8_t xScale = m_galois.Power((m_galois.Log(x) * scale) % 255);
        // Locator 2^e marks the coefficient of x^e, which is byte n - 1 - e.
        block[n - 1 - m_galois.Log(x)] ^= m_galois.Multiply(xScale, m_galois.Divide(num, den));
    }
    return true;
}
