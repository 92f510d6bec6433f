// The PDF417 codeword table: for every value 0..928 its bar/space pattern
// in each of the three clusters (0, 3, 6), then the start (929) and the
// stop (930) pattern in the cluster-0 slots. A pattern holds one bit per
// module, the first module in bit 16 (bit 17 for the 18-module stop), 1 for a
// bar. Its pair-sum word holds the widths of adjacent element pairs in
// modules, 4 bits each, the first pair in the highest field (bits 24..27 for
// a codeword and the start, 28..31 for the stop). Empty slots are 0.
#pragma once

#include <cstdint>

constexpr int KVB_PDF417_START = 929;
constexpr int KVB_PDF417_STOP = 930;
constexpr int KVB_PDF417_PATTERNS = 931;

struct SKVBPdf417Pattern {
  int32_t value;
  uint32_t bits[3];
  uint32_t pairSums[3];
};

extern const SKVBPdf417Pattern kKVBPdf417Patterns[KVB_PDF417_PATTERNS];
