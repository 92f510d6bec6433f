// The smallest grey-level jump that the edge trackers take for an edge. The
// edge binariser, the run extraction and the matrix-symbol line helpers all
// use this one value.
#pragma once

constexpr int KVB_EDGE_STEP = 40;
