// The three binarisers of a direction pass. Each turns an 8-bit grey mask
// into a binary mask of the same size, 0 for dark (bar) and 255 for light
// (space): a histogram threshold per band of rows, an edge tracker along
// each row, and a per-row threshold scaled by the row's contrast. They react
// differently to blur, uneven light and low contrast, so a symbol broken in
// one is often whole in another. Null masks produce nothing.
#pragma once

#include "CW3CRGrayMask.h"

// Threshold per band of 8 stored rows, from the dark and bright histogram
// peaks of the band's first row. The bottom and top rows stay light.
void BinarizeByBlockHistogram(const CW3CRGrayMask* src, CW3CRGrayMask* dst);

// Edge tracker over every row; with verticalFilter set (and at least 5
// rows), a light pixel stays light only when both vertical neighbours are
// light, which closes thin light gaps across bars.
void BinarizeByEdges(int verticalFilter, const CW3CRGrayMask* src, CW3CRGrayMask* dst);

// Writes picture row y of dst (the size of src) by following the grey level
// along the row. A drop keeps whatever dst held there (BinarizeByEdges
// clears dst to 0 first).
void TrackRowEdges(const CW3CRGrayMask* src, int y, CW3CRGrayMask* dst);

// dst becomes src's size and light, then every row is thresholded by its
// own contrast.
void BinarizeByRowThreshold(const CW3CRGrayMask* src, CW3CRGrayMask* dst);

// Darkens the dark stretches and lightens the light stretches between the
// contrast edges of picture row y of src in the same row of dst (the size
// of src). A row of little contrast is left alone.
void ThresholdRowByContrast(const CW3CRGrayMask* src, int y, CW3CRGrayMask* dst);
