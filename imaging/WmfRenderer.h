// Windows metafiles (WMF) drawn by libwmf onto a white bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "PixelBudget.h"

class CWByteSource;

// Resolution at which metafiles are drawn, in dots per inch.
constexpr int32_t kWmfDpi = 96;
// Longest side, in pixels, of a drawn metafile; larger pictures are refused.
constexpr uint32_t kWmfMaxSide = 8192;
// Most records a metafile may play (text records not counted); one with
// more is refused. The pixels its records may draw are bounded too
// (WmfDrawingLimit).
constexpr uint32_t kWmfMaxRecords = 100000;
// Largest record a metafile may hold: a bitmap of the pixel budget at 32
// bits a pixel, with room for its header and palette.
constexpr uint64_t kWmfMaxRecordBytes = uint64_t(kMaxPicturePixels) * 4 + (1 << 16);

// True when the first bytes of a file are a metafile header: the placeable
// header's key, or a plain header (type 1 or 2, 9 words, version 1 or 3).
bool IsWmfHeader(const uint8_t* head, size_t size);

// The metafile's records up to its end record, without the records that
// draw text, with the header's sizes set to match; empty when the bytes hold
// no metafile header. Text plays no part in reading symbols, and libwmf's
// text drawing is where damaged files make it fail (a null font) or run for
// minutes (huge font heights). The records are read one at a time: a record
// that runs past the file's end ends the copy; more than kWmfMaxRecords
// records, or one larger than kWmfMaxRecordBytes, give nothing.
std::vector<uint8_t> MetafileWithoutText(CWByteSource& source);
std::vector<uint8_t> MetafileWithoutText(const uint8_t* data, size_t size);

// Draw the metafile, without its text, at kWmfDpi on white. Returns the
// drawing as PNG bytes, or nothing when the file cannot be drawn, has an
// empty picture or one above kWmfMaxSide pixels on a side, or would draw
// more than its limit (WmfDrawingLimit).
std::vector<uint8_t> RenderWmfToPng(CWByteSource& source);
