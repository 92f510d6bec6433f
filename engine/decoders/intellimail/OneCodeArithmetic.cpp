/*
 * Helpers for the Intelligent Mail codec: the N-of-13 character tables, the CRC-11 frame check,
 * and big numbers held as big-endian base-256 digits, one byte value per int32 slot, which callers
 * build up by multiply-and-add and take apart by division. Decimal strings in 16-bit text carry
 * values in and out of uint64.
 */
#include "OneCodeArithmetic.h"

#include <bit>

namespace {

// Mirrors the 13 bits: bit i moves to bit 12 - i, so 1 becomes 4096.
int Reverse13(int value)
{
    int r = 0;
    for (int i = 0; i < 13; ++i)
        if (value & (1 << i))
            r |= 1 << (12 - i);
    return r;
}

} // namespace

int BuildNof13Table(int32_t* table, int n, int64_t size)
{
    if (!table || size < 1)
        return 0;
    int64_t front = 0;
    int64_t back = size - 1;
    for (int c = 0; c < 8192; ++c) {
        if (std::popcount(static_cast<unsigned>(c)) != n)
            continue;
        const int r = Reverse13(c);
        // A value below its reverse is stored together with it as a pair; a value above its
        // reverse was already stored as that pair's second member and is skipped.
        if (c < r) {
            if (front + 1 > back)
                return 0;
            table[front++] = c;
            table[front++] = r;
        } else if (c == r) {
            if (back < front)
                return 0;
            table[back--] = c;
        }
    }
    // Success needs the front and the back to meet exactly, with every slot filled once.
    return front == back + 1 ? 1 : 0;
}

int Crc11(const int32_t* bytes, int count)
{
    const int generator = 0x0F35;
    int fcs = 0x07FF;
    if (!bytes)
        return fcs;
    for (int i = 0; i < count; ++i) {
        // The first byte carries only six bits of the number.
        const int firstBit = i == 0 ? 2 : 0;
        // Shifting by 3 lines up byte bit 7 with check bit 10; the first byte is shifted two more,
        // so its loop starts at its bit 5 and takes six bits.
        int data = (bytes[i] & 0xFF) << 3;
        data <<= firstBit;
        for (int bit = firstBit; bit < 8; ++bit) {
            if ((fcs ^ data) & 0x400)
                fcs = (fcs << 1) ^ generator;
            else
                fcs <<= 1;
            fcs &= 0x7FF;
            data <<= 1;
        }
    }
    return fcs;
}

int AddToBytes(int32_t* bytes, int count, int64_t addend)
{
    if (!bytes || count < 1)
        return 0;
    int64_t carry = addend;
    for (int i = count - 1; i >= 0 && carry != 0; --i) {
        const int64_t sum = bytes[i] + carry;
        bytes[i] = static_cast<int32_t>(sum & 0xFF);
        // The loop stops once the carry is zero; a carry past bytes[0] is dropped.
        carry = sum >> 8; // arithmetic shift: a borrow stays negative
    }
    return 1;
}

int MultiplyBytes(int32_t* bytes, int count, int factor)
{
    if (!bytes || count < 1)
        return 0;
    int64_t carry = 0;
    for (int i = count - 1; i >= 0; --i) {
        const int64_t product = static_cast<int64_t>(bytes[i]) * factor + carry;
        bytes[i] = static_cast<int32_t>(product & 0xFF);
        // As in AddToBytes, a carry past bytes[0] is lost.
        carry = product >> 8;
    }
    return 1;
}

int DivideBytes(int32_t* bytes, int count, int divisor)
{
    if (!bytes || count < 1 || divisor < 1)
        return 0;
    int64_t remainder = 0;
    for (int i = 0; i < count; ++i) {
        // Division runs from the most significant byte, each remainder carried down into the next.
        const int64_t current = (remainder << 8) | (bytes[i] & 0xFF);
        bytes[i] = static_cast<int32_t>(current / divisor);
        remainder = current % divisor;
    }
    return static_cast<int>(remainder);
}

uint64_t DigitsToUInt64(const char16_t* digits)
{
    uint64_t value = 0;
    if (!digits)
        return 0;
    for (const char16_t* p = digits; *p; ++p)
        value = value * 10 + static_cast<uint64_t>(*p - u'0');
    return value;
}

void UInt64ToDigits(uint64_t value, int width, char16_t* out, int capacity)
{
    if (!out || capacity < 1)
        return;
    char16_t reversed[21];
    int length = 0;
    do {
        reversed[length++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    // Example: value 7 with width 5 prints "00007"; width -1 never pads.
    const int total = width > length ? width : length;
    if (total + 1 > capacity) {
        out[0] = 0;
        return;
    }
    int pos = 0;
    for (int i = length; i < total; ++i)
        out[pos++] = u'0';
    while (length > 0)
        out[pos++] = reversed[--length];
    out[pos] = 0;
}

void RemoveChars(char16_t* text, const char16_t* set)
{
    if (!text || !set)
        return;
    char16_t* to = text;
    for (const char16_t* from = text; *from; ++from) {
        bool remove = false;
        for (const char16_t* s = set; *s; ++s)
            remove = remove || *s == *from;
        if (!remove)
            *to++ = *from;
    }
    *to = 0;
}
