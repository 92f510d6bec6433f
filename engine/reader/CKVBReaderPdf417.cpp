// PDF417 in the direction pass: start and stop hits of the linear scan
// gathered into series, each start paired with the stop on its far side,
// the region between them read line by line, corrected and decoded.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "CKVBReader.h"
#include "KVBPdf417Table.h"
#include "KVBRuns.h"
#include "KVBSymbology.h"

namespace {

// Passed with each slope to the run extraction. The slopes here are in 1024ths of a pixel per
// pixel (Pdf417RegionSlope returns dy * 1024 / dx), and 1024 is 2 to the power 10.
constexpr int kShift = 10;
constexpr int kMargin = 10;  // pixels around a symbol's box that are read too

bool IsStart(const CKVBSerie* s) {
  return s != nullptr && s->m_type == KVB_TYPE_PDF417 && s->GetSymbolCode(0) == KVB_PDF417_START;
}

bool IsStop(const CKVBSerie* s) {
  return s != nullptr && s->m_type == KVB_TYPE_PDF417 && s->GetSymbolCode(0) == KVB_PDF417_STOP;
}

// Compares whole values, so a direction with several bits set counts as not reversed, unlike the
// bit test in PairPdf417Patterns.
bool Reversed(uint32_t direction) {
  return direction == KVB_DIR_RIGHT_TO_LEFT || direction == KVB_DIR_BOTTOM_TO_TOP;
}

RECT BoxOf(const CKVBSerie& s) { return RECT{s.m_xMin, s.m_yMin, s.m_xMax, s.m_yMax}; }

}  // namespace

// A hit joins an earlier series of the same direction, type, slope and codes that lies just above
// or below it and overlaps it in columns. Otherwise it is appended as a new series.
void CKVBReader::AddPdf417Hit(const CKVBSerie* hit, int slope, int shift, int maskWidth) {
  if (hit == nullptr) {
    return;
  }
  // Start and stop series are entered in the index with the linear hits'
  // tolerance (half the symbol width, at least 4 rows), which reaches
  // further than the eighth of the symbol width within which a hit may lie
  // above or below its series.
  m_serieIndex.FollowSeries(m_series);
  // The series count stands for "no match". consider accepts only positions below first, so the
  // earliest matching series wins, whatever order the index visits them in.
  int first = m_series.GetCount();
  int xMin = 0;
  int xMax = 0;
  const auto consider = [&](int position) {
    const CKVBSerie* serie = position < first ? m_series.GetAt(position) : nullptr;
    if (serie == nullptr || serie->m_direction != hit->m_direction ||
        serie->m_type != hit->m_type || serie->m_slope != slope) {
      return;
    }
    // For example, a symbol width of 80 gives a reach of 10: a hit starting 9 rows below the
    // series' bottom joins it, one starting 10 rows below does not. A hit whose rows overlap the
    // series' rows makes both below and above negative.
    const int reach = serie->SymbolWidth() / 8;
    const int below = hit->m_yMin - serie->m_yMax;
    const int above = serie->m_yMin - hit->m_yMax;
    if (!((below >= 0 && below < reach) || (above >= 0 && above < reach))) {
      return;
    }
    // A reversed series that a merge has mirrored back lies in the mask's
    // coordinates, the hit in those of the reversed line.
    int hitMin = hit->m_xMin;
    int hitMax = hit->m_xMax;
    // For example, with maskWidth 200 a hit on columns 30..50 is compared as 150..170.
    if (serie->m_mirrored != 0) {
      hitMin = maskWidth - hit->m_xMax;
      hitMax = maskWidth - hit->m_xMin;
    }
    // Both overlap tests are strict, so ranges that only touch at an edge do not count as
    // overlapping.
    if (hitMin >= serie->m_xMax || serie->m_xMin >= hitMax || !serie->HasSameCodes(hit)) {
      return;
    }
    first = position;
    xMin = hitMin;
    xMax = hitMax;
  };
  m_serieIndex.ForEachAtEndRows(hit->m_yMin, hit->m_yMax, consider);
  // Grows the series' box, counts the hit and takes the hit's slope and shift. It is then entered
  // again so that later hits find it at its new end rows.
  if (first < m_series.GetCount()) {
    CKVBSerie* serie = m_series.GetAt(first);
    serie->m_yMin = std::min(serie->m_yMin, hit->m_yMin);
    serie->m_yMax = std::max(serie->m_yMax, hit->m_yMax);
    serie->m_xMin = std::min(serie->m_xMin, xMin);
    serie->m_xMax = std::max(serie->m_xMax, xMax);
    ++serie->m_hits;
    serie->m_slope = slope;
    serie->m_shift = shift;
    m_serieIndex.EnterHitRows(first, serie);
    return;
  }
  AppendHitCopy(hit, slope, shift);
}

int CKVBReader::PairPdf417Patterns(const CW3CRGrayMask* grey, const CW3CRGrayMask* blockMask,
                                   const CW3CRGrayMask* edgeMask, const CW3CRGrayMask* rowMask,
                                   int doubleWidth) {
  m_pdf417.Reset();
  int decoded = 0;
  int k = 0;
  // k only advances past non-start series; a start that has been handled is removed at k, so the
  // next series moves into place k.
  while (k < m_series.GetCount()) {
    // A limit below 1 means no limit; decoded counts the symbols read in this call only.
    if (m_maxResults >= 1 && decoded >= m_maxResults) {
      break;
    }
    CKVBSerie* start = m_series.GetAt(k);
    if (!IsStart(start)) {
      ++k;
      continue;
    }
    // The stop on the start's far side, nearer horizontally than vertically;
    // a later one only when it is nearer in both.
    const bool backwards = (start->m_direction & (KVB_DIR_RIGHT_TO_LEFT | KVB_DIR_BOTTOM_TO_TOP)) != 0;
    int partnerIndex = -1;
    const CKVBSerie* partner = nullptr;
    for (int j = 0; j < m_series.GetCount(); ++j) {
      const CKVBSerie* stop = m_series.GetAt(j);
      if (j == k || !IsStop(stop) || stop->m_direction != start->m_direction) {
        continue;
      }
      // A forward stop must begin right of the start's right edge; a backward one must not.
      const int gap = stop->m_xMin - start->m_xMax;
      if (backwards ? gap >= 0 : gap <= 0) {
        continue;
      }
      // For example, a start with right edge 100 and bottom 50 and a stop with right edge 300 and
      // bottom 60 give dx 200 and dy 10, so the stop is a candidate; a dy of 200 or more would
      // reject it.
      const int dx = std::abs(stop->m_xMax - start->m_xMax);
      if (std::abs(stop->m_yMax - start->m_yMax) >= dx) {
        continue;
      }
      if (partner == nullptr ||
          (std::abs(partner->m_xMax - start->m_xMax) > dx &&
           std::abs(partner->m_yMin - start->m_yMin) > std::abs(stop->m_yMin - start->m_yMin))) {
        partner = stop;
        partnerIndex = j;
      }
    }
    if (partner != nullptr) {
      decoded += DecodePdf417Pair(grey, blockMask, edgeMask, rowMask, start->m_direction, start,
                                  partner, doubleWidth);
      // Removing the partner from before k shifts the start down by one place, so k follows it.
      m_series.RemoveAt(partnerIndex);
      delete partner;
      if (partnerIndex < k) {
        --k;
      }
    } else {
      decoded += DecodePdf417FromStart(grey, blockMask, edgeMask, rowMask, start->m_direction,
                                       start, doubleWidth);
    }
    m_series.RemoveAt(k);
    delete start;
  }
  // No start or stop series outlives the pass's PDF417 step.
  for (int i = m_series.GetCount() - 1; i >= 0; --i) {
    CKVBSerie* serie = m_series.GetAt(i);
    if (serie != nullptr && serie->m_type == KVB_TYPE_PDF417) {
      m_series.RemoveAt(i);
      delete serie;
    }
  }
  // Returns 0 whatever was decoded; the count only enforces m_maxResults.
  return 0;
}

int CKVBReader::Pdf417RegionSlope(const CW3CRGrayMask* blockMask, const CKVBSerie& start,
                                  const CKVBSerie* stop, int doubleWidth) {
  // With only a start, the slope is the block mask's dominant line slope inside the start's box,
  // negated, or 0 when the angle option is off.
  if (stop == nullptr) {
    if (m_options.m_pdf417Angle == 0) {
      return 0;
    }
    const RECT box = BoxOf(start);
    const int c = m_lineAngles.GetDominantSlope(blockMask, 4, start.m_yMax - start.m_yMin, 0.0,
                                                &box);
    return doubleWidth != 0 ? -c / 2 : -c;
  }
  if (m_options.m_pdf417Angle == 0) {
    const int64_t dy = int64_t(stop->m_yMax) - start.m_yMax;
    const int64_t dx = int64_t(stop->m_xMax) - start.m_xMax;
    // Computed in 64 bits so that dy * 1024 cannot overflow. For example, dy 10 and dx 200 give
    // 51. A pair that is steeper than 45 degrees gets 0.
    return dx != 0 && std::abs(dx) >= std::abs(dy) ? int((dy * 1024) / dx) : 0;
  }
  const int votes = stop->m_yMax - stop->m_yMin;
  const RECT startBox = BoxOf(start);
  const RECT stopBox = BoxOf(*stop);
  const int a = m_lineAngles.GetDominantSlope(blockMask, 4, votes, 0.0, &startBox);
  const int b = m_lineAngles.GetDominantSlope(blockMask, 4, votes, 0.0, &stopBox);
  // Two boxes are averaged and negated. For a doubled width this value is quartered, while the
  // start-only case above is halved.
  const int slope = -(a + b) / 2;
  return doubleWidth != 0 ? slope / 4 : slope;
}

int CKVBReader::DecodePdf417Pair(const CW3CRGrayMask* grey, const CW3CRGrayMask* blockMask,
                                 const CW3CRGrayMask* edgeMask, const CW3CRGrayMask* rowMask,
                                 uint32_t direction, const CKVBSerie* start, const CKVBSerie* stop,
                                 int doubleWidth) {
  if (grey == nullptr || edgeMask == nullptr || start == nullptr || stop == nullptr) {
    return 0;
  }
  // The box spans both patterns; Pdf417Region then adds the margin and clamps it to the grey mask.
  const RECT box{std::min(start->m_xMin, stop->m_xMin), std::min(start->m_yMin, stop->m_yMin),
                 std::max(start->m_xMax, stop->m_xMax), std::max(start->m_yMax, stop->m_yMax)};
  const int slope = Pdf417RegionSlope(blockMask, *start, stop, doubleWidth);
  const RECT region = Pdf417Region(*grey, box);
  // The threshold is measured only when rescans are on, and only the grey passes use it.
  int threshold = 128;
  if (m_options.m_pdf417Rescans != 0) {
    threshold = grey->IterativeThreshold(&region);
  }
  struct Pass {
    const CW3CRGrayMask* mask;
    int slope;
    int greyPass;
  };
  const Pass passes[6] = {{grey, slope, 1},    {grey, 0, 1},    {edgeMask, slope, 0},
                          {edgeMask, 0, 0},    {rowMask, slope, 0}, {rowMask, 0, 0}};
  // Passes run in table order, sloped before flat on each mask. The first pass whose read gives a
  // symbol ends the loop. Without rescans the two grey passes are skipped.
  for (int p = m_options.m_pdf417Rescans != 0 ? 0 : 2; p < 6; ++p) {
    if (passes[p].mask == nullptr) {
      continue;
    }
    // Each pass starts the decoder afresh so that no rows from a failed pass are carried into the
    // next one.
    m_pdf417.Reset();
    const bool read = ReadPdf417Region(*passes[p].mask, *edgeMask, region, passes[p].slope,
                                       direction, passes[p].greyPass,
                                       passes[p].greyPass != 0 ? threshold : -1);
    if (read && AddPdf417Symbol(*grey, box, doubleWidth) != 0) {
      return 1;
    }
  }
  return 0;
}

int CKVBReader::DecodePdf417FromStart(const CW3CRGrayMask* grey, const CW3CRGrayMask* blockMask,
                                      const CW3CRGrayMask* edgeMask,
                                      const CW3CRGrayMask* /*rowMask*/, uint32_t direction,
                                      const CKVBSerie* start, int doubleWidth) {
  if (grey == nullptr || edgeMask == nullptr || start == nullptr) {
    return 0;
  }
  // The symbol lies on the start's reading side, up to the mask's edge.
  const bool reversed = Reversed(direction);
  // A reversed start reads leftwards, so the box runs from column 0 to the start's right edge;
  // otherwise it runs from the start to the edge mask's width.
  const RECT box{reversed ? 0 : start->m_xMin, start->m_yMin,
                 reversed ? start->m_xMax : edgeMask->GetWidth(), start->m_yMax};
  const int slope = Pdf417RegionSlope(blockMask, *start, nullptr, doubleWidth);
  const RECT region = Pdf417Region(*grey, box);
  m_pdf417.Reset();
  // Only one read is made, on the grey mask with a threshold of -1. Whether a symbol is produced
  // is decided by the correction step in AddPdf417Symbol.
  ReadPdf417Region(*grey, *edgeMask, region, slope, direction, 0, -1);
  return AddPdf417Symbol(*grey, box, doubleWidth);
}

RECT CKVBReader::Pdf417Region(const CW3CRGrayMask& grey, const RECT& box) {
  // For example, a box with columns 5..100 on a grey mask 104 wide becomes columns 0..104.
  return RECT{std::max(0, box.left - kMargin), std::max(0, box.top - kMargin),
              std::min(grey.GetWidth(), box.right + kMargin),
              std::min(grey.GetHeight(), box.bottom + kMargin)};
}

bool CKVBReader::ReadPdf417Region(const CW3CRGrayMask& mask, const CW3CRGrayMask& edgeMask,
                                  const RECT& region, int slope, uint32_t direction,
                                  int greyPass, int threshold) {
  // Room for a run per pixel, so that no line grows the lists.
  const uint64_t bytes =
      uint64_t(std::max(mask.GetWidth(), edgeMask.GetWidth())) * sizeof(SKVBSegm);
  for (CWDynArray<SKVBSegm>* runs : {&m_runs, &m_runsMirror}) {
    runs->SetSize(0);
    // Reserve takes an unsigned count, so a size that does not fit in 32 bits is not reserved.
    if (bytes <= UINT32_MAX) {
      runs->Reserve(unsigned(bytes));
    }
  }
  bool read = false;
  // Every row is extracted along the slope and mirrored at the edge mask's width. Each direction
  // bit from 1 to 8 then feeds the decoder, with reversed bits taking the mirrored runs. The
  // decoder keeps its state across rows.
  for (int y = region.top; y < region.bottom; ++y) {
    // A negative threshold selects ExtractRuns, which reads the mask without a threshold.
    if (threshold >= 0) {
      ExtractThresholdRuns(&mask, y, m_runs, region.left, region.right, slope, kShift, threshold);
    } else {
      ExtractRuns(&mask, y, m_runs, region.left, region.right, slope, kShift);
    }
    MirrorRuns(m_runs, m_runsMirror, edgeMask.GetWidth());
    for (uint32_t bit = 1; bit <= 8; bit <<= 1) {
      if ((direction & bit) == 0 || (m_inputTypes & KVB_TYPE_PDF417) == 0) {
        continue;
      }
      const CWDynArray<SKVBSegm>& runs = Reversed(bit) ? m_runsMirror : m_runs;
      int next = 0;
      if (m_pdf417.Process(runs.GetItems(), runs.GetCount(), 0, &next, y, bit, greyPass) != 0) {
        // Any row accepted in any direction marks the region as read.
        read = true;
      }
    }
  }
  return read;
}

int CKVBReader::AddPdf417Symbol(const CW3CRGrayMask& grey, const RECT& box, int doubleWidth) {
  const CKVBPdf417Matrix& m = m_pdf417.Correct();
  // A negative correction result means the rows collected could not be corrected, and no result is
  // added.
  if (m.GetCorrectionResult() < 0) {
    return 0;
  }
  int left = m.GetStartMin();
  int right = m.GetStopMax();
  // Mirrors the columns back. For example, on a mask 400 wide, a start at 50 and a stop at 250
  // give columns 150..350.
  if (Reversed(m.GetDirection())) {
    const int width = grey.GetWidth();
    left = width - m.GetStopMax();
    right = width - m.GetStartMin();
  }
  if (doubleWidth != 0) {
    // Halved after mirroring, because the grey mask passed in is the doubled work mask.
    left /= 2;
    right /= 2;
  }
  // The rows come from the pair's box, not from the matrix.
  int top = box.top;
  int bottom = box.bottom;
  if (m.GetDirection() == KVB_DIR_TOP_TO_BOTTOM || m.GetDirection() == KVB_DIR_BOTTOM_TO_TOP) {
    // Read on the turned mask: row y' is column H - y' of the image, and the
    // turned mask's columns are the image's rows.
    const int height = grey.GetHeight();
    const int oldLeft = left;
    const int oldRight = right;
    left = height - bottom;
    right = height - top;
    top = oldLeft;
    bottom = oldRight;
  }
  return AddPdf417Result(&m, left, top, right, bottom);
}

int CKVBReader::AddPdf417Result(const CKVBPdf417Matrix* m, int left, int top, int right,
                                int bottom) {
  if (m == nullptr) {
    return 0;
  }
  const std::u16string_view text = m->GetText();
  const CWBlock& bytes = m->GetBytes();
  // Text takes precedence over bytes; with neither there is no result.
  if (text.empty() && bytes.GetSize() == 0) {
    return 0;
  }
  // An allocation failure adds nothing and returns 0.
  CQVXBarcodeResultAPI* result = new (std::nothrow) CQVXBarcodeResultAPI;
  if (result == nullptr) {
    return 0;
  }
  result->m_type = KVB_TYPE_PDF417;
  result->m_direction = m->GetDirection();
  result->m_left = left;
  result->m_top = top;
  result->m_right = right;
  result->m_bottom = bottom;
  result->SetTypeName(KVBSymbologyName(KVB_TYPE_PDF417));
  if (!text.empty()) {
    const std::u16string value(text);
    result->SetValue(value.c_str());
    // The text's UTF-16 units, little-endian, with the terminating zero.
    std::string units;
    for (const char16_t unit : value) {
      // For example, 'A' (0x0041) gives the two bytes 0x41 and 0x00.
      units.push_back(char(unit & 0xFF));
      units.push_back(char(unit >> 8));
    }
    units.append(2, '\0');
    result->SetBinaryValue(units.data(), uint32_t(units.size()));
  } else {
    // Bytes without text become uppercase hex, two digits per byte; for example, 0x3F gives "3F".
    static const char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string hex;
    for (unsigned k = 0; k < bytes.GetSize(); ++k) {
      hex.push_back(kDigits[bytes.GetData()[k] >> 4]);
      hex.push_back(kDigits[bytes.GetData()[k] & 15]);
    }
    result->SetValue(hex.c_str());
    result->SetBinaryValue(bytes.GetData(), bytes.GetSize());
  }
  // Held until the pass's other results are in, then appended behind them.
  if (m_pdf417Results.Add(result) == 0) {
    delete result;
    return 0;
  }
  return 1;
}

void CKVBReader::AppendPdf417Results() {
  // Each result either moves into m_results or is deleted. The list is emptied afterwards, so no
  // result is held in both lists.
  for (int i = 0; i < m_pdf417Results.GetCount(); ++i) {
    CQVXBarcodeResultAPI* result = m_pdf417Results.GetAt(i);
    if (result != nullptr && m_results.Add(result) == 0) {
      delete result;
    }
  }
  m_pdf417Results.RemoveAll();
}
