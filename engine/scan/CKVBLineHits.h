// The hits that the decoders of the linear scan gave one scan line, kept so
// that a following line whose runs repeat it can hand the candidate list the
// same hits without being read again. A decoder's line call depends only on
// the line's runs, the runs of the line scanned before it and its row, so a
// line whose runs and previous runs equal those of the recorded line gives
// the recorded hits, moved to its own row.
#pragma once

#include <memory>
#include <vector>

#include "CKVBSerie.h"

class CKVBLineHits {
 public:
  // Forgets the recorded line.
  void Clear();
  // Starts recording the hits of the scan's line number `line`, at row;
  // what was recorded goes.
  void Start(int line, int row);
  // Appends a copy of a hit as a decoder handed it over, and whether it
  // went to the PDF417 start and stop series. A copy that cannot get its
  // memory leaves the line unrecorded.
  void Record(const CKVBSerie& hit, bool pdf417);
  // Ends the recording with whether any decoder read a symbol on the line.
  void Finish(bool found);

  // Whether the scan's line number `line` was recorded (or replayed) in full.
  bool Holds(int line) const { return m_complete && m_line == line; }
  bool Found() const { return m_found; }
  int GetCount() const { return m_count; }
  // The hit at index, moved to row, into out; false when out could not get
  // the memory for it.
  bool CopyHit(int index, int row, CKVBSerie& out) const;
  bool IsPdf417(int index) const { return m_pdf417[size_t(index)]; }
  // The recorded hits now stand for the scan's line number `line` too.
  void MoveTo(int line) { m_line = line; }

 private:
  int m_line = 0;
  int m_row = 0;  // the row the hits were read on
  bool m_complete = false;
  bool m_failed = false;
  bool m_found = false;
  int m_count = 0;
  // Storage for the hits, kept from line to line.
  std::vector<std::unique_ptr<CKVBSerie>> m_hits;
  std::vector<bool> m_pdf417;
};
