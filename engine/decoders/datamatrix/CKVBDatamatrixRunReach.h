// Which dark runs of a Data Matrix edge scan may open a segment that counts.
//
// Before it has kPairableExtensions extensions a segment can neither bridge
// a gap nor be cut at a bend: it grows by one run a line, each run
// overlapping the one before with the tracked edge within 5 (a link). So a
// segment opened on a run whose longest chain of links has fewer runs than
// kLongChain never becomes pairable. Such a segment still changes others:
// a run goes to the earliest opened segment that may take it. But it only
// ever meets segments opened after it through runs linked to its own on
// its line and later, and those are short-lived too when no run linked to
// them from that line on starts a long enough chain; a pairable segment
// that meets it was opened earlier (it took kPairableExtensions lines to
// grow, longer than the short one lives) and always wins. So when the runs
// linked to a run from its line on (its part of the link graph of that line
// and the later ones) start no chain of kLongChain runs, a segment opened
// on it changes nothing the scan keeps, and the scan need not open it.
// Letting more runs open never changes what the scan keeps; so where most
// runs start a long chain themselves (noise, fine patterns), finding the
// parts would spare little, and every run may open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "CKVBDatamatrixEdgeTracker.h"
#include "CWPageAllocator.h"

class CKVBDatamatrixRunReach {
 public:
  // Runs a segment needs to become pairable: one opens it, each other
  // extends it.
  static constexpr int kLongChain = CKVBDatamatrixEdgeTracker::kPairableExtensions + 1;
  // Flags of a run: segments of the start-edge scan (runs read forward,
  // links between run starts) or of the end-edge scan (read backward, links
  // between run ends) opened on it may count.
  static constexpr uint8_t kStartEdges = 1;
  static constexpr uint8_t kEndEdges = 2;

  // The lines' dark runs as pairs first, end (the first light pixel after
  // the run), in order along each line: line q's pairs are the ints
  // lineStarts[q] .. lineStarts[q + 1] of runs.
  void Analyse(const int32_t* runs, const size_t* lineStarts, int lines);
  // One flag byte per run (pair), in the order of the runs: set for every
  // run whose part holds a long chain, or for every run when most runs
  // start one.
  const uint8_t* Opens() const { return m_opens.data(); }

 private:
  // Union-find over the runs of the lines seen so far (from the last line
  // up), one forest per scan (index 0 start edges, 1 end edges). A run
  // linking to a part puts that part's root under its own, so that roots
  // stay on the newest lines and finds are short.
  struct SNode {
    int32_t parent[2];
    uint8_t chain[2];      // the longest chain the run starts, at most kLongChain
    uint8_t longChain[2];  // at a root: a run of the part starts a long chain
  };
  template <int kScan>
  static int32_t Root(SNode* nodes, int32_t i);
  // Run `run` (a root) links to `next` of the following line.
  template <int kScan>
  static void Link(SNode* nodes, int32_t run, int32_t next);

  // Whether, in both scans, at least half of the runs start a chain of
  // kLongChain runs themselves (the longest chains only, no parts: cheap).
  bool MostStartLongChains(const int32_t* runs, const size_t* lineStarts, int lines);

  CWPageVector<uint8_t> m_chains;
  CWPageVector<SNode> m_nodes;
  CWPageVector<uint8_t> m_opens;
};
