// The recognition engine object, one per Java BarcodeReader. It owns what a
// read needs and keeps the settings chosen from Java and the results of the
// last read. Read entries, the process step, the passes and the decoders
// are members of this class too; their code lives in files of their own.
#pragma once

#include <cstdint>

#include "CKVBSerie.h"
#include "CQVXBarcodeResultAPI.h"
#include "CW3CRGrayMask.h"
#include "CWDynArray.h"
#include "CWObjArray.h"
#include "SKVBReaderOptions.h"
#include "SKVBSegm.h"
#include "WinTypes.h"

class CKVBReader {
 public:
  CKVBReader();
  CKVBReader(const CKVBReader&) = delete;
  CKVBReader& operator=(const CKVBReader&) = delete;
  // Frees every result and everything else the reader owns.
  virtual ~CKVBReader();

  // Copies the rectangle unchanged (all 0, or no area: the whole image);
  // 87 for a null rectangle, which changes nothing.
  uint32_t SetScanRectangle(const RECT* rect);
  // Store the bit sets unchanged; bits that name nothing select nothing.
  uint32_t SetInputTypes(uint32_t types);
  uint32_t SetInputDirections(uint32_t directions);

  int32_t GetResultCount() const;
  // The result at index, or null outside [0, count). The record stays the
  // reader's: valid until a later read reaches image processing.
  CQVXBarcodeResultAPI* GetResultAt(int32_t index) const;

  // Read entries: 0 when the read processed its image(s), else a status.
  int32_t ReadFile(const char16_t* path, int32_t page);
  int32_t ReadBuffer(const void* bits, int32_t width, int32_t height, int32_t bitsPerPixel,
                     int32_t stride);

  // Turns every series of the candidate list but PDF417 and QR Code series
  // into a result record inserted in reading order; the series stay.
  void SeriesToResults();
  // Inserts a result before the first one that lies wholly below it or
  // wholly to its right, else at the end. The list owns it from then on; it
  // is deleted when the list cannot grow.
  void InsertResultInReadingOrder(CQVXBarcodeResultAPI* result);

  const RECT& GetScanRectangle() const { return m_scanRect; }
  uint32_t GetInputTypes() const { return m_inputTypes; }
  uint32_t GetInputDirections() const { return m_directions; }
  // 0: no limit on the number of results.
  int32_t GetMaxResults() const { return m_maxResults; }
  const SKVBReaderOptions& GetOptions() const { return m_options; }

 protected:
  // Members in construction order. The decoders go between the candidate
  // list and the edge mask, the line-angle detector after the QR masks.
  CWDynArray<SKVBSegm> m_prevRuns;        // runs of the scan line before the current one
  CWDynArray<SKVBSegm> m_runs;            // runs of the current scan line
  CWDynArray<SKVBSegm> m_prevRunsMirror;  // the previous line's runs, mirrored
  CWDynArray<SKVBSegm> m_runsMirror;      // the current line's runs, mirrored
  CWObjArray<CKVBSerie> m_series;         // candidate series of the running direction pass

  CW3CRGrayMask m_edgeMask;            // binary mask of the edge tracker
  CW3CRGrayMask m_rowThresholdMask;    // binary mask of the row contrast threshold
  CW3CRGrayMask m_blockThresholdMask;  // binary mask of the band histogram threshold
  CW3CRGrayMask m_wideMask;            // the pass's grey mask at double width
  RECT m_scanRect;
  uint32_t m_directions;
  uint32_t m_inputTypes;
  int32_t m_maxResults;
  CWObjArray<CQVXBarcodeResultAPI> m_results;  // the last read's results, in reading order
  CW3CRGrayMask m_qrHalfMask;          // working copies of the QR pass
  CW3CRGrayMask m_qrHalfMask2;
  SKVBReaderOptions m_options;
};
