#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "CWPageRegion.h"

TEST(CWPageRegion, CommitsOnlyInsideTheReservation) {
  CWPageRegion region;
  EXPECT_EQ(region.Commit(0, 1), nullptr);  // nothing reserved yet
  ASSERT_TRUE(region.Reserve(4 * 4096));
  EXPECT_EQ(region.GetSize(), size_t(4 * 4096));

  BYTE* part = region.Commit(4096, 2 * 4096);
  ASSERT_EQ(part, region.GetBase() + 4096);
  std::memset(part, 7, 2 * 4096);

  // Requests that reach beyond the reservation are refused.
  EXPECT_EQ(region.Commit(3 * 4096, 4096 + 1), nullptr);
  EXPECT_EQ(region.Commit(4 * 4096, 1), nullptr);
  EXPECT_EQ(region.Commit(SIZE_MAX - 10, 100), nullptr);
  EXPECT_EQ(region.Commit(0, 0), nullptr);
  EXPECT_FALSE(region.Decommit(2 * 4096, 3 * 4096));

  // Committing again keeps the contents; after a decommit they read zero.
  ASSERT_NE(region.Commit(4096, 4096), nullptr);
  EXPECT_EQ(part[4095], 7);
  EXPECT_TRUE(region.Decommit(4096, 2 * 4096));
  ASSERT_NE(region.Commit(4096, 2 * 4096), nullptr);
  EXPECT_EQ(part[0], 0);
  EXPECT_EQ(part[2 * 4096 - 1], 0);

  region.Release();
  EXPECT_EQ(region.GetBase(), nullptr);
  EXPECT_EQ(region.Commit(0, 1), nullptr);
}
