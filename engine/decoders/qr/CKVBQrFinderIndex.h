// Where the QR Code finder candidates of the candidate list lie, so that the
// triple search compares a finder with the finders near it instead of with
// every finder of the picture: its cost then grows with the finders of the
// picture, not with their square or cube.
//
// Two finders of one symbol lie within reach of each other: the centres of a
// symbol's corner and leg finders are at most 170 modules apart (the largest
// symbol has 177 modules a side) and a finder box is at least 7 modules a
// side, whatever the symbol's turn. And no third finder like them lies
// between them: the line between their centres runs along the symbol's own
// modules.
//
// Candidates are named by their positions in the list that Build was given;
// the list and the candidates' boxes must not change while the index is used.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "CKVBSerie.h"
#include "CKVBSerieIndex.h"
#include "CWObjArray.h"
#include "WinTypes.h"

class CKVBQrFinderIndex {
 public:
  // Forgets any earlier list and enters every QR Code candidate of this one.
  void Build(const CWObjArray<CKVBSerie>& candidates);

  // A finder of a decoded symbol: it starts no further search and is
  // nobody's partner (it may still be the third finder of a triple).
  void MarkUsed(const CKVBSerie* finder);
  // True for a finder marked used; false for any other series.
  bool IsUsed(const CKVBSerie* finder) const;

  // Positions after `position` of the unused candidates within reach of the
  // candidate at `position` (IsWithinReach), in list order. Empty for a
  // position that holds no QR Code candidate.
  void Partners(int position, std::vector<int>& partners) const;
  // True when a candidate other than those at a and b lies between their
  // centres: its box looks like theirs (about square, about as large), meets
  // the line from one centre to the other and meets neither of their boxes
  // (a box overlapping theirs is the same finder seen twice, or a part of
  // it).
  bool HasFinderBetween(int a, int b) const;
  // Positions of the candidates other than those at a and b whose widened
  // box (HoldsInWidenedBox) holds one of the points, in list order. Returns
  // the number of candidates compared with the points.
  int ThirdsAt(const POINT* points, int count, int a, int b, std::vector<int>& thirds) const;

  // Whether the centres of two finders lie within reach of each other: no
  // farther apart than the reach of the larger box.
  static bool IsWithinReach(const CKVBSerie& a, const CKVBSerie& b);
  // Whether p lies in the series' box widened by half its width and half
  // its height on every side, bounds included.
  static bool HoldsInWidenedBox(const CKVBSerie& s, POINT p);
  // The centre of a series' box, halves truncated toward zero.
  static POINT Centre(const CKVBSerie& s);

 private:
  struct SEntry {
    int position;
    const CKVBSerie* serie;
    POINT centre;
    int sizeClass;  // boxes of sizes 2^c .. 2^(c+1) - 1 are class c
    bool used;
  };
  // The candidates of one size class by their centres, in cells about as
  // large as the class's reach.
  struct SSizeClass {
    explicit SSizeClass(int sizeClass);
    CKVBSerieIndex centres;
    std::vector<int> entries;  // class position -> entry
  };

  int EntryOf(int position) const;

  std::vector<SEntry> m_entries;  // in list order
  std::vector<int> m_entryOf;     // list position -> entry, -1 for other series
  std::unordered_map<const CKVBSerie*, int> m_entryOfSerie;
  std::vector<SSizeClass> m_sizeClasses;  // index: size class
  CKVBSerieIndex m_boxes{5, 5};    // entries by box
  CKVBSerieIndex m_widened{5, 5};  // entries by widened box
};
