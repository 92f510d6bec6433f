// Scan-line runs: one line of a grey or binary mask turned into its list of
// alternating dark and light runs, and a run list read from the other end.
//
// Every extractor sizes the list once to the line's sample count, writes the
// runs through a pointer and cuts the list to the number found. A line that
// never changes colour gives an empty list. A null mask leaves the list as
// it was.
#pragma once

#include "CW3CRGrayMask.h"
#include "CWDynArray.h"
#include "SKVBSegm.h"

// Edge tracking along columns x0 .. x1 - 1; the sample of column x0 + k lies
// in row y + (k * slope / 2^shift), rounded toward zero. Samples in rows
// outside the mask are skipped; columns outside it read 0. The first run is
// always taken as light.
void ExtractRuns(const CW3CRGrayMask* mask, int y, CWDynArray<SKVBSegm>& runs, int x0, int x1,
                 int slope, int shift);

// ExtractRuns over the whole width (columns 0 .. width - 1) of a binary
// mask, whose pixels are 0 or 255 only: the same runs, found a stretch of
// one row at a time and eight bytes at a time within it.
void ExtractBinaryRuns(const CW3CRGrayMask* mask, int y, CWDynArray<SKVBSegm>& runs, int slope,
                       int shift);

// As ExtractRuns, with a fixed threshold: a sample is light above it.
void ExtractThresholdRuns(const CW3CRGrayMask* mask, int y, CWDynArray<SKVBSegm>& runs, int x0,
                          int x1, int slope, int shift, int threshold);

// Thresholded runs of column x over rows y0 .. y1 - 1 (y0 clamped to 0, y1
// to height - 1). A column outside the mask leaves the list as it was.
void ExtractColumnRuns(const CW3CRGrayMask* mask, int x, CWDynArray<SKVBSegm>& runs, int y0, int y1,
                       int threshold);

// ExtractColumnRuns of the n (at most 16) columns x .. x + n - 1 into
// runs[0 .. n - 1], the rows read once for all of them; the list of a column
// outside the mask is emptied.
void ExtractColumnBlockRuns(const CW3CRGrayMask* mask, int x, int n, CWDynArray<SKVBSegm>* runs,
                            int y0, int y1, int threshold);

// Thresholded runs of row y; a row outside the mask leaves the list as it was.
void ExtractRowThresholdRuns(const CW3CRGrayMask* mask, int y, CWDynArray<SKVBSegm>& runs,
                             int threshold);

// Edge-tracked runs of row y; the first run is dark when pixel 0 is 0. A row
// outside the mask leaves the list as it was.
void ExtractRowRuns(const CW3CRGrayMask* mask, int y, CWDynArray<SKVBSegm>& runs);

// dst = the runs of src read from the other end of a line of the given
// width: run k becomes run n - 1 - k, starting at width - end(k) + 1. An
// empty src empties dst. src and dst may be the same list.
void MirrorRuns(const CWDynArray<SKVBSegm>& src, CWDynArray<SKVBSegm>& dst, int width);
