/*
 * Tests CKVBDatamatrixCodec on module arrays that dmfixtures reads from fixture PNGs and maps into
 * the codec's layout. The tests cover exact decoding of every standard size, the size table,
 * rejection of bad sizes and bad buffers, correction of local damage, and decoding that never
 * produces wrong bytes under heavy random damage. BlocksAreClean is checked against the standard's
 * 10 x 10 example and against the largest size, whose check words come from an independent
 * Reed-Solomon encoder in this file. A failed Decode is required to leave its output empty.
 */
#include "CKVBDatamatrixCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "DatamatrixFixtures.h"

namespace {

using dmfixtures::Fixture;

// A sizeIndex of -1 means the fixture could not be found, read or sized, and the array is then
// left empty.
struct Symbol {
  int sizeIndex = -1;
  std::vector<uint8_t> array;
  std::vector<uint8_t> bytes;
};

Symbol LoadSymbol(const std::string& file) {
  const std::vector<Fixture> list = dmfixtures::LoadList();
  const Fixture* f = dmfixtures::Find(list, file);
  Symbol s;
  CW3CRGrayMask picture;
  if (f == nullptr || !testmasks::LoadPng(dmfixtures::kFolder + f->file, picture)) return s;
  s.sizeIndex = CKVBDatamatrixCodec::FindSizeIndex(f->rows, f->columns);
  if (s.sizeIndex < 0) return s;
  s.array = dmfixtures::MappingMatrix(dmfixtures::ReadModules(*f, picture), f->columns,
                                      s.sizeIndex);
  s.bytes = f->bytes;
  return s;
}

void Flip(std::vector<uint8_t>& array, size_t index) {
  // XOR with kModuleOn switches that module between dark and light, so flipping the same index
  // twice restores it.
  array[index] ^= CKVBDatamatrixCodec::kModuleOn;
}

TEST(CKVBDatamatrixCodec, DecodesEverySizeToItsExactBytes) {
  const std::vector<Fixture> list = dmfixtures::LoadList();
  CKVBDatamatrixCodec codec;
  int sizes = 0;
  for (const Fixture& f : list) {
    // rfind(..., 0) == 0 is a prefix test, so it skips every file whose name starts with "dmre"
    // and keeps only scale-3 pictures.
    if (f.scale != 3 || f.file.rfind("dmre", 0) == 0) continue;
    const Symbol s = LoadSymbol(f.file);
    ASSERT_GE(s.sizeIndex, 0) << f.file;
    std::vector<uint8_t> out;
    ASSERT_TRUE(codec.Decode(s.sizeIndex, s.array.data(), s.array.size(), out)) << f.file;
    EXPECT_EQ(out, f.bytes) << f.file;
    ++sizes;
  }
  EXPECT_EQ(sizes, 31);  // 24 squares, 6 rectangles and the bytes that are not UTF-8
}

TEST(CKVBDatamatrixCodec, KnowsTheThirtySizesOnly) {
  // Indices 0 to 23 are the squares, from 10 x 10 to 144 x 144, and 24 to 29 are the rectangles.
  // Index 30 is outside the table and gets -1 or 0 from every lookup.
  EXPECT_EQ(CKVBDatamatrixCodec::FindSizeIndex(10, 10), 0);
  EXPECT_EQ(CKVBDatamatrixCodec::FindSizeIndex(144, 144), 23);
  EXPECT_EQ(CKVBDatamatrixCodec::FindSizeIndex(8, 18), 24);
  EXPECT_EQ(CKVBDatamatrixCodec::FindSizeIndex(16, 48), 29);
  EXPECT_EQ(CKVBDatamatrixCodec::FindSizeIndex(8, 48), -1);  // a rectangular extension
  EXPECT_EQ(CKVBDatamatrixCodec::FindSizeIndex(18, 8), -1);  // rows and columns swapped
  EXPECT_EQ(CKVBDatamatrixCodec::Attribute(0, -1), -1);
  EXPECT_EQ(CKVBDatamatrixCodec::Attribute(0, 30), -1);
  EXPECT_EQ(CKVBDatamatrixCodec::MappingSize(0), 64);
  EXPECT_EQ(CKVBDatamatrixCodec::MappingSize(30), 0);
}

TEST(CKVBDatamatrixCodec, RefusesWrongSizesAndMissingModules) {
  const Symbol s = LoadSymbol("dm-10x10-3.png");
  ASSERT_EQ(s.sizeIndex, 0);
  CKVBDatamatrixCodec codec;
  std::vector<uint8_t> out{1, 2, 3};
  EXPECT_FALSE(codec.Decode(-1, s.array.data(), s.array.size(), out));
  // The output is cleared even when the size index is rejected.
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(codec.Decode(30, s.array.data(), s.array.size(), out));
  EXPECT_FALSE(codec.Decode(0, s.array.data(), s.array.size() - 1, out));
  // Index 1 expects the larger 12 x 12 mapping, so a 10 x 10 array is too short for it.
  EXPECT_FALSE(codec.Decode(1, s.array.data(), s.array.size(), out));  // 12 x 12 wants more
  EXPECT_FALSE(codec.Decode(0, nullptr, s.array.size(), out));
  EXPECT_TRUE(codec.Decode(0, s.array.data(), s.array.size(), out));
}

TEST(CKVBDatamatrixCodec, CorrectsDamageWithinTheErrorWords) {
  // 64 x 64: 8 blocks of 28 error words, 14 correctable each. Eight
  // neighbouring modules of a row spoil at most a few codewords.
  Symbol s = LoadSymbol("dm-64x64-3.png");
  ASSERT_GE(s.sizeIndex, 0);
  // Modules 300 to 307 are consecutive in the mapping array.
  for (size_t i = 0; i < 8; ++i) Flip(s.array, 300 + i);
  CKVBDatamatrixCodec codec;
  std::vector<uint8_t> out;
  ASSERT_TRUE(codec.Decode(s.sizeIndex, s.array.data(), s.array.size(), out));
  EXPECT_EQ(out, s.bytes);
}

TEST(CKVBDatamatrixCodec, HeavyDamageNeverGivesWrongBytes) {
  // Random damage to a 10 x 10 symbol, mostly beyond its two correctable
  // codewords: libdmtx alone accepts many of these with wrong data.
  const Symbol s = LoadSymbol("dm-10x10-3.png");
  ASSERT_EQ(s.sizeIndex, 0);
  CKVBDatamatrixCodec codec;
  std::mt19937 random(26);
  int decoded = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    std::vector<uint8_t> array = s.array;
    // Between 4 and 15 flips. A repeated index undoes an earlier flip, so some trials carry less
    // damage than that.
    const int flips = 4 + int(random() % 12);
    for (int k = 0; k < flips; ++k) Flip(array, random() % array.size());
    std::vector<uint8_t> out;
    if (codec.Decode(s.sizeIndex, array.data(), array.size(), out)) {
      ASSERT_EQ(out, s.bytes) << "trial " << trial;
      ++decoded;
    } else {
      EXPECT_TRUE(out.empty());
    }
  }
  EXPECT_GT(decoded, 0);  // damage within the error words is still corrected
}

TEST(CKVBDatamatrixCodec, ChecksTheCodewordsOfTheStandardsExample) {
  // "123456" in a 10 x 10 symbol: three data words, five error words.
  const std::vector<uint8_t> clean{142, 164, 186, 114, 25, 5, 88, 102};
  CKVBDatamatrixCodec codec;
  EXPECT_TRUE(codec.BlocksAreClean(0, clean.data(), clean.size()));
  for (size_t i = 0; i < clean.size(); ++i) {
    std::vector<uint8_t> damaged = clean;
    // Each trial changes one codeword, which the check has to notice at all eight positions.
    damaged[i] ^= 0x21;
    EXPECT_FALSE(codec.BlocksAreClean(0, damaged.data(), damaged.size())) << i;
  }
  EXPECT_FALSE(codec.BlocksAreClean(0, clean.data(), clean.size() - 1));
  EXPECT_FALSE(codec.BlocksAreClean(0, nullptr, clean.size()));
  EXPECT_FALSE(codec.BlocksAreClean(30, clean.data(), clean.size()));
}

// Systematic encoder of Data Matrix's code (GF(256) with 0x12D, roots
// 2^1 .. 2^nEC), written apart from the decoder to serve as its oracle.
std::vector<uint8_t> EncodeBlock(const std::vector<uint8_t>& data, int nEC) {
  // exp[i] is 2^i in the field. When bit 7 is set, the shift is reduced by 0x12D, so 0x80 becomes
  // 0x100 ^ 0x12D = 0x2D.
  int exp[255];
  int log[256] = {};
  for (int i = 0, x = 1; i < 255; ++i) {
    exp[i] = x;
    log[x] = i;
    x = (x << 1) ^ ((x & 0x80) ? 0x12D : 0);
  }
  // Zero has no logarithm, so any product involving 0 is 0 without a table lookup.
  auto mul = [&](int a, int b) { return (a && b) ? exp[(log[a] + log[b]) % 255] : 0; };
  std::vector<int> gen{1};
  // Multiplies out (x + 2^i) for i = 1 to nEC, with gen[0] = 1 as the leading coefficient.
  for (int i = 1; i <= nEC; ++i) {
    std::vector<int> next(gen.size() + 1, 0);
    for (size_t j = 0; j < gen.size(); ++j) {
      next[j] ^= gen[j];
      next[j + 1] ^= mul(gen[j], exp[i]);
    }
    gen = next;
  }
  std::vector<int> rem(size_t(nEC), 0);
  // Long division by the generator: each data byte, combined with the leading remainder word,
  // shifts the remainder one place. The final remainder is the nEC check words appended after the
  // data.
  for (uint8_t d : data) {
    const int factor = d ^ rem[0];
    rem.erase(rem.begin());
    rem.push_back(0);
    for (int j = 0; j < nEC; ++j) rem[size_t(j)] ^= mul(gen[size_t(j) + 1], factor);
  }
  std::vector<uint8_t> block = data;
  for (int r : rem) block.push_back(uint8_t(r));
  return block;
}

TEST(CKVBDatamatrixCodec, ChecksEveryInterleavedBlockOfTheLargestSize) {
  // 144 x 144: 1558 data words in ten interleaved blocks (eight of 156,
  // two of 155), each with 62 error words.
  constexpr int kBlocks = 10;
  constexpr int kData = 1558;
  constexpr int kErrorWords = 62;
  std::mt19937 random(144);
  std::vector<uint8_t> codewords(kData + kBlocks * kErrorWords);
  for (int i = 0; i < kData; ++i) codewords[size_t(i)] = uint8_t(random());
  for (int b = 0; b < kBlocks; ++b) {
    std::vector<uint8_t> data;
    // Data word i belongs to block i mod 10, so blocks 0 to 7 get 156 words and blocks 8 and 9 get
    // 155 (8 x 156 + 2 x 155 = 1558).
    for (int i = b; i < kData; i += kBlocks) data.push_back(codewords[size_t(i)]);
    EXPECT_EQ(data.size(), b < 8 ? 156u : 155u);
    const std::vector<uint8_t> block = EncodeBlock(data, kErrorWords);
    for (int k = 0; k < kErrorWords; ++k) {
      // Check word k of block b is interleaved at kData + b + k x 10.
      codewords[size_t(kData + b + k * kBlocks)] = block[data.size() + size_t(k)];
    }
  }
  CKVBDatamatrixCodec codec;
  EXPECT_TRUE(codec.BlocksAreClean(23, codewords.data(), codewords.size()));
  for (int b = 0; b < kBlocks; ++b) {
    // For each block, damages its first data word, its last data word and its first check word,
    // one at a time.
    for (size_t at : {size_t(b), size_t(kData - kBlocks + b), size_t(kData + b)}) {
      std::vector<uint8_t> damaged = codewords;
      damaged[at] ^= 1;
      EXPECT_FALSE(codec.BlocksAreClean(23, damaged.data(), damaged.size())) << b << " " << at;
    }
  }
}

}  // namespace
