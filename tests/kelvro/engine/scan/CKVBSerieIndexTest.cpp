#include "CKVBSerieIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

// The rectangle a position was entered for: the smallest one holding every
// rectangle it was entered with.
struct Box {
  int64_t top, bottom, left, right;
};

// A series of the rows first .. last whose one symbol record is width
// pixels wide.
CKVBSerie* NewSerie(int32_t first, int32_t last, int32_t width) {
  CKVBSerie* serie = new CKVBSerie;
  serie->m_yMin = first;
  serie->m_yMax = last;
  SKVBSerieChar* record = serie->m_symbols.AddItems(1);
  if (record != nullptr) {
    *record = SKVBSerieChar{'1', 0, width, 0};
  }
  return serie;
}

// The positions that the index gives for row y.
std::set<int> At(const CKVBSerieIndex& index, int64_t y) {
  std::set<int> positions;
  index.ForEachAt(y, [&](int p) { positions.insert(p); });
  return positions;
}

bool Meets(const Box& b, int64_t y, int64_t left, int64_t right, bool columns) {
  return y >= b.top && y <= b.bottom &&
         (!columns || (std::max(left, right) >= b.left && std::min(left, right) <= b.right));
}

TEST(CKVBSerieIndex, VisitsEveryPositionEnteredForTheRowAndColumns) {
  struct Case {
    const char* what;
    bool columns;
    int rowShift, columnShift;
  };
  const Case cases[] = {
      {"rows only", false, 0, 0},
      {"cells of 8 rows by 64 columns", true, 3, 6},
      {"cells of one pixel", true, 0, 0},
  };
  std::mt19937 random(7);
  const auto coordinate = [&](int64_t spread) { return int64_t(random() % (2 * spread)) - spread; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CKVBSerieIndex index = c.columns ? CKVBSerieIndex(c.rowShift, c.columnShift) : CKVBSerieIndex();
    std::vector<Box> boxes;
    int wholeRectangles = 0;
    for (int step = 0; step < 3000; ++step) {
      if (random() % 500 == 0) {
        index.Clear();
        boxes.clear();
      }
      // Mostly small rectangles, some reaching across many cells (or more
      // than the index enters), given either way round.
      const int64_t y = coordinate(400);
      const int64_t x = coordinate(2000);
      const int64_t height = random() % 50 == 0 ? coordinate(1 << 20) : coordinate(20);
      const int64_t width = random() % 50 == 0 ? coordinate(1 << 16) : coordinate(100);
      const Box entered{y, y + height, x, x + width};
      const int position = boxes.empty() || random() % 3 != 0 ? int(boxes.size())
                                                                : int(random() % boxes.size());
      index.Enter(position, entered.top, entered.bottom, entered.left, entered.right);
      const Box sorted{std::min(entered.top, entered.bottom), std::max(entered.top, entered.bottom),
                       std::min(entered.left, entered.right), std::max(entered.left, entered.right)};
      if (position == int(boxes.size())) {
        boxes.push_back(sorted);
      } else {
        Box& b = boxes[size_t(position)];
        b = Box{std::min(b.top, sorted.top), std::max(b.bottom, sorted.bottom),
                std::min(b.left, sorted.left), std::max(b.right, sorted.right)};
      }
      ASSERT_EQ(index.GetCount(), int(boxes.size()));
      // A position beyond the next one is refused.
      index.Enter(int(boxes.size()) + 1, 0, 0, 0, 0);
      ASSERT_EQ(index.GetCount(), int(boxes.size()));

      const int64_t qy = coordinate(450);
      const int64_t qx = coordinate(2100);
      const int64_t qWidth = coordinate(random() % 10 == 0 ? 400 : 40);
      std::set<int> visited;
      index.ForEachAt(
          qy, [&](int p) { visited.insert(p); }, qx, qx + qWidth);
      for (int p : visited) {
        ASSERT_GE(p, 0);
        ASSERT_LT(p, int(boxes.size()));
      }
      for (size_t p = 0; p < boxes.size(); ++p) {
        if (Meets(boxes[p], qy, qx, qx + qWidth, c.columns)) {
          ASSERT_TRUE(visited.count(int(p)) == 1) << step << " position " << p;
        }
      }
      // The same for a rectangle of rows.
      const int64_t qHeight = coordinate(random() % 10 == 0 ? 2000 : 40);
      visited.clear();
      const bool whole = index.ForEachIn(
          qy, qy + qHeight, qx, qx + qWidth, [&](int p) { visited.insert(p); });
      const int64_t top = std::min(qy, qy + qHeight);
      const int64_t bottom = std::max(qy, qy + qHeight);
      for (size_t p = 0; whole && p < boxes.size(); ++p) {
        const Box& b = boxes[p];
        const bool rowsMeet = b.top <= bottom && b.bottom >= top;
        if (rowsMeet && Meets(Box{top, bottom, b.left, b.right}, top, qx, qx + qWidth, c.columns)) {
          ASSERT_TRUE(visited.count(int(p)) == 1) << step << " rectangle, position " << p;
        }
      }
      wholeRectangles += whole;
    }
    EXPECT_GT(wholeRectangles, 2000);
  }
}

TEST(CKVBSerieIndex, FollowsTheSeriesOfAListAtTheRowsTheirHitsMayReach) {
  CKVBSerieIndex index(0, 0);  // cells of one row
  CWObjArray<CKVBSerie> series;
  series.Add(NewSerie(100, 110, 40));  // 20 rows either side
  series.Add(NewSerie(300, 290, 6));   // rows either way round, at least 4 rows either side
  series.Add(nullptr);                 // an empty entry: row 0
  index.FollowSeries(series);
  ASSERT_EQ(index.GetCount(), 3);
  struct Case {
    int64_t y;
    std::set<int> positions;
  };
  const Case entered[] = {{80, {}},   {81, {0}},   {129, {0}},  {130, {}}, {286, {}},
                          {287, {1}}, {303, {1}},  {304, {}},   {0, {2}}};
  for (const Case& c : entered) {
    EXPECT_EQ(At(index, c.y), c.positions) << "row " << c.y;
  }

  // Series added since are entered, those entered before stay as they were
  // until they are entered again.
  series.GetAt(0)->m_yMin = series.GetAt(0)->m_yMax = 1000;
  series.Add(NewSerie(500, 500, 0));
  index.FollowSeries(series);
  ASSERT_EQ(index.GetCount(), 4);
  EXPECT_EQ(At(index, 496), std::set<int>{});
  EXPECT_EQ(At(index, 497), std::set<int>{3});
  EXPECT_EQ(At(index, 1000), std::set<int>{});
  EXPECT_EQ(At(index, 100), std::set<int>{0});
  index.EnterHitRows(0, series.GetAt(0));
  EXPECT_EQ(At(index, 1000), std::set<int>{0});
  EXPECT_EQ(At(index, 100), std::set<int>{0});  // widened, never narrowed

  // A list that shrank is entered anew.
  delete series.GetAt(1);
  series.RemoveAt(1);
  index.FollowSeries(series);
  ASSERT_EQ(index.GetCount(), 3);
  const Case anew[] = {{100, {}}, {300, {}}, {1000, {0}}, {0, {1}}, {500, {2}}};
  for (const Case& c : anew) {
    EXPECT_EQ(At(index, c.y), c.positions) << "row " << c.y;
  }
}

}  // namespace
