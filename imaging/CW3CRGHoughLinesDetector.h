// Dominant slant of near-vertical edges in a grey mask, found with a Hough
// transform over a narrow range of angles. Voting is integer arithmetic on
// sine and cosine tables in fixed point; the answer is the tangent of the
// dominant angle times 1024 (1024 = 45 degrees), or 0 when no reliable
// angle was found.
#pragma once

#include <cstdint>

#include "CWDynArray.h"
#include "WinTypes.h"

class CW3CRGrayMask;

class CW3CRGHoughLinesDetector {
 public:
  // One accumulator cell among the strongest.
  struct Peak {
    double distance;  // pixels
    int32_t votes;
    double angle;  // degrees
    int32_t bin;   // angle bin
    int32_t cell;  // accumulator index
  };

  // A range of -30 .. 30 degrees in 300 bins, its tables built.
  CW3CRGHoughLinesDetector();
  CW3CRGHoughLinesDetector(const CW3CRGHoughLinesDetector&) = delete;
  CW3CRGHoughLinesDetector& operator=(const CW3CRGHoughLinesDetector&) = delete;
  virtual ~CW3CRGHoughLinesDetector() = default;

  // Bins of 0.2 degrees from minDeg up to maxDeg; rebuilds the tables.
  int SetAngleRange(double minDeg, double maxDeg);

  // Clear the accumulator and let every edge pair of the window
  // [x0, x1) x [y0, y1) vote in every angle bin. Orientation 0 takes pairs
  // of horizontal neighbours (near-vertical edges), any other value pairs of
  // vertical neighbours. Polarity 0 finds light-to-dark edges, any other
  // value dark-to-light ones. Without a mask the accumulator stays as it
  // was; when it cannot grow, it stays empty and nothing votes.
  void Accumulate(const CW3CRGrayMask* mask, int orientation, int polarity, int x0, int x1,
                  int y0, int y1);

  // Fill n zeroed records with the cells of most votes, best first; equal
  // votes keep the earlier cell first.
  void FindPeaks(Peak* peaks, int n) const;

  // Tangent x 1024 of the average angle of the five strongest dark-to-light
  // edge lines in rect (the mask without its border when null) whose votes
  // lie strictly between minVotes and maxVotes, moved by offsetDeg; 0 at
  // either end of the range.
  int GetDominantSlope(const CW3CRGrayMask* mask, int minVotes, int maxVotes, double offsetDeg,
                       const RECT* rect);

  int GetAngleBins() const { return m_angleBins; }
  const CWDynArray<int32_t>& GetTanTable() const { return m_tanTable; }

 private:
  void BuildTables();
  // The three tables hold an entry for every bin.
  bool HasTables() const;
  // The distance of the line through (u, v) at the angle of bin from the
  // start of distance row 0, in 2^-m_shift of a row.
  int64_t Distance(int bin, int u, int v) const;
  // The distance row of the line through (u, v) at the angle of bin, in
  // the numbering of every row.
  int64_t DistanceRow(int bin, int u, int v) const;
  // Add one vote per angle bin for the edge at (u, v): u runs across the
  // edges, v along them.
  void Vote(int u, int v);

  double m_minAngle = -30.0;
  double m_maxAngle = 30.0;
  double m_angleStep = 0.2;
  int32_t m_angleBins = 300;
  CWDynArray<int32_t> m_sinTable;
  CWDynArray<int32_t> m_cosTable;
  CWDynArray<int32_t> m_tanTable;
  int32_t m_shift = 10;
  double m_distanceOffset = 0.0;
  int64_t m_distanceOrigin = 0;
  double m_distanceStep = 1.0;
  int32_t m_distanceRows = 0;
  // The accumulator holds the distance rows m_firstRow .. m_firstRow +
  // m_rowCount - 1 of every bin, the rows that the last window can reach.
  CWDynArray<int> m_accumulator;
  int32_t m_firstRow = 0;
  int32_t m_rowCount = 0;
  // Every distance of the window is at least 0 and lies in a kept row.
  bool m_plainVotes = false;
  // And every distance term fits in 32 bits: m_voteCells holds a vote's
  // cell of every bin.
  bool m_narrowVotes = false;
  CWDynArray<int32_t> m_voteCells;
};
