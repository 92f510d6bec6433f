/*
 * Encodes 20 tracking digits and optional routing digits into 65 bar letters and back. Encode
 * packs the digits into one number twice: as 13 big-endian bytes for the CRC-11 frame check, and
 * as a decimal string that ComputeCodewords splits into ten codewords. Each codeword picks a
 * 13-bit character from the five-of-13 or two-of-13 table built in the constructor, and the check
 * value inverts characters and shifts codeword A. The bar tables then route character bits to
 * bars. Decode runs the same steps backward, accepting a character or its inverse.
 */
#include "CKVBOneCodeEnc.h"

#include "OneCodeArithmetic.h"

#include <algorithm>
#include <string>

namespace {

// Bar-to-character map of the four-state customer barcode: for each bar, the
// character (A..J as 0..9) and the bit that its ascender and its descender show.
const int32_t kAscenderChar[65] = {
    4, 0, 2, 6, 3, 5, 1, 9, 8, 7, 1, 2, 0,
    6, 4, 8, 2, 9, 5, 3, 0, 1, 3, 7, 4, 6,
    8, 9, 2, 0, 5, 1, 9, 4, 3, 8, 6, 7, 1,
    2, 4, 3, 9, 5, 7, 8, 3, 0, 2, 1, 4, 0,
    9, 1, 7, 0, 2, 4, 6, 3, 7, 1, 9, 5, 8,
};
const int32_t kDescenderChar[65] = {
    7, 1, 9, 5, 8, 0, 2, 4, 6, 3, 5, 8, 9,
    7, 3, 0, 6, 1, 7, 4, 6, 8, 9, 2, 5, 1,
    7, 5, 4, 3, 8, 7, 6, 0, 2, 5, 4, 9, 3,
    0, 1, 6, 8, 2, 0, 4, 5, 9, 6, 7, 5, 2,
    6, 3, 8, 5, 1, 9, 8, 7, 4, 0, 2, 6, 3,
};
const int32_t kAscenderBit[65] = {
    3, 0, 8, 11, 1, 12, 8, 11, 10, 6, 4, 12, 2,
    7, 9, 6, 7, 9, 2, 8, 4, 0, 12, 7, 10, 9,
    0, 7, 10, 5, 7, 9, 6, 8, 2, 12, 1, 4, 2,
    0, 1, 5, 4, 6, 12, 1, 0, 9, 4, 7, 5, 10,
    2, 6, 9, 11, 2, 12, 6, 7, 5, 11, 0, 3, 2,
};
const int32_t kDescenderBit[65] = {
    2, 10, 12, 5, 9, 1, 5, 4, 3, 9, 11, 5, 10,
    1, 6, 3, 4, 1, 10, 0, 2, 11, 8, 6, 1, 12,
    3, 8, 6, 4, 4, 11, 0, 6, 1, 9, 11, 5, 3,
    7, 3, 10, 7, 11, 8, 2, 10, 3, 5, 8, 0, 3,
    12, 11, 8, 4, 5, 1, 3, 0, 7, 12, 9, 8, 10,
};

// There are 1287 13-bit values with five set bits and 78 with two, so codewords 0..1364 cover both
// tables, the two-of-13 ones following.
constexpr int kCodewordCount = 10;
constexpr int kFiveOf13Count = 1287;
constexpr int kTwoOf13Count = 78;
constexpr int kByteCount = 13;
constexpr int kMaxNumberDigits = 510;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int Invert(int character) { return ~character & 0x1FFF; }

// Routing value: 0 without routing digits, else the routing number offset by
// the count of shorter routing codes.
uint64_t RoutingValue(const char16_t* routing, size_t length)
{
    // Example: routing "00000" gives 1 and a nine-digit "000000000" gives 100001, just past the
    // 100000 five-digit values, so each length maps to its own range.
    const uint64_t value = DigitsToUInt64(routing);
    switch (length) {
    case 5: return value + 1;
    case 9: return value + 100001;
    case 11: return value + 1000100001;
    default: return 0;
    }
}

// Quotient of a decimal string by a small divisor, without leading zeros
// ("0" for a zero quotient); the remainder goes to remainder.
std::u16string DivideDecimal(const std::u16string& number, int64_t divisor, int64_t& remainder)
{
    std::u16string quotient;
    remainder = 0;
    for (char16_t c : number) {
        // Long division from the leading digit: "1234" by 636 gives quotient digits 0, 0, 0, 1 and
        // remainder 598, so the quotient is "1" once leading zeros are dropped.
        const int64_t current = remainder * 10 + (c - u'0');
        const int64_t digit = current / divisor;
        remainder = current % divisor;
        if (!quotient.empty() || digit != 0)
            quotient.push_back(static_cast<char16_t>(u'0' + digit));
    }
    return quotient.empty() ? u"0" : quotient;
}

} // namespace

CKVBOneCodeEnc::CKVBOneCodeEnc()
{
    // A size stays 0 when its table does not build, so CodewordOf then finds no character there.
    if (BuildNof13Table(m_fiveOf13, 5, kFiveOf13Count))
        m_fiveOf13Size = kFiveOf13Count;
    if (BuildNof13Table(m_twoOf13, 2, kTwoOf13Count))
        m_twoOf13Size = kTwoOf13Count;
}

void CKVBOneCodeEnc::Encode(char16_t* digits, char16_t* bars, int capacity)
{
    // The 65 letters and the terminator.
    if (!digits || !bars || capacity < kBarCount + 1)
        return;
    RemoveChars(digits, u" -.");

    const std::u16string text(digits);
    if (text.size() < 20 || !std::all_of(text.begin(), text.end(), IsDigit) || text[1] > u'4')
        return;
    const uint64_t routing = RoutingValue(text.c_str() + 20, text.size() - 20);

    int32_t bytes[kByteCount] = {};
    // The number is ((routing x 10 + d0) x 5 + d1) followed by d2..d19 in decimal; d1 is taken in
    // base 5, which is why it may not exceed 4.
    AddToBytes(bytes, kByteCount, static_cast<int64_t>(routing));
    MultiplyBytes(bytes, kByteCount, 10);
    AddToBytes(bytes, kByteCount, text[0] - u'0');
    MultiplyBytes(bytes, kByteCount, 5);
    AddToBytes(bytes, kByteCount, text[1] - u'0');
    for (int i = 2; i < 20; ++i) {
        MultiplyBytes(bytes, kByteCount, 10);
        AddToBytes(bytes, kByteCount, text[i] - u'0');
    }

    // The same number in decimal: the leading part, then the 18 digits d2..d19.
    char16_t number[64] = {};
    UInt64ToDigits((routing * 10 + (text[0] - u'0')) * 5 + (text[1] - u'0'), -1, number, 64);
    const std::u16string decimal = std::u16string(number) + text.substr(2, 18);

    const int fcs = Crc11(bytes, kByteCount);
    if (!ComputeCodewords(decimal.c_str()))
        return;
    // Codeword J is doubled, so it is always even, and bit 10 of the check moves A up by 659;
    // Decode undoes both, halving J and taking 659 off an A above 658.
    m_codewords[9].value *= 2;
    if (fcs & 0x400)
        m_codewords[0].value += 659;

    int characters[kCodewordCount];
    for (int i = 0; i < kCodewordCount; ++i) {
        const int64_t codeword = m_codewords[i].value;
        // A value past both tables, such as the 1365 that ComputeCodewords gives for a too large
        // A, leaves bars unwritten.
        if (codeword < 0 || codeword >= 1365)
            return;
        int c = codeword < kFiveOf13Count ? m_fiveOf13[codeword] : m_twoOf13[codeword - kFiveOf13Count];
        // Check bits 0..9 each invert one of characters A..J.
        if (fcs & (1 << i))
            c = Invert(c);
        characters[i] = c;
    }

    for (int b = 0; b < kBarCount; ++b) {
        // Each bar shows two bits, its ascender from one character and its descender from another,
        // as the four tables give; both set make a full bar, neither a tracker.
        const bool ascender = (characters[kAscenderChar[b]] >> kAscenderBit[b]) & 1;
        const bool descender = (characters[kDescenderChar[b]] >> kDescenderBit[b]) & 1;
        bars[b] = ascender ? (descender ? u'F' : u'A') : (descender ? u'D' : u'T');
    }
    bars[kBarCount] = 0;
}

void CKVBOneCodeEnc::Decode(const char16_t* bars, char16_t* digits, int capacity) const
{
    if (!bars || !digits || capacity < 1)
        return;
    digits[0] = 0;
    if (std::u16string_view(bars).size() != kBarCount)
        return;

    int characters[kCodewordCount] = {};
    for (int b = 0; b < kBarCount; ++b) {
        const char16_t letter = bars[b];
        if (letter == u'T')
            continue;
        // A and F set the ascender bit, D and F the descender bit; T sets neither.
        if (letter != u'D')
            characters[kAscenderChar[b]] |= 1 << kAscenderBit[b];
        if (letter != u'A')
            characters[kDescenderChar[b]] |= 1 << kDescenderBit[b];
    }

    int codewords[kCodewordCount];
    for (int i = 0; i < kCodewordCount; ++i) {
        // The inverted form is accepted too, since the frame check inverted some characters; a
        // character in neither table leaves digits empty.
        codewords[i] = CodewordOf(characters[i]);
        if (codewords[i] < 0)
            return;
    }
    codewords[9] /= 2;
    if (codewords[0] > 658)
        codewords[0] -= 659;

    int32_t bytes[kByteCount] = {};
    AddToBytes(bytes, kByteCount, codewords[0]);
    for (int i = 1; i <= 8; ++i) {
        // A mixed-radix number: A, then B..I in base 1365, then J in base 636, the reverse of the
        // divisions in ComputeCodewords.
        MultiplyBytes(bytes, kByteCount, 1365);
        AddToBytes(bytes, kByteCount, codewords[i]);
    }
    MultiplyBytes(bytes, kByteCount, 636);
    AddToBytes(bytes, kByteCount, codewords[9]);

    char16_t text[64] = {};
    // Digits come off the low end: eighteen divisions by 10 give d19 back to d2, each prepended so
    // they read in order, then base 5 gives d1 and base 10 gives d0.
    for (int i = 0; i < 18; ++i)
        PrependNumber(DivideBytes(bytes, kByteCount, 10), text, 64);
    PrependNumber(DivideBytes(bytes, kByteCount, 5), text, 64);
    PrependNumber(DivideBytes(bytes, kByteCount, 10), text, 64);

    // What remains is the routing value; it stays far below 2^64.
    uint64_t routing = 0;
    for (int i = 0; i < kByteCount; ++i)
        routing = (routing << 8) | static_cast<uint64_t>(bytes[i] & 0xFF);
    // The ranges mirror RoutingValue: an 11-digit code starts at 1000100001, a 9-digit one at
    // 100001, a 5-digit one at 1; routing 0 adds no digits. The width pads, so value 1 prints as
    // "00000".
    if (routing > 1000100000)
        AppendNumber(routing - 1000100001, 11, text, 64);
    else if (routing > 100000)
        AppendNumber(routing - 100001, 9, text, 64);
    else if (routing > 0)
        AppendNumber(routing - 1, 5, text, 64);

    int length = 0;
    // The copy stops at capacity - 1 units, cutting a longer result.
    while (text[length] && length < capacity - 1) {
        digits[length] = text[length];
        ++length;
    }
    digits[length] = 0;
}

bool CKVBOneCodeEnc::ComputeCodewords(const char16_t* number)
{
    if (!number)
        return false;
    std::u16string value(number);
    if (value.size() > kMaxNumberDigits)
        return false;

    m_codewords[0].modulus = 659;
    for (int i = 1; i <= 8; ++i)
        m_codewords[i].modulus = 1365;
    m_codewords[9].modulus = 636;

    for (int i = kCodewordCount - 1; i >= 1; --i)
        value = DivideDecimal(value, m_codewords[i].modulus, m_codewords[i].value);
    // A too large for any character: Encode then refuses it.
    m_codewords[0].value = value.size() > 5 ? 1365 : static_cast<int64_t>(DigitsToUInt64(value.c_str()));
    return true;
}

int CKVBOneCodeEnc::CodewordOf(int character) const
{
    const auto indexIn = [](const int32_t* table, int64_t size, int value) -> int {
        const int32_t* end = table + size;
        const int32_t* found = std::find(table, end, value);
        return found == end ? -1 : static_cast<int>(found - table);
    };
    int index = indexIn(m_fiveOf13, m_fiveOf13Size, character);
    if (index < 0)
        index = indexIn(m_fiveOf13, m_fiveOf13Size, Invert(character));
    if (index >= 0)
        return index;
    index = indexIn(m_twoOf13, m_twoOf13Size, character);
    if (index < 0)
        index = indexIn(m_twoOf13, m_twoOf13Size, Invert(character));
    return index < 0 ? -1 : kFiveOf13Count + index;
}

void CKVBOneCodeEnc::AppendNumber(uint64_t value, int width, char16_t* text, int capacity)
{
    const size_t length = std::u16string_view(text).size();
    if (static_cast<int>(length) < capacity)
        UInt64ToDigits(value, width, text + length, capacity - static_cast<int>(length));
}

void CKVBOneCodeEnc::PrependNumber(uint64_t value, char16_t* text, int capacity)
{
    char16_t number[21] = {};
    UInt64ToDigits(value, -1, number, 21);
    const std::u16string joined = std::u16string(number) + text;
    if (static_cast<int>(joined.size()) + 1 > capacity)
        return;
    std::copy(joined.begin(), joined.end(), text);
    text[joined.size()] = 0;
}
