/*
 * Fills the GF(256) exponent and logarithm tables by repeated doubling from 1.
 */
#include "CKVBGalois.h"

void CKVBGalois::SetField(int polynomialLowByte, int firstRoot)
{
    m_polynomial = polynomialLowByte & 0xFF;
    m_firstRoot = firstRoot;
}

void CKVBGalois::BuildTables()
{
    int x = 1;
    for (int i = 0; i < 255; ++i) {
        m_exp[i] = static_cast<uint8_t>(x);
        // The second copy lets Multiply and Divide index sums up to 509 without a modulo.
        m_exp[i + 255] = static_cast<uint8_t>(x);
        m_log[x] = static_cast<uint8_t>(i);
        x <<= 1;
        if (x & 0x100)
            x = (x & 0xFF) ^ m_polynomial;
    }
    m_log[0] = 0;
}
