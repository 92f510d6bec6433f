// The QR decoder's steps from a sampled module matrix to the symbol's bytes:
// format, layout, unmasking, codeword order, blocks and error correction, on
// matrices that zint draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "QrTestSymbols.h"

namespace {

const char* const kLevelNames = "LMQH";

// Data codewords of a version and level: the symbol's codewords less the
// error-correction codewords of the table.
int DataCodewords(TestQrCode& qr, int version, int level) {
  qr.SetVersion(version);
  return qr.CountCodewords() - KVB_QR_ERROR_CORRECTION[version - 1][level].m_ecCodewords;
}

// Text that fills about `bytes` bytes and makes zint mix byte, numeric and
// alphanumeric segments.
std::string FillerText(int bytes, unsigned seed) {
  static const std::string kPieces[] = {"hello world ", "0123456789012", "QR CODE/",
                                        "kelvro:",      "31415926535",   "Mixed Text 42 "};
  std::string text;
  while (static_cast<int>(text.size()) < bytes) {
    seed = seed * 1103515245u + 12345u;
    text += kPieces[(seed >> 16) % 6];
  }
  text.resize(bytes);
  return text;
}

TEST(QrCodeMatrixTest, StandardExampleVersion1M) {
  // The numeric example of ISO/IEC 18004: 01234567 at version 1-M.
  TestQrCode qr;
  qr.Load(ZintQr("01234567", 1, 1, 2));
  ASSERT_EQ(qr.DecodeMatrix(), 1);
  EXPECT_EQ(qr.Level(), 1);
  EXPECT_EQ(qr.MaskPattern(), 2);
  EXPECT_EQ(qr.CodewordCount(), 26);
  const std::vector<BYTE> expected = {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11, 0xEC,
                                      0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xA5, 0x24,
                                      0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55};
  const CWBlock& cw = qr.Codewords();
  EXPECT_EQ(std::vector<BYTE>(cw.GetData(), cw.GetData() + cw.GetSize()), expected);
  EXPECT_EQ(qr.DataCodewords().GetSize(), 16u);
  EXPECT_EQ(qr.Bytes(), "01234567");
}

TEST(QrCodeMatrixTest, EveryVersionAndLevel) {
  TestQrCode qr;
  for (int version = 1; version <= 40; ++version) {
    for (int level = 0; level < 4; ++level) {
      const int mask = (version + level) % 8;
      const std::string text =
          FillerText(DataCodewords(qr, version, level) - 4, unsigned(version * 4 + level));
      const QrMatrix m = ZintQr(text, version, level, mask);
      SCOPED_TRACE(std::to_string(version) + "-" + kLevelNames[level]);
      ASSERT_EQ(m.Version(), version);
      qr.Load(m);
      ASSERT_EQ(qr.DecodeMatrix(), 1);
      EXPECT_EQ(qr.Level(), level);
      EXPECT_EQ(qr.MaskPattern(), mask);
      EXPECT_EQ(qr.Bytes(), text);
    }
  }
}

TEST(QrCodeMatrixTest, EveryMaskAtVersions1And7) {
  TestQrCode qr;
  for (int version : {1, 7}) {
    for (int mask = 0; mask < 8; ++mask) {
      SCOPED_TRACE(std::to_string(version) + " mask " + std::to_string(mask));
      qr.Load(ZintQr("MASK TEST 12345", version, 2, mask));
      ASSERT_EQ(qr.DecodeMatrix(), 1);
      EXPECT_EQ(qr.MaskPattern(), mask);
      EXPECT_EQ(qr.Bytes(), "MASK TEST 12345");
    }
  }
}

TEST(QrCodeMatrixTest, SegmentModesAndCountWidths) {
  // Kanji comes out as its Shift JIS bytes: 0x935F and 0xE4AA.
  struct Case {
    std::string data;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"0123456789012345", "0123456789012345"},
      {"AC-42 $%*+-./:", "AC-42 $%*+-./:"},
      {"bytes, mixed Case", "bytes, mixed Case"},
      {"\xE7\x82\xB9\xE8\x8C\x97", "\x93\x5F\xE4\xAA"},
  };
  TestQrCode qr;
  for (int version : {9, 10, 26, 27}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(version) + " " + c.data);
      qr.Load(ZintQr(c.data, version, 1, 0));
      ASSERT_EQ(qr.DecodeMatrix(), 1);
      EXPECT_EQ(qr.Bytes(), c.bytes);
    }
  }
}

TEST(QrCodeMatrixTest, EciAndStructuredAppendAreRefused) {
  TestQrCode qr;
  for (const std::string extra : {"--eci=26", "--structapp=1,2"}) {
    SCOPED_TRACE(extra);
    qr.Load(ZintQr("ABC", 2, 1, 0, extra));
    EXPECT_EQ(qr.DecodeMatrix(), 0);
    EXPECT_TRUE(qr.Bytes().empty());
  }
}

TEST(QrCodeMatrixTest, FormatWithUpToThreeFlippedBits) {
  // The format bits beside the top-left finder, bit 0 first.
  const int kFormatX[15] = {8, 8, 8, 8, 8, 8, 8, 8, 7, 5, 4, 3, 2, 1, 0};
  const int kFormatY[15] = {0, 1, 2, 3, 4, 5, 7, 8, 8, 8, 8, 8, 8, 8, 8};
  TestQrCode qr;
  for (int level = 0; level < 4; ++level) {
    for (int mask = 0; mask < 8; ++mask) {
      const QrMatrix m = ZintQr("FORMAT", 1, level, mask);
      for (int a = -1; a < 15; ++a) {
        for (int b = a; b < 15; ++b) {
          for (int c = b; c < 15; ++c) {
            if ((a >= 0 && a == b) || (b >= 0 && b == c)) {
              continue;
            }
            qr.Load(m);
            for (int bit : {a, b, c}) {
              if (bit >= 0) {
                qr.At(kFormatX[bit], kFormatY[bit]) ^= 1;
              }
            }
            ASSERT_EQ(qr.ReadFormat(), 1);
            ASSERT_EQ(qr.Level(), level) << a << " " << b << " " << c;
            ASSERT_EQ(qr.MaskPattern(), mask) << a << " " << b << " " << c;
          }
        }
      }
    }
  }
}

TEST(QrCodeMatrixTest, FormatWordOfZerosIsLevelMMask0) {
  // 0x5412 as read: every bit zero once the format mask is removed.
  TestQrCode qr;
  qr.SetVersion(1);
  const int kFormatX[15] = {8, 8, 8, 8, 8, 8, 8, 8, 7, 5, 4, 3, 2, 1, 0};
  const int kFormatY[15] = {0, 1, 2, 3, 4, 5, 7, 8, 8, 8, 8, 8, 8, 8, 8};
  for (int i = 0; i < 15; ++i) {
    qr.At(kFormatX[i], kFormatY[i]) = (0x5412 >> i) & 1;
  }
  ASSERT_EQ(qr.ReadFormat(), 1);
  EXPECT_EQ(qr.Level(), 1);
  EXPECT_EQ(qr.MaskPattern(), 0);
}

TEST(QrCodeMatrixTest, DamagedCodewordsAreCorrectedWithinCapacity) {
  // Version 5-Q: two blocks of 33 codewords and two of 34, 18 check bytes
  // each, so 9 errors per block are corrected.
  TestQrCode qr;
  const std::string text = FillerText(DataCodewords(qr, 5, 2) - 4, 7);
  const QrMatrix clean = ZintQr(text, 5, 2, 3);
  qr.Load(clean);
  ASSERT_EQ(qr.DecodeMatrix(), 1);
  ASSERT_EQ(qr.Bytes(), text);
  const std::vector<BYTE> original(qr.Codewords().GetData(),
                                   qr.Codewords().GetData() + qr.Codewords().GetSize());
  ASSERT_EQ(original.size(), 134u);
  for (int errors : {9, 10}) {
    // errors data codewords of every block: codeword k x 4 + b is data
    // codeword k of block b.
    std::vector<BYTE> damaged = original;
    for (int k = 0; k < errors; ++k) {
      for (int b = 0; b < 4; ++b) {
        damaged[size_t(k * 4 + b)] ^= 0x5A;
      }
    }
    qr.Load(clean);
    ASSERT_EQ(qr.DecodeMatrix(), 1);
    std::copy(damaged.begin(), damaged.end(), qr.Codewords().GetData());
    const int corrected = qr.CorrectBlocks();
    if (errors == 9) {
      EXPECT_EQ(corrected, 36);
      EXPECT_EQ(qr.DataCodewords().GetSize(), 134u - 72u);
    } else {
      EXPECT_EQ(corrected, -1);
    }
  }
}

TEST(QrCodeMatrixTest, Version1FailsWhenItsBlockCannotBeCorrected) {
  TestQrCode qr;
  QrMatrix m = ZintQr("NO FIX", 1, 3, 0);
  ASSERT_EQ(m.Version(), 1);
  // Invert 12 x 12 data modules: far more bytes than the 8 that an H-level
  // block of 17 check bytes corrects.
  for (int y = 9; y < 21; ++y) {
    for (int x = 9; x < 21; ++x) {
      m.rows[y][x] = m.rows[y][x] == '1' ? '0' : '1';
    }
  }
  qr.Load(m);
  EXPECT_EQ(qr.DecodeMatrix(), -1);
  EXPECT_EQ(qr.DataCodewords().GetSize(), 0u);
  EXPECT_TRUE(qr.Bytes().empty());
}

TEST(QrCodeMatrixTest, MirroredMatrixDecodesOnceTransposed) {
  TestQrCode qr;
  const std::string text = FillerText(DataCodewords(qr, 7, 1) - 4, 3);
  const QrMatrix m = ZintQr(text, 7, 1, 5);
  ASSERT_EQ(m.Version(), 7);
  QrMatrix mirrored = m;
  for (size_t y = 0; y < m.rows.size(); ++y) {
    for (size_t x = 0; x < m.rows.size(); ++x) {
      mirrored.rows[y][x] = m.rows[x][y];
    }
  }
  qr.Load(mirrored);
  EXPECT_EQ(qr.DecodeMatrix(), -1);
  qr.Load(mirrored);
  qr.TransposeGrid();
  ASSERT_EQ(qr.DecodeMatrix(), 1);
  EXPECT_EQ(qr.Bytes(), text);
}

TEST(QrCodeMatrixTest, TransposeClearsEverythingBeyondTheSymbol) {
  TestQrCode qr;
  qr.Load(ZintQr("T", 1, 0, 0));
  qr.At(30, 2) = 1;
  qr.At(2, 30) = 1;
  qr.At(20, 3) = 1;
  qr.At(3, 20) = 0;
  qr.TransposeGrid();
  EXPECT_EQ(qr.At(30, 2), 0);
  EXPECT_EQ(qr.At(2, 30), 0);
  EXPECT_EQ(qr.At(3, 20), 1);
  EXPECT_EQ(qr.At(20, 3), 0);
}

TEST(QrCodeMatrixTest, CodewordCountOfEveryVersion) {
  // Total codewords of ISO/IEC 18004: data modules / 8, remainder bits dropped.
  TestQrCode qr;
  for (int version = 1; version <= 40; ++version) {
    qr.SetVersion(version);
    qr.SetAlignmentCentres();
    const int n = 4 * version + 17;
    int dataModules = 0;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        dataModules += qr.IsFunctionModule(x, y) == 0 ? 1 : 0;
      }
    }
    EXPECT_EQ(qr.CountCodewords(), dataModules / 8) << version;
  }
  qr.SetVersion(1);
  EXPECT_EQ(qr.CountCodewords(), 26);
  qr.SetVersion(2);
  EXPECT_EQ(qr.CountCodewords(), 44);
  qr.SetVersion(7);
  EXPECT_EQ(qr.CountCodewords(), 196);
  qr.SetVersion(40);
  EXPECT_EQ(qr.CountCodewords(), 3706);
}

TEST(QrCodeMatrixTest, FunctionModulesOfVersionsOneSixAndSeven) {
  TestQrCode qr;
  qr.SetVersion(1);
  qr.SetAlignmentCentres();
  // The grid holds (14, 14) for version 1, yet no alignment pattern is there.
  EXPECT_EQ(qr.IsFunctionModule(14, 14), 0);
  EXPECT_EQ(qr.IsFunctionModule(12, 12), 0);
  for (int version : {6, 7}) {
    qr.SetVersion(version);
    qr.SetAlignmentCentres();
    const int n = 4 * version + 17;
    for (int x = n - 11; x <= n - 9; ++x) {
      for (int y = 0; y <= 5; ++y) {
        EXPECT_EQ(qr.IsFunctionModule(x, y), version == 7 ? 1 : 0)
            << version << " " << x << " " << y;
        EXPECT_EQ(qr.IsFunctionModule(y, x), version == 7 ? 1 : 0)
            << version << " " << y << " " << x;
      }
    }
  }
  // Version 7's alignment patterns: (22, 22) and (38, 22) are, the finder
  // corners (6, 6), (38, 6) and (6, 38) are not.
  qr.SetVersion(7);
  qr.SetAlignmentCentres();
  EXPECT_EQ(qr.IsFunctionModule(24, 20), 1);
  EXPECT_EQ(qr.IsFunctionModule(40, 24), 1);
  EXPECT_EQ(qr.IsFunctionModule(25, 22), 0);
  EXPECT_EQ(qr.IsFunctionModule(38, 10), 0);
}

TEST(QrCodeMatrixTest, MaskPatternOneInvertsEvenRows) {
  TestQrCode qr;
  qr.SetVersion(1);
  qr.SetAlignmentCentres();
  qr.At(3, 10) = 0;
  qr.At(3, 11) = 0;
  EXPECT_EQ(qr.Unmask(1), 1);
  EXPECT_EQ(qr.At(3, 10), 1);
  EXPECT_EQ(qr.At(3, 11), 0);
  // Function modules are never masked.
  EXPECT_EQ(qr.At(6, 10), 0);
}

TEST(QrCodeMatrixTest, SecondFormatCopyOfEveryLevelAndMask) {
  TestQrCode qr;
  for (const int version : {1, 7}) {
    for (int level = 0; level < 4; ++level) {
      for (int mask = 0; mask < 8; ++mask) {
        SCOPED_TRACE(std::to_string(version) + kLevelNames[level] + " mask " + std::to_string(mask));
        qr.Load(ZintQr("COPY", version, level, mask));
        ASSERT_EQ(qr.ReadSecondFormat(), 1);
        EXPECT_EQ(qr.Level(), level);
        EXPECT_EQ(qr.MaskPattern(), mask);
      }
    }
  }
}

TEST(QrCodeMatrixTest, BlocksFailingWithTheFirstFormatCopyTryTheSecond) {
  // The copy beside the top-left finder made light or dark reads as a valid
  // word of another level or mask; the other copy gives the right ones.
  const int kFormatX[15] = {8, 8, 8, 8, 8, 8, 8, 8, 7, 5, 4, 3, 2, 1, 0};
  const int kFormatY[15] = {0, 1, 2, 3, 4, 5, 7, 8, 8, 8, 8, 8, 8, 8, 8};
  TestQrCode qr;
  for (const int version : {2, 7}) {
    for (int level = 0; level < 4; ++level) {
      for (const uint8_t blank : {0, 1}) {
        SCOPED_TRACE(std::to_string(version) + kLevelNames[level] + (blank ? " dark" : " light"));
        const int mask = (level + 3) % 8;
        qr.Load(ZintQr("SECOND COPY", version, level, mask));
        for (int i = 0; i < 15; ++i) {
          qr.At(kFormatX[i], kFormatY[i]) = blank;
        }
        ASSERT_EQ(qr.DecodeMatrix(), 1);
        EXPECT_EQ(qr.Level(), level);
        EXPECT_EQ(qr.MaskPattern(), mask);
        EXPECT_EQ(qr.Bytes(), "SECOND COPY");
      }
    }
  }
}

TEST(QrCodeMatrixTest, DecodeRefusesATripleWithoutExtent) {
  TestQrCode qr;
  qr.Reset();
  CW3CRGrayMask mask;
  mask.Create(64, 64);
  mask.Fill(255);
  CKVBQrCodeFinder triple;  // three empty finder copies
  EXPECT_EQ(qr.Decode(&mask, &triple), 0);
  EXPECT_EQ(qr.Decode(nullptr, &triple), 0);
  EXPECT_EQ(qr.Decode(&mask, nullptr), 0);
  EXPECT_TRUE(qr.Bytes().empty());
}

}  // namespace
