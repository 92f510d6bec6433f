// A candidate symbol: one decoder hit on one scan line, grown by the hits of
// further lines and merged with series of the same symbol until enough lines
// agree to turn it into a result.
#pragma once

#include <cstdint>

#include "CWBlock.h"
#include "CWDynArray.h"

// One decoded symbol character of a series.
struct SKVBSerieChar {
  int32_t character;  // the character as it goes into the text
  int32_t start;      // x where the symbol starts on the scan line
  int32_t end;        // x where it ends
  int32_t code;       // the decoder's value of the symbol
};
static_assert(sizeof(SKVBSerieChar) == 16);

class CKVBSerie {
 public:
  CKVBSerie() = default;
  CKVBSerie(const CKVBSerie&) = delete;
  CKVBSerie& operator=(const CKVBSerie&) = delete;
  virtual ~CKVBSerie() = default;

  // Copies everything but the hit count and the two once-only flags, which
  // keep this series' values. Nothing for null or for this series itself.
  virtual void CopyFrom(const CKVBSerie* src);
  // A new series of this class holding a copy (0 hits, flags clear); null
  // when it cannot be allocated.
  virtual CKVBSerie* Clone() const;

  // Clears the symbol data for a new hit; name, direction and the flags stay.
  void Reset();
  // Reset to the symbol of one scan line: its type and type name, the row
  // as y-min and y-max, x-min and x-max, and `records` symbol records for
  // the decoder to fill: those records, or null when they cannot be had.
  SKVBSerieChar* ResetToLine(uint32_t type, const char16_t* name, int32_t row, int32_t xMin,
                             int32_t xMax, int records);

  // The text, or the empty string when there is none.
  const char16_t* GetText() const;
  // Copies a zero-terminated text; null leaves the text alone.
  void SetText(const char16_t* text);

  int32_t SymbolWidth() const;
  // How far from the series' first or last row a scan line's hit may lie and
  // still continue it: half the symbol width, at least 4 rows.
  int32_t HitTolerance() const;
  // The code of symbol record index, 0 outside the records.
  int32_t GetSymbolCode(int index) const;
  bool IsConfirmed() const;
  bool HasSameText(const CKVBSerie* other) const;
  bool HasSameCodes(const CKVBSerie* other) const;

  // One more line hit the symbol: count it and grow the box over it.
  void AddHit(const CKVBSerie* other);
  // A merged series: add its hits and grow the box over it.
  void Absorb(const CKVBSerie* other);
  // As AddHit, and widen each symbol record over the other's record.
  void AddHitWithSymbols(const CKVBSerie* other);

  // Brings a reversed-direction (2 or 8) x-range back into a frame of the
  // given width; acts once.
  void Mirror(int32_t width);
  // Moves the y-range from the scan line's start to the symbol's ends along
  // the line's slope; acts once.
  void CorrectSlope();

  uint32_t m_type = 0;
  const char16_t* m_name = u"";  // not owned: a constant string
  int32_t m_yMin = 0;
  int32_t m_yMax = 0;
  int32_t m_xMin = 0;
  int32_t m_xMax = 0;
  int32_t m_hits = 0;
  uint32_t m_direction = 1;
  CWDynArray<SKVBSerieChar> m_symbols;
  CWBlock m_text;   // UTF-16 units and a terminating zero, or empty
  CWBlock m_bytes;  // raw bytes of the symbol, when its decoder gives them
  int32_t m_slope = 0;  // fixed point, scaled by 2^m_shift
  int32_t m_shift = 0;
  int32_t m_mirrored = 0;
  int32_t m_slopeCorrected = 0;

 private:
  void GrowBox(const CKVBSerie& other);
};
