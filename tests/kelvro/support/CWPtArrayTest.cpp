/*
 * Exercises the pointer array CWPtArray along with the sorted DWORD array, the owning CWObjArray
 * and the recursive CWAutoLock. P makes the pointers from small integers and never dereferences
 * them, so tests compare contents by value through Contents. The tables pin four rules: the growth
 * rule (5 slots, then twice plus 5), the index ranges that InsertAt and RemoveAt accept, and what
 * RemoveAll and Grow leave in storage, which SlotView reads through the protected slot accessor.
 * The last tests check the order in which owned elements are deleted, and that nested locks from
 * several threads keep a shared counter exact.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "CWAutoLock.h"
#include "CWDWORDArray.h"
#include "CWObjArray.h"
#include "CWPtArray.h"

namespace {

// Gives an opaque pointer value; the arrays only store and compare it, so no object stands behind
// it.
void* P(uintptr_t v) { return reinterpret_cast<void*>(v); }

// Reads through GetAt from 0 to GetCount - 1, so slots beyond the count never enter a comparison.
std::vector<uintptr_t> Contents(const CWPtArray& a) {
  std::vector<uintptr_t> out;
  for (int i = 0; i < a.GetCount(); ++i) out.push_back(reinterpret_cast<uintptr_t>(a.GetAt(i)));
  return out;
}

}  // namespace

TEST(CWPtArray, NewArray) {
  CWPtArray a;
  EXPECT_EQ(a.GetCount(), 0);
  // A new array already has 5 slots. GetAt answers nullptr for any index outside 0..count-1, -1
  // included. Find answers -1 when nothing matches, even for nullptr.
  EXPECT_EQ(a.GetCapacity(), 5);
  EXPECT_EQ(a.GetAt(0), nullptr);
  EXPECT_EQ(a.GetAt(-1), nullptr);
  EXPECT_EQ(a.Find(P(1)), -1);
  EXPECT_EQ(a.Find(nullptr), -1);
}

TEST(CWPtArray, GrowthFromHeapToPagesKeepsContents) {
  CWPtArray a;
  // Capacity after adding n elements: twice the old capacity plus 5.
  const std::vector<std::pair<int, int>> steps = {
      {5, 5}, {6, 15}, {15, 15}, {16, 35}, {36, 75}, {76, 155}, {156, 315}, {1000, 1275}};
  // Counts across rows so each row only adds the difference: row {16, 35} adds the 16th element,
  // which overflows 15 slots and grows to 2*15+5 = 35.
  int added = 0;
  for (auto [count, capacity] : steps) {
    while (added < count) ASSERT_EQ(a.Add(P(1000 + added++)), 1);
    EXPECT_EQ(a.GetCapacity(), capacity) << "after " << count;
  }
  // Every element must still sit at its index after seven growths moved the storage.
  for (int i = 0; i < added; ++i) ASSERT_EQ(a.GetAt(i), P(1000 + i)) << i;
  EXPECT_EQ(a.Find(P(1000 + 777)), 777);
}

// InsertAt accepts an index from 0 to the count, where the count appends. RemoveAt accepts 0 to
// count-1 and returns 1, or 0 with the array unchanged.
TEST(CWPtArray, InsertAndRemoveTable) {
  struct Case {
    std::string name;
    std::vector<uintptr_t> before;
    bool insert;
    int index;
    std::vector<uintptr_t> after;
    int result;  // RemoveAt only
  };
  const uintptr_t a = 0xA, b = 0xB, c = 0xC, p = 0x9;
  const std::vector<Case> cases = {
      {"insert front", {a, b}, true, 0, {p, a, b}, 0},
      {"insert middle", {a, b}, true, 1, {a, p, b}, 0},
      {"insert at count appends", {a, b}, true, 2, {a, b, p}, 0},
      {"insert past count refused", {a, b}, true, 3, {a, b}, 0},
      {"insert far past count refused", {a, b}, true, 1000, {a, b}, 0},
      {"insert negative refused", {a, b}, true, -1, {a, b}, 0},
      {"insert into full array", {a, b, c, a, b}, true, 1, {a, p, b, c, a, b}, 0},
      {"remove middle", {a, b, c}, false, 1, {a, c}, 1},
      {"remove last", {a, b, c}, false, 2, {a, b}, 1},
      {"remove at count", {a, b, c}, false, 3, {a, b, c}, 0},
      {"remove negative", {a, b, c}, false, -1, {a, b, c}, 0},
  };
  for (const Case& t : cases) {
    CWPtArray arr;
    // Each row starts fresh, so the five-element row fills exactly the initial capacity and its
    // insert must grow first.
    for (uintptr_t v : t.before) ASSERT_EQ(arr.Add(P(v)), 1);
    if (t.insert)
      arr.InsertAt(t.index, P(p));
    else
      EXPECT_EQ(arr.RemoveAt(t.index), t.result) << t.name;
    EXPECT_EQ(Contents(arr), t.after) << t.name;
  }
}

TEST(CWPtArray, RemoveAllKeepsStorage) {
  CWPtArray a;
  for (int i = 1; i <= 20; ++i) a.Add(P(i));
  a.RemoveAll();
  EXPECT_EQ(a.GetCount(), 0);
  // The 20 adds grew capacity 5 to 15 to 35; RemoveAll resets only the count.
  EXPECT_EQ(a.GetCapacity(), 35);
  EXPECT_EQ(a.GetAt(0), nullptr);
  ASSERT_EQ(a.Add(P(7)), 1);
  EXPECT_EQ(a.GetAt(0), P(7));
}

// The slots behind the count, which no element reaches, as a subclass sees
// them: RemoveAll leaves every slot of the capacity empty.
class SlotView : public CWPtArray {
 public:
  // Scans up to the capacity, not the count, so it also sees slots that RemoveAt or Grow left
  // behind the count.
  bool AllSlotsEmpty() const {
    for (int i = 0; i < GetCapacity(); ++i) {
      if (GetSlots()[i] != nullptr) return false;
    }
    return true;
  }
};

TEST(CWPtArray, RemoveAllEmptiesEverySlotEverWritten) {
  struct Case {
    std::string name;
    int added;
    int removedFromEnd;
    int grownTo;  // 0: no Grow
  };
  const std::vector<Case> cases = {
      {"a few", 3, 0, 0},
      {"grown onto pages", 200, 0, 0},
      {"removed behind the count", 40, 25, 0},
      {"regrown after removals", 40, 25, 60},
      {"removed to nothing", 12, 12, 0},
  };
  for (const Case& t : cases) {
    SlotView a;
    // The second round refills storage that the first already wrote and cleared, so a pointer left
    // over from round one would show here.
    for (int round = 0; round < 2; ++round) {
      for (int i = 1; i <= t.added; ++i) ASSERT_EQ(a.Add(P(i)), 1);
      for (int i = 0; i < t.removedFromEnd; ++i) ASSERT_EQ(a.RemoveAt(a.GetCount() - 1), 1);
      // Regrown row: 40 adds reach capacity 75, 25 removals leave count 15, and Grow(60) gives 65
      // slots, which still hold the 15.
      if (t.grownTo > 0) {
        ASSERT_EQ(a.Grow(t.grownTo), 1);
      }
      a.RemoveAll();
      EXPECT_EQ(a.GetCount(), 0) << t.name;
      EXPECT_TRUE(a.AllSlotsEmpty()) << t.name << ", round " << round;
    }
  }
}

TEST(CWPtArray, GrowRefusesBelowCount) {
  CWPtArray a;
  for (int i = 1; i <= 100; ++i) a.Add(P(i));
  // The 100 adds grew capacity 5 to 15, 35, 75 and 155.
  ASSERT_EQ(a.GetCapacity(), 155);
  // Grow(n) asks for n + 5 slots, as Grow(95) giving 100 and Grow(10) giving 15 show. For n of 0
  // or below, or when n + 5 is below the count, it returns 0 and keeps the capacity.
  EXPECT_EQ(a.Grow(0), 0);
  EXPECT_EQ(a.Grow(-3), 0);
  EXPECT_EQ(a.Grow(10), 0) << "15 slots cannot hold 100 elements";
  EXPECT_EQ(a.GetCapacity(), 155);
  // Shrinking to a size that still holds the elements (heap side) works.
  EXPECT_EQ(a.Grow(95), 1);
  EXPECT_EQ(a.GetCapacity(), 100);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a.GetAt(i), P(i + 1));
  // With one element left, the same Grow(10) that failed above now shrinks the array to 15 slots.
  a.RemoveAll();
  a.Add(P(1));
  EXPECT_EQ(a.Grow(10), 1);
  EXPECT_EQ(a.GetCapacity(), 15);
  EXPECT_EQ(a.GetAt(0), P(1));
}

TEST(CWPtArray, LockAndUnlockOnTheSameThread) {
  CWPtArray a;
  // The same thread takes the lock twice, and both calls succeed, before a single Unlock.
  EXPECT_TRUE(a.Lock()) << "releasing an unowned mutex first is harmless";
  EXPECT_TRUE(a.Lock());
  a.Unlock();
}

TEST(CWDWORDArray, InsertSortedByMaskedKey) {
  struct Case {
    unsigned value;
    std::vector<DWORD> after;
    int position;
  };
  // With mask 0xFFFF the stored keys are 1 and 5. 0x30001 (key 1) lands at 0, before its equal
  // key, and 0x70005 (key 5) lands at 1, also before its equal. Key 4 goes between them and key 9
  // at the end.
  const std::vector<Case> cases = {
      {0x30001, {0x30001, 0x10001, 0x20005}, 0},
      {0x9, {0x10001, 0x20005, 0x9}, 2},
      {0x4, {0x10001, 0x4, 0x20005}, 1},
      {0x70005, {0x10001, 0x70005, 0x20005}, 1},
  };
  for (const Case& t : cases) {
    CWDWORDArray a;
    const unsigned first = 0x10001, second = 0x20005;
    ASSERT_EQ(a.InsertSorted(&first, 0xFFFF), 0);
    ASSERT_EQ(a.InsertSorted(&second, 0xFFFF), 1);
    EXPECT_EQ(a.InsertSorted(&t.value, 0xFFFF), t.position) << std::hex << t.value;
    std::vector<DWORD> got;
    for (int i = 0; i < a.GetCount(); ++i) got.push_back(a.GetValueAt(i));
    EXPECT_EQ(got, t.after) << std::hex << t.value;
  }
}

TEST(CWDWORDArray, MedianOfManyValues) {
  CWDWORDArray a;
  // With a full mask the seven values sort numerically. The middle index 7/2 = 3 holds 5, and
  // index 7, past the end, reads 0.
  for (unsigned v : {9u, 3u, 7u, 1u, 5u, 0xFFFFFFFFu, 0u}) a.InsertSorted(&v, 0xFFFFFFFFu);
  ASSERT_EQ(a.GetCount(), 7);
  EXPECT_EQ(a.GetValueAt(0), 0u);
  EXPECT_EQ(a.GetValueAt(a.GetCount() / 2), 5u);
  EXPECT_EQ(a.GetValueAt(6), 0xFFFFFFFFu);
  EXPECT_EQ(a.GetValueAt(7), 0u);
}

namespace {

// The virtual destructor lets CWObjArray<Element> delete a Recorded through the base pointer and
// still log its id.
struct Element {
  virtual ~Element() = default;
};

struct Recorded : Element {
  Recorded(int id, std::vector<int>* log) : id(id), log(log) {}
  ~Recorded() override { log->push_back(id); }
  int id;
  std::vector<int>* log;
};

}  // namespace

TEST(CWObjArray, DeletesInOrderSkippingNulls) {
  std::vector<int> log;
  {
    CWObjArray<Element> arr;
    arr.Add(new Recorded(1, &log));
    arr.Add(nullptr);
    arr.Add(new Recorded(2, &log));
    arr.Add(nullptr);
    // 80 objects plus two nulls make 82 entries and force several growths. Leaving the scope
    // deletes them in index order, skipping the nulls.
    for (int i = 3; i <= 80; ++i) arr.Add(new Recorded(i, &log));
  }
  ASSERT_EQ(log.size(), 80u);
  for (int i = 0; i < 80; ++i) EXPECT_EQ(log[i], i + 1);
}

TEST(CWObjArray, DeleteAllEmptiesAndArrayIsReusable) {
  std::vector<int> log;
  CWObjArray<Element> arr;
  arr.Add(new Recorded(1, &log));
  arr.Add(new Recorded(2, &log));
  // DeleteAll destroys the elements in index order and sets the count to 0; the array takes new
  // elements afterwards.
  arr.DeleteAll();
  EXPECT_EQ(arr.GetCount(), 0);
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  arr.Add(new Recorded(3, &log));
  EXPECT_EQ(arr.GetCount(), 1);
}

TEST(CWObjArray, PlainRecords) {
  CWObjArray<POINT> points;
  points.Add(new POINT{1, 2});
  points.Add(new POINT{3, 4});
  EXPECT_EQ(points.GetAt(1)->y, 4);
}

TEST(CWAutoLock, HoldsTheSectionForItsScope) {
  CWCriticalSection cs;
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        // Four threads each add 10000, so the counter reaches 40000 only if each increment runs
        // under the section. The second lock on the same thread must not block.
        CWAutoLock lock(&cs);
        CWAutoLock again(&cs);  // recursive
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
}
