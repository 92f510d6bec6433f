#include "CKVBReedSolomon2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <set>
#include <vector>

namespace {

using Block = std::vector<unsigned char>;

// A plain systematic encoder for the same code (GF(256), 0x11D, roots
// 2^0 .. 2^(nEC-1)), kept apart from the decoder so that it can serve as its
// oracle. It reproduces the QR Code version 1-M example block below.
class ReferenceEncoder {
public:
    ReferenceEncoder()
    {
        int x = 1;
        for (int i = 0; i < 255; ++i) {
            exp_[i] = static_cast<unsigned char>(x);
            log_[x] = i;
            x = (x << 1) ^ ((x & 0x80) ? 0x11D : 0);
        }
    }

    unsigned char Mul(unsigned char a, unsigned char b) const
    {
        return (a && b) ? exp_[(log_[a] + log_[b]) % 255] : 0;
    }

    Block Encode(const Block& data, int nEC) const
    {
        // Generator (x - 2^0)(x - 2^1)...(x - 2^(nEC-1)), highest power first.
        Block gen{1};
        for (int i = 0; i < nEC; ++i) {
            Block next(gen.size() + 1, 0);
            for (size_t j = 0; j < gen.size(); ++j) {
                next[j] ^= gen[j];
                next[j + 1] ^= Mul(gen[j], exp_[i]);
            }
            gen = next;
        }
        Block rem(nEC, 0);
        for (unsigned char d : data) {
            const unsigned char factor = d ^ rem[0];
            std::rotate(rem.begin(), rem.begin() + 1, rem.end());
            rem.back() = 0;
            for (int j = 0; j < nEC; ++j)
                rem[j] ^= Mul(gen[j + 1], factor);
        }
        Block block = data;
        block.insert(block.end(), rem.begin(), rem.end());
        return block;
    }

private:
    unsigned char exp_[255] = {};
    int log_[256] = {};
};

const Block kExampleData = {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11,
                            0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11};
const Block kExampleCheck = {0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55};

Block ExampleBlock()
{
    Block block = kExampleData;
    block.insert(block.end(), kExampleCheck.begin(), kExampleCheck.end());
    return block;
}

// Block lengths and check-byte counts of real QR Code blocks.
struct Shape {
    int n;
    int nEC;
};
const Shape kShapes[] = {{26, 7}, {26, 10}, {26, 17}, {44, 28}, {70, 15}, {100, 20}, {153, 30}};

class ReedSolomon2Test : public ::testing::Test {
protected:
    void SetUp() override { rs_.Setup(); }

    Block RandomCodeword(const Shape& shape)
    {
        Block data(shape.n - shape.nEC);
        for (auto& b : data)
            b = static_cast<unsigned char>(rng_() & 0xFF);
        return encoder_.Encode(data, shape.nEC);
    }

    // Corrupts `count` distinct positions with non-zero error values; the
    // first and last bytes are always among them when count allows.
    Block Corrupt(const Block& block, int count)
    {
        std::set<int> positions;
        if (count >= 1)
            positions.insert(0);
        if (count >= 2)
            positions.insert(static_cast<int>(block.size()) - 1);
        std::uniform_int_distribution<int> pos(0, static_cast<int>(block.size()) - 1);
        while (static_cast<int>(positions.size()) < count)
            positions.insert(pos(rng_));
        Block damaged = block;
        std::uniform_int_distribution<int> value(1, 255);
        for (int p : positions)
            damaged[p] ^= static_cast<unsigned char>(value(rng_));
        return damaged;
    }

    CKVBReedSolomon2 rs_;
    ReferenceEncoder encoder_;
    std::mt19937 rng_{149};
};

TEST_F(ReedSolomon2Test, ReferenceEncoderReproducesQrExampleBlock)
{
    EXPECT_EQ(encoder_.Encode(kExampleData, 10), ExampleBlock());
}

TEST_F(ReedSolomon2Test, CleanExampleBlockIsLeftAlone)
{
    Block block = ExampleBlock();
    EXPECT_EQ(rs_.Decode(block.data(), 26, 10), 0);
    EXPECT_EQ(block, ExampleBlock());
}

TEST_F(ReedSolomon2Test, ExampleBlockWithSingleErrorsAtEveryPosition)
{
    for (int p = 0; p < 26; ++p) {
        Block block = ExampleBlock();
        block[p] ^= 0x5A;
        EXPECT_EQ(rs_.Decode(block.data(), 26, 10), 1) << "position " << p;
        EXPECT_EQ(block, ExampleBlock()) << "position " << p;
    }
}

TEST_F(ReedSolomon2Test, CorrectsUpToHalfTheCheckBytes)
{
    for (const Shape& shape : kShapes) {
        for (int errors = 1; errors <= shape.nEC / 2; ++errors) {
            for (int trial = 0; trial < 40; ++trial) {
                const Block original = RandomCodeword(shape);
                Block block = Corrupt(original, errors);
                ASSERT_EQ(rs_.Decode(block.data(), shape.n, shape.nEC), errors)
                    << "n " << shape.n << " nEC " << shape.nEC << " errors " << errors;
                ASSERT_EQ(block, original);
            }
        }
    }
}

TEST_F(ReedSolomon2Test, CorrectsAdjacentErrorsAtBothEnds)
{
    const Shape shape{26, 10};
    const Block original = RandomCodeword(shape);
    for (const std::vector<int>& positions :
         {std::vector<int>{0, 1}, {24, 25}, {0, 1, 2}, {23, 24, 25}, {0, 1, 2, 3, 4}, {21, 22, 23, 24, 25}}) {
        Block block = original;
        for (int p : positions)
            block[p] ^= 0xFF;
        EXPECT_EQ(rs_.Decode(block.data(), shape.n, shape.nEC), static_cast<int>(positions.size()));
        EXPECT_EQ(block, original);
    }
}

TEST_F(ReedSolomon2Test, BeyondCapacityIsRefusedAndBlockKept)
{
    // One error more than half the check bytes: the decoder must never hand
    // back a different block as corrected.
    for (const Shape& shape : kShapes) {
        const int errors = shape.nEC / 2 + 1;
        for (int trial = 0; trial < 300; ++trial) {
            const Block original = RandomCodeword(shape);
            const Block damaged = Corrupt(original, errors);
            Block block = damaged;
            ASSERT_EQ(rs_.Decode(block.data(), shape.n, shape.nEC), -1)
                << "n " << shape.n << " nEC " << shape.nEC << " trial " << trial;
            ASSERT_EQ(block, damaged);
        }
    }
}

TEST_F(ReedSolomon2Test, WordHalfwayBetweenTwoCodewordsIsRefused)
{
    // With 7 check bytes the minimum distance is 8. Half of a weight-8
    // codeword w added to c gives a word 4 errors from both c and c + w; a
    // degree-4 locator cannot tell which one was sent, and some of them point
    // at c + w. Every such word must be refused with the block kept.
    const Shape shape{26, 7};
    const Block original = RandomCodeword(shape);
    int cases = 0;
    for (int s = 0; s < shape.n - shape.nEC; ++s) {
        Block unit(shape.n - shape.nEC, 0);
        unit[s] = 1;
        const Block weight8 = encoder_.Encode(unit, shape.nEC);
        std::vector<int> support;
        for (int i = 0; i < shape.n; ++i)
            if (weight8[i])
                support.push_back(i);
        ASSERT_EQ(support.size(), 8u);
        for (int mask = 0; mask < 256; ++mask) {
            if (std::popcount(static_cast<unsigned>(mask)) != 4)
                continue;
            Block damaged = original;
            for (int k = 0; k < 8; ++k)
                if (mask & (1 << k))
                    damaged[support[k]] ^= weight8[support[k]];
            Block block = damaged;
            ASSERT_EQ(rs_.Decode(block.data(), shape.n, shape.nEC), -1) << "shift " << s << " mask " << mask;
            ASSERT_EQ(block, damaged);
            ++cases;
        }
    }
    EXPECT_EQ(cases, 19 * 70);
}

TEST_F(ReedSolomon2Test, HeavyDamageNeverPassesAsCorrected)
{
    // Random garbage and many errors: any success must be a real correction
    // of at most half the check bytes.
    const Shape shape{26, 7};
    for (int trial = 0; trial < 2000; ++trial) {
        const Block original = RandomCodeword(shape);
        const Block damaged = Corrupt(original, 4 + trial % 20);
        Block block = damaged;
        const int result = rs_.Decode(block.data(), shape.n, shape.nEC);
        if (result < 0) {
            ASSERT_EQ(block, damaged);
            continue;
        }
        ASSERT_LE(result, shape.nEC / 2);
        int changed = 0;
        for (int i = 0; i < shape.n; ++i)
            changed += block[i] != damaged[i];
        ASSERT_EQ(changed, result);
        Block recheck = block;
        ASSERT_EQ(rs_.Decode(recheck.data(), shape.n, shape.nEC), 0);
    }
}

TEST_F(ReedSolomon2Test, BadArguments)
{
    Block block(300, 0x11);
    const Block untouched = block;
    struct Case {
        int n;
        int nEC;
    };
    for (const Case& c : {Case{255, 10}, Case{300, 10}, Case{26, 26}, Case{10, 26}, Case{26, -1}}) {
        EXPECT_EQ(rs_.Decode(block.data(), c.n, c.nEC), -2) << "n " << c.n << " nEC " << c.nEC;
    }
    EXPECT_EQ(block, untouched);
    EXPECT_EQ(rs_.Decode(nullptr, 26, 10), -1);
}

} // namespace
