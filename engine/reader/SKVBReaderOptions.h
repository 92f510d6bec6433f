// The reader's fixed options: set by its constructor, changed by nothing.
#pragma once

#include <cstdint>

struct SKVBReaderOptions {
  int32_t m_verticalFilter = 1;        // the edge mask gets the 3-row vertical filter
  int32_t m_rowStep = 4;               // rows between scan lines (linear, Intelligent Mail, QR)
  int32_t m_qrHalfSizeFirst = 0;       // the QR pass first resamples its mask to half size
  int32_t m_qrHalfSizeOnly = 0;        // the QR pass keeps the half-size mask
  int32_t m_qrEdgeRows = 0;            // row extraction of the QR pass
  int32_t m_slopedScanLines = 0;       // the linear scan also follows six sloped lines
  int32_t m_pdf417Angle = 1;           // PDF417 slope from the line-angle detector
  int32_t m_rowThresholdPass = 1;      // the direction pass runs its third binarisation
  int32_t m_pdf417Rescans = 1;         // PDF417 pairs add two passes over the grey mask
  int32_t m_qrTwoThresholdPasses = 1;  // the QR pass runs both row-extraction passes
  int32_t m_doubleWidth = 1;           // the direction pass widens its mask first
  int32_t m_blockThresholdPass = 1;    // the direction pass runs its first binarisation
};
