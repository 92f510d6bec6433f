/*
 * Tests the memory file that gives stdio-like read, write, seek and tell over a CWBlock. Reads
 * copy what is left and return how many whole items fit, seeks clamp below zero and refuse bad
 * origins or a wrapping position, and writes grow the block or cut it at the written end. The
 * fixture fills ten bytes with 1 to 10, so each copied byte shows its offset. Products of size and
 * count that would wrap in 32 bits are not allowed to wrap.
 */
#include "CWJPEGMemFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "CWBlock.h"

namespace {

class MemFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    block.SetSize(10);
    for (int i = 0; i < 10; ++i) block.GetData()[i] = static_cast<BYTE>(i + 1);
  }
  CWBlock block;
};

TEST_F(MemFileTest, ReadCopiesWhatIsLeftAndCountsWholeItems) {
  CWJPEGMemFile file(&block);
  BYTE buffer[16] = {};
  // 4 * 3 = 12 bytes are asked for and 10 remain: all 10 are copied, which makes 10 / 4 = 2 whole
  // items.
  EXPECT_EQ(file.Read(buffer, 4, 3), 2u);
  EXPECT_EQ(std::memcmp(buffer, block.GetData(), 10), 0);
  EXPECT_EQ(file.Tell(), 10);
  EXPECT_EQ(file.Read(buffer, 1, 1), 0u);  // at the end
  EXPECT_EQ(file.Error(), 0);
}

TEST_F(MemFileTest, ReadRefusesEmptyAndNegativeRequests) {
  CWJPEGMemFile file(&block);
  BYTE buffer[16] = {};
  EXPECT_EQ(file.Read(nullptr, 1, 4), 0u);
  EXPECT_EQ(file.Read(buffer, 0, 4), 0u);
  EXPECT_EQ(file.Read(buffer, 4, 0), 0u);
  EXPECT_EQ(file.Read(buffer, -1, 4), 0u);
  EXPECT_EQ(file.Tell(), 0);
}

TEST_F(MemFileTest, ReadSizeTimesCountDoesNotWrap) {
  // 2^30 * 4 is 0 in 32 bits; the request is for far more than the block.
  CWJPEGMemFile file(&block);
  BYTE buffer[16] = {};
  // The 10 remaining bytes are still copied, but 10 is less than one item of 2^30 bytes, so the
  // count is 0.
  EXPECT_EQ(file.Read(buffer, 1 << 30, 4), 0u);  // no whole item
  EXPECT_EQ(file.Tell(), 10);
  EXPECT_EQ(buffer[9], 10);
}

TEST_F(MemFileTest, SeekOrigins) {
  CWJPEGMemFile file(&block);
  // Origins 0, 1 and 2 count from the start, the current position and the end; a negative absolute
  // position is clamped to 0.
  EXPECT_TRUE(file.Seek(-5, 0));
  EXPECT_EQ(file.Tell(), 0);
  EXPECT_TRUE(file.Seek(4, 0));
  EXPECT_TRUE(file.Seek(3, 1));
  EXPECT_EQ(file.Tell(), 7);
  // 2 before the end of 10 bytes is 8.
  EXPECT_TRUE(file.Seek(-2, 2));
  EXPECT_EQ(file.Tell(), 8);
  EXPECT_FALSE(file.Seek(0, 3));
  EXPECT_FALSE(file.Seek(0, -1));
  EXPECT_EQ(file.Tell(), 8);
  EXPECT_TRUE(file.Seek(5, 2));  // past the end is allowed ...
  EXPECT_EQ(file.Error(), 1);    // ... and shows as an error
  BYTE buffer[4];
  EXPECT_EQ(file.Read(buffer, 1, 4), 0u);
}

TEST_F(MemFileTest, SeekRefusesAPositionThatWouldWrap) {
  CWJPEGMemFile file(&block);
  // INT_MAX + 10 would overflow an int, so the seek fails and the position stays.
  ASSERT_TRUE(file.Seek(INT_MAX, 0));
  EXPECT_FALSE(file.Seek(10, 1));
  EXPECT_EQ(file.Tell(), INT_MAX);
}

// With no storage, Tell and Error report -1 and Write allocates nothing, yet Open and Close
// succeed.
TEST(MemFile, BlockWithoutStorage) {
  CWBlock empty;
  CWJPEGMemFile file(&empty);
  BYTE buffer[4] = {1, 2, 3, 4};
  EXPECT_EQ(file.Tell(), -1);
  EXPECT_EQ(file.Error(), -1);
  EXPECT_EQ(file.Size(), 0);
  EXPECT_FALSE(file.Flush());
  EXPECT_FALSE(file.Seek(0, 0));
  EXPECT_EQ(file.Read(buffer, 1, 4), 0u);
  EXPECT_EQ(file.Write(buffer, 1, 4), 0);
  EXPECT_EQ(empty.GetData(), nullptr);
  EXPECT_TRUE(file.Open(nullptr));
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(file.IsOpen(), 1);
}

TEST_F(MemFileTest, WriteGrowsOrCutsTheBlockAtTheWrittenEnd) {
  CWJPEGMemFile file(&block);
  const BYTE data[6] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
  ASSERT_TRUE(file.Seek(8, 0));
  // Six bytes written at 8 give 14; bytes 0 to 7 keep their values.
  EXPECT_EQ(file.Write(data, 2, 3), 3);
  EXPECT_EQ(block.GetSize(), 14u);
  EXPECT_EQ(file.Size(), 14);
  EXPECT_EQ(block.GetData()[7], 8);
  EXPECT_EQ(block.GetData()[13], 0xA6);
  EXPECT_EQ(file.Tell(), 14);

  ASSERT_TRUE(file.Seek(2, 0));
  EXPECT_EQ(file.Write(data, 1, 1), 1);
  EXPECT_EQ(block.GetSize(), 3u);  // a write before the end cuts the rest
  EXPECT_EQ(block.GetData()[2], 0xA1);
  EXPECT_TRUE(file.Flush());
}

TEST_F(MemFileTest, WriteRefusesBadCounts) {
  CWJPEGMemFile file(&block);
  const BYTE data[4] = {};
  EXPECT_EQ(file.Write(nullptr, 1, 4), 0);
  EXPECT_EQ(file.Write(data, 0, 4), 0);
  EXPECT_EQ(file.Write(data, 1, -4), 0);
  EXPECT_EQ(file.Write(data, -1, -4), 0);
  // 0x10000 * 0x10001 wraps to 0x10000 in 32 bits.
  EXPECT_EQ(file.Write(data, 0x10000, 0x10001), 0);
  // Four bytes from INT_MAX - 2 would pass INT_MAX, so nothing is written and the size stays 10.
  ASSERT_TRUE(file.Seek(INT_MAX - 2, 0));
  EXPECT_EQ(file.Write(data, 1, 4), 0);
  EXPECT_EQ(block.GetSize(), 10u);
}

}  // namespace
