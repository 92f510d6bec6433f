// Windows metafiles (WMF) drawn by libwmf onto a white bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct FIBITMAP;

// Resolution at which metafiles are drawn, in dots per inch.
constexpr int32_t kWmfDpi = 96;
// Longest side, in pixels, of a drawn metafile; larger pictures are refused.
constexpr uint32_t kWmfMaxSide = 8192;

// True when the first bytes of a file are a metafile header: the placeable
// header's key, or a plain header (type 1 or 2, 9 words, version 1 or 3).
bool IsWmfHeader(const uint8_t* head, size_t size);

// Draw the metafile at utf8Path, opaque on white, at kWmfDpi. Returns a
// FreeImage bitmap without transparency for the caller to unload, or null
// when the file cannot be drawn, has an empty picture or one above
// kWmfMaxSide pixels on a side.
FIBITMAP* RenderWmfOnWhite(const std::string& utf8Path);
