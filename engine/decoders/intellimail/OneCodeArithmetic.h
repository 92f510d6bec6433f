#pragma once

// Arithmetic helpers of the Intelligent Mail codec: the N-of-13 character
// tables, the CRC-11 frame check sequence, big-endian byte numbers and
// decimal digit strings in 16-bit text.

#include <cstdint>

// Fills table with every 13-bit value of exactly n set bits: a value and its
// bit reverse as a pair from the front, a value equal to its reverse from the
// back. 1 when exactly size entries were produced, else 0.
int BuildNof13Table(int32_t* table, int n, int64_t size);

// The 11-bit frame check sequence (generator 0x0F35, start 0x07FF) over the
// low six bits of bytes[0] and all bits of bytes[1..count-1].
int Crc11(const int32_t* bytes, int count);

// bytes[0..count-1] is a big-endian number, one byte value per slot.
// Adds a signed addend, carrying or borrowing toward bytes[0]; 0 for no array
// or count < 1, else 1.
int AddToBytes(int32_t* bytes, int count, int64_t addend);
// Multiplies by a small non-negative factor; 0 for no array or count < 1, else 1.
int MultiplyBytes(int32_t* bytes, int count, int factor);
// Divides by a small positive divisor in place and returns the remainder
// (0 for no array, count < 1 or a divisor below 1).
int DivideBytes(int32_t* bytes, int count, int divisor);

// Value of a decimal string, each character taken minus '0'; 0 for null or empty.
uint64_t DigitsToUInt64(const char16_t* digits);
// Decimal digits of value, zero-padded to width (-1: no padding); out is left
// empty when the digits and the terminator do not fit in capacity units.
void UInt64ToDigits(uint64_t value, int width, char16_t* out, int capacity);

// Removes every character of set from text, in place.
void RemoveChars(char16_t* text, const char16_t* set);
