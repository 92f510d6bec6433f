#include "CKVBDatamatrixRunReach.h"

#include <algorithm>
#include <cstdlib>

namespace {

// How far apart the starts (or ends) of two runs on neighbouring lines may
// lie for one edge to go on from one to the other.
constexpr int32_t kEdgeReach = 5;

// Walks the lines from the last up. For each run i of a line: start(i),
// then meet(i, k, starts, ends) for each run k of the line below that
// overlaps it (touching it diagonally counts), with whether their starts
// and their ends lie within reach, then finish(i); lineDone(from, to) after
// each line's runs from .. to - 1, which ends the walk when it returns false.
template <typename Start, typename Meet, typename Finish, typename LineDone>
void WalkLinesFromBelow(const int32_t* runs, const size_t* lineStarts, int lines, Start start,
                        Meet meet, Finish finish, LineDone lineDone) {
  for (int q = lines - 1; q >= 0; --q) {
    const size_t from = lineStarts[q] / 2, to = lineStarts[q + 1] / 2;
    const size_t nextTo = q + 1 < lines ? lineStarts[q + 2] / 2 : to;
    // The first run of the line below that does not end before the current
    // run starts: the runs of a line lie in order, so it only moves on.
    size_t lo = to;
    for (size_t i = from; i < to; ++i) {
      const int32_t first = runs[2 * i], end = runs[2 * i + 1];
      start(i);
      while (lo < nextTo && runs[2 * lo + 1] < first) ++lo;
      for (size_t k = lo; k < nextTo && runs[2 * k] <= end; ++k) {
        meet(i, k, std::abs(first - runs[2 * k]) <= kEdgeReach,
             std::abs(end - runs[2 * k + 1]) <= kEdgeReach);
      }
      finish(i);
    }
    if (!lineDone(from, to)) return;
  }
}

}  // namespace

template <int kScan>
inline int32_t CKVBDatamatrixRunReach::Root(SNode* nodes, int32_t i) {
  while (nodes[i].parent[kScan] != i) {
    const int32_t up = nodes[nodes[i].parent[kScan]].parent[kScan];
    nodes[i].parent[kScan] = up;
    i = up;
  }
  return i;
}

// The run's chain is at least one run longer than next's, and next's part
// goes under the run, which is the root of its own part while its line is
// added (only runs added later take it under them).
template <int kScan>
inline void CKVBDatamatrixRunReach::Link(SNode* nodes, int32_t run, int32_t next) {
  const int chain = nodes[next].chain[kScan] + 1;
  if (chain > nodes[run].chain[kScan]) nodes[run].chain[kScan] = uint8_t(std::min(chain, kLongChain));
  const int32_t root = Root<kScan>(nodes, next);
  if (root == run) return;
  nodes[root].parent[kScan] = run;
  nodes[run].longChain[kScan] |= nodes[root].longChain[kScan];
}

bool CKVBDatamatrixRunReach::MostStartLongChains(const int32_t* runs, const size_t* lineStarts, int lines) {
  const size_t total = lines > 0 ? lineStarts[lines] / 2 : 0;
  // Two chain lengths a run, the start-edge scan's first.
  m_chains.resize(2 * total);
  uint8_t* chains = m_chains.data();
  size_t longChains[2] = {0, 0};
  // From the last line up, each run's longest chain from those of the runs
  // of the next line it links to.
  // The walk ends once either scan can no longer reach half of the runs
  // with the runs still to come (those before `from`): on a picture of
  // ordinary content few runs start a long chain.
  int startChain = 1, endChain = 1;
  bool most = true;
  WalkLinesFromBelow(
      runs, lineStarts, lines, [&](size_t) { startChain = endChain = 1; },
      [&](size_t, size_t k, bool starts, bool ends) {
        if (starts) startChain = std::max(startChain, chains[2 * k] + 1);
        if (ends) endChain = std::max(endChain, chains[2 * k + 1] + 1);
      },
      [&](size_t i) {
        chains[2 * i] = uint8_t(std::min(startChain, kLongChain));
        chains[2 * i + 1] = uint8_t(std::min(endChain, kLongChain));
        longChains[0] += startChain >= kLongChain ? 1 : 0;
        longChains[1] += endChain >= kLongChain ? 1 : 0;
      },
      [&](size_t from, size_t) {
        most = 2 * (longChains[0] + from) >= total && 2 * (longChains[1] + from) >= total;
        return most;
      });
  return most;
}

void CKVBDatamatrixRunReach::Analyse(const int32_t* runs, const size_t* lineStarts, int lines) {
  const size_t total = lines > 0 ? lineStarts[lines] / 2 : 0;
  m_opens.resize(total);
  // Where most runs start a long chain themselves (a picture of noise or of
  // a fine pattern) nearly every run opens anyway: the parts are not worth
  // finding, and every run may open, as in a scan without this analysis.
  if (total > 0 && MostStartLongChains(runs, lineStarts, lines)) {
    std::fill(m_opens.begin(), m_opens.end(), uint8_t(kStartEdges | kEndEdges));
    return;
  }
  m_nodes.resize(total);
  SNode* nodes = m_nodes.data();
  // From the last line up: each line's runs join the parts of the lines
  // below them, then each run reads whether its part holds a long chain.
  WalkLinesFromBelow(
      runs, lineStarts, lines,
      [&](size_t i) {
        const int32_t run = int32_t(i);
        nodes[i] = SNode{{run, run}, {1, 1}, {0, 0}};
      },
      [&](size_t i, size_t k, bool starts, bool ends) {
        if (starts) Link<0>(nodes, int32_t(i), int32_t(k));
        if (ends) Link<1>(nodes, int32_t(i), int32_t(k));
      },
      [&](size_t i) {
        SNode& node = nodes[i];
        if (node.chain[0] >= kLongChain) node.longChain[0] = 1;
        if (node.chain[1] >= kLongChain) node.longChain[1] = 1;
      },
      [&, opens = m_opens.data()](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
          const int32_t run = int32_t(i);
          opens[i] = uint8_t((nodes[Root<0>(nodes, run)].longChain[0] != 0 ? kStartEdges : 0) |
                             (nodes[Root<1>(nodes, run)].longChain[1] != 0 ? kEndEdges : 0));
        }
        return true;
      });
}
