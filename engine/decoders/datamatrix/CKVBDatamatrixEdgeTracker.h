// One edge scan of the Data Matrix candidate search: the dark runs of the
// scan lines, handed over line by line, are followed as edge segments; a
// segment that finishes long enough and borders a solid bar is accepted.
//
// The rule: at each scan line every active segment waits one line more;
// each run continues the first segment of the active list (the order in
// which segments were added) that it may continue, or opens a new one; a
// segment that bridges a gap leaves its part before the gap behind as a
// branch; at the end of the line every segment that has waited two lines is
// closed, in list order.
//
// A run continues a segment extended on the line before (its last run
// overlaps the run, tracked edges within 5) or, bridging, one extended two
// lines before (the run within 2 of where it was heading). So a line looks
// only at the segments of the two lines before it, and those are filed in
// the order their runs came, which is their order along the line: a run
// finds its candidates by a sweep instead of walking the active list.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "CW3CRGrayMask.h"
#include "CWPageAllocator.h"
#include "SKVBDatamatrixLine.h"

class CKVBDatamatrixEdgeTracker {
 public:
  // An empty scan of lines whose runs are passed as starts and ends of
  // rows (orientation 1) or columns (0), tracking the runs' starts
  // (trackedEdge 1, runs passed forward along the line) or ends (0, runs
  // passed backward).
  void Start(int orientation, int trackedEdge);
  // Scan line p (lines come in increasing order): the dark runs of the line
  // of n pixels, as pairs first, end in order along it. The runs the scan
  // reports are followed (read forward for start edges, backward for end
  // edges), then the line's finished segments are closed. opens holds a
  // byte of CKVBDatamatrixRunReach flags per run: a run that no segment
  // takes opens a new one only when its flag for this scan is set.
  void ScanLine(const CW3CRGrayMask& bin, std::span<const int32_t> runs, const uint8_t* opens, int n,
                int p);
  // The extensions a segment needs before it may be paired into an L.
  static constexpr int kPairableExtensions = 17;
  // The accepted segments of kPairableExtensions or more (no shorter one
  // is ever paired), in the order they were closed.
  const CWPageVector<SKVBDatamatrixLine>& Accepted() const { return m_accepted; }

  // Extends a segment with a run of `length` pixels. True when the segment
  // turned there and was cut at the bend: `next` is then the new segment
  // that goes on from the bend, to be added to the active list.
  static bool ExtendRecord(const CW3CRGrayMask& bin, SKVBDatamatrixLine& line, int length, int s,
                           int t, int p, SKVBDatamatrixLine& next);
  // The solid-bar test of a finished segment; true when it is accepted.
  static bool AcceptSegment(const CW3CRGrayMask& bin, SKVBDatamatrixLine& line);
  // The step CKVB2dBarcode::LineStep gives from (x0, y0) to (x1, y1), in
  // 32-bit arithmetic where the coordinates differ by less than 2^20 (the
  // same quotients, as every product fits).
  static SKVBStep StepBetween(int x0, int y0, int x1, int y1);

 private:
  // ExtendRecord's work for a segment of start edges (kStarts) or end
  // edges, inlined where the tracker extends its segments: true when the segment's direction changed enough for a bend to be
  // looked for (CutAtBend, out of line, with the point the extension
  // replaced in the ring).
  template <bool kStarts>
  static bool Extend(SKVBDatamatrixLine& line, int length, int s, int t, int p, int& oldCoord, int& oldPos);
  static bool CutAtBend(const CW3CRGrayMask& bin, SKVBDatamatrixLine& line, int oldCoord, int oldPos, int s,
                        int t, int p, SKVBDatamatrixLine& next);
  // The rare end of a tracker's extension that turned: the segment of the
  // record slot cut at its bend, the new segment that goes on from there
  // added; its slot, or -1 when there was no bend to cut at.
  int CutSegment(const CW3CRGrayMask& bin, int segment, int oldCoord, int oldPos, int s, int t, int p);

  // What matching a run reads of one segment, kept beside the records (the
  // rare bridging test reads the record). The idle count at line p is
  // p - restLine; a record's own idle count is brought up to date where the
  // record is copied or closed.
  struct SKey {
    int32_t order;     // place in the active list; -1 once closed
    int32_t restLine;  // the line at which the idle count was 0
    int32_t lastPos, lastStart, lastEnd;
  };
  // A segment filed under a coordinate, in sweep order (the coordinate
  // negated for backward runs, so that a line's runs come in increasing
  // order); order tells a segment from a later one in the same record.
  struct SRef {
    int32_t coord, slot, order;
  };

  // The sweeps of one scan line: the segments of the line before and those
  // that may bridge to this line not yet passed, each up to its end.
  struct SSweep {
    const SRef* back;
    const SRef* backEnd;
    const SRef* bridging;
    const SRef* bridgingEnd;
  };

  void BeginLine(int p);
  // The runs of line p that the scan reports, in its order.
  template <bool kStarts>
  void ScanRuns(const CW3CRGrayMask& bin, std::span<const int32_t> runs, const uint8_t* opens, int n, int p);
  // The sweep coordinate below which a run has no segment to continue: the
  // next segment of either sweep less its reach, or INT_MIN while segments
  // cut on this line are there (every run looks at those).
  int FirstReachable(const SSweep& sweep) const;
  // One run of scan line p of `length` pixels, s and t as the scan passes
  // them (kStarts: the first dark pixel and the first light one after it;
  // else the light pixel before the run and its last dark one), in the
  // line's run order for the tracked edge.
  // A run that no segment takes opens one only when `opens`.
  template <bool kStarts>
  void AddRun(SSweep& sweep, const CW3CRGrayMask& bin, int length, int s, int t, int p, bool opens);
  void EndLine(const CW3CRGrayMask& bin, int p);
  template <bool kStarts>
  bool RunContinues(const SKey& key, int slot, int s, int t, int p) const;
  // The record slot of the first segment in list order that the run
  // continues, or -1. May add a branch to the active list.
  template <bool kStarts>
  int MatchLine(SSweep& sweep, int s, int t, int p);
  // The segment of the record slot bridges its gap to line p: the part
  // before the gap stays behind as a branch.
  void Bridge(int segment, int p);
  // The segment's key from its record.
  void SyncKey(int slot, int p);
  // A record slot for a segment added to the end of the active list; the
  // caller fills the record and syncs its key.
  int AppendActive();

  int m_orientation = 1;
  int m_trackedEdge = 1;
  int m_sign = 1;        // +1 when runs come forward, -1 backward
  int32_t m_nextOrder = 0;
  std::vector<SKVBDatamatrixLine> m_lines;  // records, of active segments and free ones
  std::vector<SKey> m_keys;                 // one per record
  std::vector<int32_t> m_freeSlots;         // records of closed segments, to be reused
  // Segments whose runs came on the line before last, the line before and
  // this line, each in run order.
  std::vector<SRef> m_twoBack, m_back, m_now;
  // Segments cut at a bend on the line before and on this line.
  std::vector<SRef> m_cutBack, m_cutNow;
  std::vector<SRef> m_branches;  // branches added on this line
  std::vector<SRef> m_waiting;   // segments that have waited two lines when this line began
  std::vector<SRef> m_bridging;  // those that may bridge to this line, in sweep order
  std::vector<SRef> m_closing;
  CWPageVector<SKVBDatamatrixLine> m_accepted;
  SKVBDatamatrixLine m_cutNext{};  // the segment going on from a bend
};
