/*
 * Tests the four-state customer barcode codec by encoding digit strings into 65 bar letters (A, D,
 * F, T) and decoding them back. It checks the published examples and vectors read from a
 * tab-separated data file, then random codes, bad input, output capacity and damaged bars. The
 * fixture copies narrow strings into 16-bit buffers of 128 units and narrows the result, so an
 * empty string means the codec wrote nothing. Tests at the end cover the helper arithmetic
 * directly: N-of-13 tables, numbers held one byte per element, and digit strings.
 */
#include "CKVBOneCodeEnc.h"
#include "OneCodeArithmetic.h"

#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Widens each byte by value, so only ASCII input keeps its meaning.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Keeps only the low byte of each unit; a char16_t array passed in converts only up to its first
// zero unit.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

class OneCodeEncTest : public ::testing::Test {
protected:
    // Encodes a copy of digits; returns "" when nothing was written.
    std::string Encode(const std::string& digits)
    {
        // Encode gets a mutable pointer and may rewrite its input (SeparatorsAreIgnored sees the
        // separators removed), so the caller's string is copied first.
        std::u16string in = U16(digits);
        // Zeroed so that an Encode that refuses its input leaves an empty string.
        char16_t bars[128] = {};
        codec_.Encode(in.data(), bars, 128);
        return Narrow(bars);
    }

    std::string Decode(const std::string& bars)
    {
        const std::u16string in = U16(bars);
        char16_t digits[128] = {};
        codec_.Decode(in.c_str(), digits, 128);
        return Narrow(digits);
    }

    CKVBOneCodeEnc codec_;
};

struct Vector {
    std::string digits;
    std::string bars;
};

// Bar letters that zint -b 85 draws (data/intelligent-mail/make-vectors.py).
std::vector<Vector> ZintVectors()
{
    // If the file cannot be opened the loop reads nothing and the result is empty; the size
    // assertion in ZintDrawingsBothWays catches that.
    std::ifstream in(std::string(KELVRO_TEST_DATA) +
                     "/engine/decoders/intellimail/data/intelligent-mail/vectors.tsv");
    std::vector<Vector> vectors;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // Each line holds the digits, one tab, then the bar letters.
        const size_t tab = line.find('\t');
        vectors.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return vectors;
}

// The examples published with the four-state customer barcode standard.
const Vector kPublished[] = {
    {"01234567094987654321", "ATTFATTDTTADTAATTDTDTATTDAFDDFADFDFTFFFFFTATFAAAATDFFTDAADFTFDTDT"},
    {"0123456709498765432101234", "DTTAFADDTTFTDTFTFDTDDADADAFADFATDDFTAAAFDTTADFAAATDFDTDFADDDTDFFT"},
    {"01234567094987654321012345678", "ADFTTAFDTTTTFATTADTAAATFTFTATDAAAFDDADATATDTDTTDFDTDATADADTDFFTFA"},
    {"0123456709498765432101234567891", "AADTFFDFTDADTAADAATFDTDDAAADDTDTTDAFADADDDTFFFDDTTTADFAAADFTDAADA"},
};

TEST_F(OneCodeEncTest, PublishedExamplesBothWays)
{
    for (const Vector& v : kPublished) {
        EXPECT_EQ(Encode(v.digits), v.bars) << v.digits;
        EXPECT_EQ(Decode(v.bars), v.digits) << v.digits;
    }
}

TEST_F(OneCodeEncTest, ZintDrawingsBothWays)
{
    const std::vector<Vector> vectors = ZintVectors();
    // Guards against a missing or truncated vectors file, which would otherwise pass vacuously.
    ASSERT_GE(vectors.size(), 60u);
    std::set<size_t> routingLengths;
    for (const Vector& v : vectors) {
        EXPECT_EQ(Encode(v.digits), v.bars) << v.digits;
        EXPECT_EQ(Decode(v.bars), v.digits) << v.digits;
        // The first 20 digits are the tracking code; what remains is the routing code, whose
        // length must be 0, 5, 9 or 11.
        routingLengths.insert(v.digits.size() - 20);
    }
    EXPECT_EQ(routingLengths, (std::set<size_t>{0, 5, 9, 11}));
}

TEST_F(OneCodeEncTest, InvertedTwoOf13Characters)
{
    // In these codes the frame check sequence inverts characters that come
    // from the 2-of-13 table (codewords E, F and I of the first, the
    // fcs-shifted codeword A of the second, I of the third).
    const std::set<std::string> wanted = {"00000000000000000000000000000", "9499999999999999999999999999999",
                                          "94012345678901234567"};
    int found = 0;
    for (const Vector& v : ZintVectors()) {
        if (!wanted.count(v.digits))
            continue;
        ++found;
        EXPECT_EQ(Encode(v.digits), v.bars) << v.digits;
        EXPECT_EQ(Decode(v.bars), v.digits) << v.digits;
    }
    EXPECT_EQ(found, 3);
}

TEST_F(OneCodeEncTest, RoutingBoundariesKeepTheirLength)
{
    // Each boundary is in the zint vectors; decoding must give the routing
    // code back with its own number of digits, including values above 2^32.
    const std::string tracking = "00000000000000000000";
    // Whatever the routing length, the bars are always 65 letters, so decoding alone must recover
    // whether 0, 5, 9 or 11 digits were encoded.
    for (const std::string routing : {"", "00000", "99999", "000000000", "999999999", "00000000000", "99999999999"}) {
        const std::string bars = Encode(tracking + routing);
        ASSERT_EQ(bars.size(), 65u) << routing;
        EXPECT_EQ(Decode(bars), tracking + routing);
    }
    // Barcode identifier 94 at the top of the range.
    const std::string top = "9499999999999999999999999999999";
    EXPECT_EQ(Decode(Encode(top)), top);
}

TEST_F(OneCodeEncTest, SeparatorsAreIgnored)
{
    std::u16string digits = u"01 234567.094-987654321-01234";
    char16_t bars[70] = {};
    codec_.Encode(digits.data(), bars, 70);
    EXPECT_EQ(Narrow(bars), kPublished[1].bars);
    EXPECT_EQ(Narrow(digits.c_str()), kPublished[1].digits);
}

TEST_F(OneCodeEncTest, RandomCodesRoundTrip)
{
    // Covers characters of both tables, inverted or not, in every position.
    std::mt19937 rng(138);
    for (int i = 0; i < 3000; ++i) {
        // The second digit is kept to 0-4; the bad input "0523..." below shows that a 5 there is
        // refused.
        std::string digits = std::to_string(rng() % 10) + std::to_string(rng() % 5);
        for (int k = 0; k < 18; ++k)
            digits += std::to_string(rng() % 10);
        const int lengths[] = {0, 5, 9, 11};
        for (int k = lengths[rng() % 4]; k > 0; --k)
            digits += std::to_string(rng() % 10);
        const std::string bars = Encode(digits);
        ASSERT_EQ(bars.size(), 65u) << digits;
        ASSERT_EQ(Decode(bars), digits);
    }
}

TEST_F(OneCodeEncTest, EncodeRefusesBadInputAndSmallBuffers)
{
    // In order: empty, 19 digits, second digit 5, a letter in the tracking code, a letter in the
    // routing code.
    for (const std::string bad : {"", "0123456709498765432", "0523456709498765432101234",
                                  "0123456709498765432A", "01234567094987654321012X4"}) {
        EXPECT_EQ(Encode(bad), "") << bad;
    }
    // 65 letters need a 66th unit for the terminator.
    std::u16string digits = U16(kPublished[0].digits);
    // Filled with '#' so that any write, including a lone terminator, is visible.
    std::vector<char16_t> bars(70, u'#');
    codec_.Encode(digits.data(), bars.data(), 65);
    EXPECT_EQ(bars, std::vector<char16_t>(70, u'#'));
    codec_.Encode(digits.data(), bars.data(), 66);
    EXPECT_EQ(Narrow(std::u16string(bars.data(), 65)), kPublished[0].bars);
    EXPECT_EQ(bars[65], 0);
    EXPECT_EQ(bars[66], u'#');
    codec_.Encode(nullptr, bars.data(), 66);
    codec_.Encode(digits.data(), nullptr, 66);
}

TEST_F(OneCodeEncTest, DecodeRefusesBadBars)
{
    // This example carries an 11-digit routing code, the longest.
    const std::string good = kPublished[3].bars;
    // All full bars or all trackers give characters in neither table.
    EXPECT_EQ(Decode(std::string(65, 'F')), "");
    EXPECT_EQ(Decode(std::string(65, 'T')), "");
    // One letter short or one letter too many must both be refused, not decoded from a prefix.
    EXPECT_EQ(Decode(good.substr(0, 64)), "");
    EXPECT_EQ(Decode(good + "T"), "");
    EXPECT_EQ(Decode(""), "");

    // A damaged bar either fails to decode or decodes to digits whose
    // re-encoding differs: the frame check sequence catches it.
    for (size_t k = 0; k < good.size(); ++k) {
        for (char letter : std::string("TADF")) {
            if (letter == good[k])
                continue;
            std::string damaged = good;
            damaged[k] = letter;
            const std::string digits = Decode(damaged);
            if (!digits.empty()) {
                EXPECT_NE(Encode(digits), damaged) << "bar " << k << " " << letter;
            }
        }
    }
}

TEST_F(OneCodeEncTest, DecodeHonoursCapacity)
{
    const std::u16string bars = U16(kPublished[3].bars);
    std::vector<char16_t> digits(16, u'#');
    // Capacity 10 holds 9 digits and the terminator, so digits[10] must keep its '#'.
    codec_.Decode(bars.c_str(), digits.data(), 10);
    EXPECT_EQ(Narrow(digits.data()), kPublished[3].digits.substr(0, 9));
    EXPECT_EQ(digits[10], u'#');
    codec_.Decode(nullptr, digits.data(), 10);
    codec_.Decode(bars.c_str(), nullptr, 10);
}

TEST(OneCodeArithmeticTest, Nof13Tables)
{
    CKVBOneCodeEnc codec;
    // These are the binomial counts: C(13,5) = 1287 and C(13,2) = 78.
    EXPECT_EQ(codec.FiveOf13Size(), 1287);
    EXPECT_EQ(codec.TwoOf13Size(), 78);

    for (const auto& [n, size] : {std::pair{5, 1287}, std::pair{2, 78}}) {
        // One element past the table stays -1 to show nothing is written beyond size.
        std::vector<int32_t> table(size + 1, -1);
        ASSERT_EQ(BuildNof13Table(table.data(), n, size), 1);
        EXPECT_EQ(table[size], -1);
        std::set<int32_t> distinct(table.begin(), table.begin() + size);
        EXPECT_EQ(distinct.size(), static_cast<size_t>(size));
        for (int i = 0; i < size; ++i)
            EXPECT_EQ(std::popcount(static_cast<unsigned>(table[i])), n);
        // A wrong size is reported and never written past.
        std::vector<int32_t> small(size - 1, -1);
        // Too small and too large a size both fail with 0 rather than filling part of the table.
        EXPECT_EQ(BuildNof13Table(small.data(), n, size - 1), 0);
        EXPECT_EQ(BuildNof13Table(table.data(), n, size + 1), 0);
    }
    // First entries: the lowest value and its reverse.
    int32_t two[78];
    ASSERT_EQ(BuildNof13Table(two, 2, 78), 1);
    // 0x0003 sets bits 0 and 1; 0x1800 sets bits 11 and 12, its mirror within 13 bits.
    EXPECT_EQ(two[0], 0x0003);
    EXPECT_EQ(two[1], 0x1800);
}

TEST(OneCodeArithmeticTest, ByteNumbers)
{
    int32_t bytes[13] = {};
    // The most significant byte comes first: 0x1FF puts 0x01 in bytes[11] and 0xFF in bytes[12].
    ASSERT_EQ(AddToBytes(bytes, 13, 0x1FF), 1);
    EXPECT_EQ(bytes[12], 0xFF);
    EXPECT_EQ(bytes[11], 0x01);
    // Multiplying by 256 shifts one byte left: 0x1FF becomes 0x1FF00.
    ASSERT_EQ(MultiplyBytes(bytes, 13, 256), 1);
    EXPECT_EQ(bytes[10], 0x01);
    EXPECT_EQ(bytes[11], 0xFF);
    EXPECT_EQ(bytes[12], 0x00);
    ASSERT_EQ(AddToBytes(bytes, 13, -1), 1);   // borrows through the zero byte
    EXPECT_EQ(bytes[11], 0xFE);
    EXPECT_EQ(bytes[12], 0xFF);
    // 0x1FF00 - 1 = 0x1FEFF; the return value is the remainder of the division.
    EXPECT_EQ(DivideBytes(bytes, 13, 10), 0x1FEFF % 10);
    EXPECT_EQ(AddToBytes(nullptr, 13, 1), 0);
    EXPECT_EQ(MultiplyBytes(bytes, 0, 2), 0);
}

TEST(OneCodeArithmeticTest, DigitStrings)
{
    char16_t out[16];
    // A width of -1 writes the number without padding; a positive width pads with leading zeros,
    // as 42 at width 5 gives "00042".
    UInt64ToDigits(0, -1, out, 16);
    EXPECT_EQ(std::u16string(out), u"0");
    UInt64ToDigits(42, 5, out, 16);
    EXPECT_EQ(std::u16string(out), u"00042");
    UInt64ToDigits(99999999999ull, 11, out, 16);
    EXPECT_EQ(std::u16string(out), u"99999999999");
    // Six digits need seven units with the terminator; capacity 6 leaves an empty string instead
    // of a cut-off number.
    UInt64ToDigits(123456, -1, out, 6);   // no room for the terminator
    EXPECT_EQ(std::u16string(out), u"");
    EXPECT_EQ(DigitsToUInt64(u"99999999999"), 99999999999ull);
    EXPECT_EQ(DigitsToUInt64(nullptr), 0u);

    char16_t text[] = u"1-2 3.4-";
    // Every character found in the set is removed and the rest close up in place.
    RemoveChars(text, u" -.");
    EXPECT_EQ(std::u16string(text), u"1234");
}

} // namespace
