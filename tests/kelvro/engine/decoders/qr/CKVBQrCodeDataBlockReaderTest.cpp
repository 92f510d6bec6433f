// Segment reading of QR Code data codewords, on bit streams built here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CKVBQrCodeDataBlockReader.h"

namespace {

// Bits appended most significant first, then padded as a symbol would be:
// zero bits to a byte boundary, then 0xEC, 0x11, ... up to `bytes`.
class BitStream {
 public:
  BitStream& Put(int value, int bits) {
    for (int b = bits - 1; b >= 0; --b) {
      bits_.push_back(((value >> b) & 1) != 0);
    }
    return *this;
  }
  CWBlock Block(int bytes = 0) const {
    std::vector<BYTE> out((bits_.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits_.size(); ++i) {
      if (bits_[i]) {
        out[i / 8] |= static_cast<BYTE>(0x80 >> (i % 8));
      }
    }
    for (int pad = 0; static_cast<int>(out.size()) < bytes; ++pad) {
      out.push_back(pad % 2 == 0 ? 0xEC : 0x11);
    }
    CWBlock block;
    block.Append(out.data(), static_cast<unsigned>(out.size()));
    return block;
  }

 private:
  std::vector<bool> bits_;
};

std::string Text(const CWBlock& b) {
  return std::string(reinterpret_cast<const char*>(b.GetData()), b.GetSize());
}

struct ReadCase {
  const char* name;
  int version;
  BitStream stream;
  int bytes;  // padded length of the data codewords (0: no padding)
  int status;
  std::string text;
};

TEST(QrCodeDataBlockReaderTest, Segments) {
  const std::vector<ReadCase> cases = {
      // 012, 345 and 67 in 10, 10 and 7 bits; the zero of 012 comes back.
      {"numeric", 1, BitStream().Put(1, 4).Put(8, 10).Put(12, 10).Put(345, 10).Put(67, 7).Put(0, 4),
       16, 0, "01234567"},
      {"numeric one digit left", 1, BitStream().Put(1, 4).Put(4, 10).Put(7, 10).Put(5, 4), 8, 0,
       "0075"},
      // Two 11-bit pairs and one 6-bit character.
      {"alphanumeric", 1,
       BitStream().Put(2, 4).Put(5, 9).Put(10 * 45 + 11, 11).Put(36 * 45 + 44, 11).Put(43, 6), 10,
       0, "AB :/"},
      {"byte count 8 bits at version 9", 9, BitStream().Put(4, 4).Put(2, 8).Put('h', 8).Put('i', 8),
       6, 0, "hi"},
      {"byte count 16 bits at version 10", 10,
       BitStream().Put(4, 4).Put(2, 16).Put('h', 8).Put('i', 8), 6, 0, "hi"},
      {"numeric count 12 bits at version 26", 26,
       BitStream().Put(1, 4).Put(2, 12).Put(42, 7).Put(0, 4), 6, 0, "42"},
      {"numeric count 14 bits at version 27", 27,
       BitStream().Put(1, 4).Put(2, 14).Put(42, 7).Put(0, 4), 6, 0, "42"},
      {"alphanumeric count 11 bits at version 10", 10,
       BitStream().Put(2, 4).Put(1, 11).Put(35, 6).Put(0, 4), 6, 0, "Z"},
      {"alphanumeric count 13 bits at version 27", 27,
       BitStream().Put(2, 4).Put(1, 13).Put(35, 6).Put(0, 4), 6, 0, "Z"},
      // 0xD9F, 0x1AAA and 0: Shift JIS 0x935F, 0xE4AA and 0x8140.
      {"kanji", 1, BitStream().Put(8, 4).Put(3, 8).Put(0xD9F, 13).Put(0x1AAA, 13).Put(0, 13), 8, 0,
       "\x93\x5F\xE4\xAA\x81\x40"},
      {"kanji count 10 bits at version 10", 10,
       BitStream().Put(8, 4).Put(1, 10).Put(0xD9F, 13).Put(0, 4), 6, 0, "\x93\x5F"},
      {"kanji count 12 bits at version 27", 27,
       BitStream().Put(8, 4).Put(1, 12).Put(0xD9F, 13).Put(0, 4), 6, 0, "\x93\x5F"},
      {"two segments", 1,
       BitStream().Put(4, 4).Put(1, 8).Put('x', 8).Put(1, 4).Put(3, 10).Put(999, 10).Put(0, 4), 10,
       0, "x999"},
      // Padding without a terminator ends the stream when one byte is left.
      {"no terminator", 1, BitStream().Put(4, 4).Put(1, 8).Put('x', 8), 4, 0, "x"},
      {"terminator at once", 1, BitStream().Put(0, 4), 4, -2, ""},
      {"fewer than two bytes", 1, BitStream().Put(4, 4).Put(0, 4), 0, -2, ""},
      {"eci", 1, BitStream().Put(7, 4).Put(26, 8).Put(4, 4).Put(1, 8).Put('x', 8), 6, -3, ""},
      {"structured append", 1, BitStream().Put(3, 4).Put(0x12, 8).Put(0, 8), 6, -3, ""},
      {"fnc1", 1, BitStream().Put(5, 4).Put(4, 4).Put(1, 8).Put('x', 8), 6, -3, ""},
      {"count 0", 1, BitStream().Put(4, 4).Put(0, 8), 6, -4, ""},
      // The bytes of earlier segments stay when a later one fails.
      {"segment then eci", 1, BitStream().Put(4, 4).Put(1, 8).Put('x', 8).Put(7, 4).Put(3, 8), 8,
       -3, "x"},
  };
  CKVBQrCodeDataBlockReader reader;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CWBlock data = c.stream.Block(c.bytes);
    CWBlock out;
    EXPECT_EQ(reader.Read(&data, c.version, &out), c.status);
    EXPECT_EQ(Text(out), c.text);
  }
}

TEST(QrCodeDataBlockReaderTest, SegmentsNeverReadPastTheData) {
  struct Case {
    const char* name;
    BitStream stream;
  };
  // Each stream ends inside its last segment, with no padding after it.
  const std::vector<Case> cases = {
      {"byte count beyond the data", BitStream().Put(4, 4).Put(200, 8).Put('a', 8).Put('b', 8)},
      {"numeric count beyond the data", BitStream().Put(1, 4).Put(9, 10).Put(123, 10)},
      {"alphanumeric count beyond the data", BitStream().Put(2, 4).Put(7, 9).Put(100, 11)},
      {"kanji count beyond the data", BitStream().Put(8, 4).Put(4, 8).Put(1, 13)},
      {"count field cut off", BitStream().Put(4, 4).Put(1, 8).Put('x', 8).Put(1, 4).Put(1, 2)},
  };
  CKVBQrCodeDataBlockReader reader;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CWBlock data = c.stream.Block();
    CWBlock out;
    EXPECT_EQ(reader.Read(&data, 1, &out), -5);
    // Only a whole earlier segment is kept.
    EXPECT_TRUE(Text(out).empty() || Text(out) == "x");
  }
}

TEST(QrCodeDataBlockReaderTest, ValuesOutsideTheirModeFailTheSegment) {
  struct Case {
    const char* name;
    BitStream stream;
  };
  const std::vector<Case> cases = {
      {"alphanumeric pair 2025", BitStream().Put(2, 4).Put(2, 9).Put(2025, 11).Put(0, 4)},
      {"alphanumeric single 45", BitStream().Put(2, 4).Put(1, 9).Put(45, 6).Put(0, 4)},
      {"numeric group 1000", BitStream().Put(1, 4).Put(3, 10).Put(1000, 10).Put(0, 4)},
      {"numeric pair 100", BitStream().Put(1, 4).Put(2, 10).Put(100, 7).Put(0, 4)},
      {"numeric digit 10", BitStream().Put(1, 4).Put(1, 10).Put(10, 4).Put(0, 4)},
  };
  CKVBQrCodeDataBlockReader reader;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CWBlock data = c.stream.Block(8);
    CWBlock out;
    EXPECT_EQ(reader.Read(&data, 1, &out), -5);
    EXPECT_EQ(out.GetSize(), 0u);
  }
}

TEST(QrCodeDataBlockReaderTest, SegmentsRecordTheirModeAndBytes) {
  // Byte "ab", numeric 42, kanji 0xD9F, then an ECI that fails the read:
  // the segments read before it are listed, the failed one is not.
  const CWBlock data = BitStream()
                           .Put(4, 4).Put(2, 8).Put('a', 8).Put('b', 8)
                           .Put(1, 4).Put(2, 10).Put(42, 7)
                           .Put(8, 4).Put(1, 8).Put(0xD9F, 13)
                           .Put(7, 4).Put(3, 8)
                           .Block(16);
  CKVBQrCodeDataBlockReader reader;
  CWBlock out;
  out.Append("x", 1);  // positions count from the output's start
  EXPECT_EQ(reader.Read(&data, 1, &out), -3);
  EXPECT_EQ(Text(out), "xab42\x93\x5F");
  const std::vector<SKVBQrSegment>& s = reader.GetSegments();
  ASSERT_EQ(s.size(), 3u);
  const int expected[3][3] = {{4, 1, 2}, {1, 3, 2}, {8, 5, 2}};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(s[k].mode, expected[k][0]);
    EXPECT_EQ(s[k].start, unsigned(expected[k][1]));
    EXPECT_EQ(s[k].length, unsigned(expected[k][2]));
  }
  // The next read starts a new list.
  const CWBlock numeric = BitStream().Put(1, 4).Put(1, 10).Put(7, 4).Put(0, 4).Block(4);
  out.SetSize(0);
  EXPECT_EQ(reader.Read(&numeric, 1, &out), 0);
  ASSERT_EQ(reader.GetSegments().size(), 1u);
  EXPECT_EQ(reader.GetSegments()[0].mode, 1);
}

TEST(QrCodeDataBlockReaderTest, NullDataOrOutput) {
  CKVBQrCodeDataBlockReader reader;
  CWBlock out;
  EXPECT_EQ(reader.Read(nullptr, 1, &out), -2);
  const CWBlock data = BitStream().Put(4, 4).Put(1, 8).Put('x', 8).Block(4);
  EXPECT_EQ(reader.Read(&data, 1, nullptr), -2);
}

TEST(QrCodeDataBlockReaderTest, ReadBitsAcrossBytesAndAtTheEnd) {
  CKVBQrCodeDataBlockReader reader;
  // Read sets the data up; the stream below ends at its terminator.
  const CWBlock data = BitStream().Put(0, 4).Put(0xABC, 12).Put(0x5, 4).Block();
  CWBlock out;
  ASSERT_EQ(reader.Read(&data, 1, &out), -2);
  // The terminator took 4 bits: 12 + 4 + 4 padding bits remain.
  EXPECT_EQ(reader.ReadBits(12), 0xABC);
  EXPECT_EQ(reader.ReadBits(3), 0x2);
  EXPECT_EQ(reader.ReadBits(6), 0);  // only 5 bits left: nothing consumed
  EXPECT_EQ(reader.ReadBits(5), 0x10);
  EXPECT_EQ(reader.ReadBits(1), 0);
}

}  // namespace
