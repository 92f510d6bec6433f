#include <gtest/gtest.h>

#include <vector>

#include "CKVBDatamatrix.h"

namespace {

class TrackDecoder : public CKVBDatamatrix {
 public:
  static int Regularise(std::vector<POINT>& points, int count) {
    return RegulariseTrack(points.data(), count);
  }
};

std::vector<POINT> Track(const std::vector<int>& xs) {
  std::vector<POINT> points(SKVBDatamatrixGrid::kMaxLines);
  for (size_t i = 0; i < xs.size(); ++i) points[i] = POINT{xs[i], 7};
  return points;
}

std::vector<int> Xs(const std::vector<POINT>& points, int count) {
  std::vector<int> xs;
  for (int i = 0; i < count; ++i) xs.push_back(points[size_t(i)].x);
  return xs;
}

TEST(DatamatrixTrack, TwoPointsOrFewerStayAsTheyAre) {
  // Two points have a single gap: there is no median beyond it to read.
  std::vector<POINT> points = Track({10, 20});
  EXPECT_EQ(TrackDecoder::Regularise(points, 2), 2);
  EXPECT_EQ(Xs(points, 2), (std::vector<int>{10, 20}));
  EXPECT_EQ(TrackDecoder::Regularise(points, 1), 1);
  EXPECT_EQ(TrackDecoder::Regularise(points, 0), 0);
}

TEST(DatamatrixTrack, EvenlySpacedPointsAreKept) {
  std::vector<POINT> points = Track({0, 10, 20, 30, 40, 50});
  EXPECT_EQ(TrackDecoder::Regularise(points, 6), 6);
  EXPECT_EQ(Xs(points, 6), (std::vector<int>{0, 10, 20, 30, 40, 50}));
}

TEST(DatamatrixTrack, SpuriousPairIsDroppedAndMissedModulesPutBack) {
  // Two half gaps around the point at 25: its two close neighbours go, the
  // point itself stays.
  std::vector<POINT> crowded = Track({0, 10, 20, 25, 30, 40, 50, 60});
  EXPECT_EQ(TrackDecoder::Regularise(crowded, 8), 6);
  EXPECT_EQ(Xs(crowded, 6), (std::vector<int>{0, 10, 25, 40, 50, 60}));
  // Two modules were missed on both sides of the point at 40.
  std::vector<POINT> sparse = Track({0, 10, 20, 40, 60, 70, 80, 90});
  EXPECT_EQ(TrackDecoder::Regularise(sparse, 8), 10);
  EXPECT_EQ(Xs(sparse, 10), (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
}

TEST(DatamatrixTrack, NeverGrowsBeyondTheGrid) {
  // Every gap is wide: midpoints go in only while fewer than 142 points.
  std::vector<int> wide;
  for (int i = 0; i < 141; ++i) wide.push_back(i < 70 ? 10 * i : 700 + 40 * (i - 70));
  std::vector<POINT> points = Track(wide);
  const int count = TrackDecoder::Regularise(points, 141);
  EXPECT_LE(count, SKVBDatamatrixGrid::kMaxLines);
  EXPECT_EQ(count % 2, 1);
}

}  // namespace
