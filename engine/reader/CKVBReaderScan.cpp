// Linear scan: the rows of one binary mask turned into runs and offered, in
// both reading directions, to every enabled one-dimensional decoder; decoder
// hits gather in the candidate list.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "CKVBReader.h"
#include "KVBLineWalk.h"
#include "KVBLinearSupport.h"
#include "KVBRuns.h"
#include "KVBSymbology.h"

namespace {

// Scan-line slopes in 1/1024 pixel per pixel; only the first without the
// sloped scan lines option.
constexpr int kSlopes[7] = {0, -255, -512, -768, 768, 512, 255};
constexpr int kSlopeShift = 10;

// dst = src, within the storage dst already has when it is large enough;
// dst is emptied when it cannot hold src.
void CopyRuns(const CWDynArray<SKVBSegm>& src, CWDynArray<SKVBSegm>& dst) {
  if (dst.SetSizeForOverwrite(src.GetSize()) == 0) {
    dst.SetSize(0);
  } else if (src.GetSize() != 0) {
    std::memcpy(dst.GetData(), src.GetData(), src.GetSize());
  }
}

bool SameRuns(const CWDynArray<SKVBSegm>& a, const CWDynArray<SKVBSegm>& b) {
  return a.GetSize() == b.GetSize() &&
         (a.GetSize() == 0 || std::memcmp(a.GetData(), b.GetData(), a.GetSize()) == 0);
}

// Index of a reading direction among the four.
int DirectionIndex(uint32_t direction) {
  return direction == KVB_DIR_LEFT_TO_RIGHT    ? 0
         : direction == KVB_DIR_RIGHT_TO_LEFT  ? 1
         : direction == KVB_DIR_TOP_TO_BOTTOM  ? 2
                                               : 3;
}

}  // namespace

void CKVBReader::ScanLinearCodes(const CW3CRGrayMask* mask, uint32_t directions, int doubled) {
  if (directions == 0 || mask == nullptr) {
    return;
  }
  // The series left by earlier scans are entered anew: merges moved them.
  m_serieIndex.Clear();
  const int slopeCount = m_options.m_slopedScanLines != 0 ? 7 : 1;
  const int width = mask->GetWidth();
  const int height = mask->GetHeight();
  const int rowStep = m_options.m_rowStep;
  for (int k = 0; k < slopeCount; ++k) {
    // The same angle rises half as fast per column of a widened mask.
    const int slope = doubled != 0 ? kSlopes[k] / 2 : kSlopes[k];
    const int rise = int((int64_t{std::abs(slope)} * width) >> kSlopeShift);
    // Lines start above or end below the mask so that every one of them
    // crosses it somewhere.
    int y = slope > 0 ? -rise : 0;
    const int yEnd = slope < 0 ? height + rise : height;
    int step = rowStep;
    const SLinePlace place{0, slope, doubled, width};
    for (int line = 0; y < yEnd; ++line) {
      const int prior = step;
      step = rowStep;
      // The current line's lists become the previous line's: the lists
      // trade their storage instead of copying the runs.
      m_prevRuns.Swap(m_runs);
      m_prevRunsMirror.Swap(m_runsMirror);
      if (m_options.m_slopedScanLines != 0) {
        ExtractRuns(mask, y, m_runs, 0, width - 1, slope, kSlopeShift);
      } else if (mask->GetRow(y) != nullptr) {
        ExtractRowRuns(mask, y, m_runs);
      } else {
        // A row outside the mask leaves the runs as they were.
        CopyRuns(m_prevRuns, m_runs);
      }
      const bool repeated = SameRuns(m_runs, m_prevRuns);
      // Runs equal to the previous line's of this scan mirror as those did;
      // the first line's previous lists are what earlier work left, whose
      // mirror may belong to other runs.
      if (repeated && line > 0) {
        CopyRuns(m_prevRunsMirror, m_runsMirror);
      } else {
        MirrorRuns(m_runs, m_runsMirror, width);
      }
      for (uint32_t direction = 1; direction <= 8; direction <<= 1) {
        if ((directions & direction) != 0 && ScanLine(direction, line, y, repeated, place)) {
          step = 1;
        }
      }
      if (m_maxResults > 0 && CountConfirmedSeries() >= m_maxResults) {
        break;
      }
      // The first hit after rows without one: go back over the rows skipped
      // just before it.
      if (step == 1 && prior != 1 && y > rowStep) {
        y += 1 - rowStep;
      }
      y += step;
    }
  }
}

void CKVBReader::BuildLinearDecoderTable() {
  // Each later decoder sees the candidates of the earlier ones.
  m_linearDecoders = {
      {KVB_TYPE_CODE128, &m_code128, &CKVBReader::KeepLinearHit},
      {KVB_TYPE_CODE39, &m_code39, &CKVBReader::KeepLinearHitResumeAtNext},
      {KVB_TYPE_CODE93, &m_code93, &CKVBReader::KeepLinearHitResumeAtNext},
      {KVB_TYPE_CODE11, &m_code11, &CKVBReader::KeepLinearHitResumeAtNext},
      {KVB_TYPE_EAN13, &m_ean13, &CKVBReader::KeepEan13Hit},
      {KVB_TYPE_EAN8, &m_ean8, &CKVBReader::KeepLinearHit},
      {KVB_TYPE_UPCE, &m_upcE, &CKVBReader::KeepLinearHit},
      {KVB_TYPE_CODABAR, &m_codabar, &CKVBReader::KeepLinearHit},
      {KVB_TYPE_CODE25, &m_interleaved2of5, &CKVBReader::KeepLinearHit},
      {KVB_TYPE_MSI, &m_msi, &CKVBReader::KeepLinearHit},
      {KVB_TYPE_PDF417, &m_pdf417, &CKVBReader::KeepPdf417Hit},
  };
}

bool CKVBReader::ScanLine(uint32_t direction, int lineNumber, int row, bool repeated,
                          const SLinePlace& linePlace) {
  SLinePlace place = linePlace;
  place.direction = direction;
  // A line whose runs and previous runs equal those of the line before it
  // gives that line's hits: they are handed over again at this line's row.
  CKVBLineHits& record = m_lineHits[DirectionIndex(direction)];
  m_recording = nullptr;
  if (repeated && record.Holds(lineNumber - 1)) {
    for (int i = 0; i < record.GetCount(); ++i) {
      if (record.CopyHit(i, row, m_replayedHit)) {
        HandOverHit(m_replayedHit, record.IsPdf417(i), place);
      }
    }
    record.MoveTo(lineNumber);
    return record.Found();
  }
  // Only a line that repeats the one before it can be replayed by the next.
  // Every line records, replays or forgets, so that the first line of a scan
  // leaves nothing of an earlier scan's lines.
  if (repeated) {
    record.Start(lineNumber, row);
    m_recording = &record;
  } else {
    record.Clear();
  }
  const bool reversed = direction == KVB_DIR_RIGHT_TO_LEFT || direction == KVB_DIR_BOTTOM_TO_TOP;
  SKVBScanLine line;
  line.runs = reversed ? m_runsMirror.GetItems() : m_runs.GetItems();
  line.count = reversed ? m_runsMirror.GetCount() : m_runs.GetCount();
  line.previousRuns = reversed ? m_prevRunsMirror.GetItems() : m_prevRuns.GetItems();
  line.previousCount = reversed ? m_prevRunsMirror.GetCount() : m_prevRuns.GetCount();
  line.row = row;
  line.starts = BuildStartPlaces(line.runs, line.count, m_startPlaces);
  bool hit = false;
  for (const SLinearDecoder& entry : m_linearDecoders) {
    if ((m_inputTypes & entry.type) == 0) {
      continue;
    }
    hit |= WalkLine(
        line.count,
        [&](int start, int* next) { return entry.decoder->ProcessLine(line, start, next); },
        [&](int next) { return (this->*entry.onHit)(*entry.decoder, line, place, next); });
  }
  if (m_recording != nullptr) {
    m_recording->Finish(hit);
    m_recording = nullptr;
  }
  return hit;
}

void CKVBReader::HandOverHit(CKVBSerie& hit, bool pdf417, const SLinePlace& place) {
  hit.m_direction = place.direction;
  if (m_recording != nullptr) {
    m_recording->Record(hit, pdf417);
  }
  if (pdf417) {
    // Start and stop series keep the scanned mask's geometry.
    AddPdf417Hit(&hit, place.slope, kSlopeShift, place.width);
  } else {
    AddLinearHit(&hit, place.slope, kSlopeShift, place.doubled, place.width);
  }
}

bool CKVBReader::AddDecoderHit(CKVBPatternProcessor& decoder, const SLinePlace& place) {
  CKVBSerie* serie = decoder.GetSerie();
  if (serie == nullptr) {
    return false;
  }
  HandOverHit(*serie, false, place);
  return true;
}

int CKVBReader::KeepLinearHit(CKVBPatternProcessor& decoder, const SKVBScanLine& /*line*/,
                              const SLinePlace& place, int next) {
  AddDecoderHit(decoder, place);
  return next + 1;
}

int CKVBReader::KeepLinearHitResumeAtNext(CKVBPatternProcessor& decoder,
                                          const SKVBScanLine& /*line*/,
                                          const SLinePlace& place, int next) {
  return AddDecoderHit(decoder, place) ? next : next + 1;
}

int CKVBReader::KeepPdf417Hit(CKVBPatternProcessor& decoder, const SKVBScanLine& /*line*/,
                              const SLinePlace& place, int next) {
  if (CKVBSerie* serie = decoder.GetSerie()) {
    HandOverHit(*serie, true, place);
  }
  return next + 1;
}

int CKVBReader::KeepEan13Hit(CKVBPatternProcessor& decoder, const SKVBScanLine& line,
                             const SLinePlace& place, int next) {
  AddDecoderHit(decoder, place);
  // An add-on is read from the run behind the end guard and becomes a series
  // of its own; the 2-digit one is tried only when no 5-digit one was read.
  const SLinearDecoder addOns[] = {{KVB_TYPE_EAN5, &m_ean5, nullptr},
                                   {KVB_TYPE_EAN2, &m_ean2, nullptr}};
  for (const SLinearDecoder& addOn : addOns) {
    int addOnNext = next;
    if ((m_inputTypes & addOn.type) != 0 &&
        addOn.decoder->ProcessLine(line, next, &addOnNext) != 0) {
      AddDecoderHit(*addOn.decoder, place);
      return addOnNext + 1;
    }
  }
  return next + 1;
}

bool CKVBReader::HitContinues(const CKVBSerie& serie, const CKVBSerie& hit, int slope,
                              int width, int* xMin, int* xMax) const {
  const int tolerance = serie.HitTolerance();
  const bool near = std::abs(hit.m_yMin - serie.m_yMax) < tolerance ||
                    std::abs(serie.m_yMin - hit.m_yMax) < tolerance;
  if (!near || serie.m_direction != hit.m_direction || serie.m_type != hit.m_type ||
      serie.m_slope != slope || !serie.HasSameText(&hit)) {
    return false;
  }
  // A reversed series that a merge has already mirrored back lies in image
  // coordinates, while the hit still lies in those of the reversed line.
  *xMin = hit.m_xMin;
  *xMax = hit.m_xMax;
  if (serie.m_mirrored != 0) {
    *xMin = width - hit.m_xMax;
    *xMax = width - hit.m_xMin;
  }
  return *xMax >= serie.m_xMin && *xMin <= serie.m_xMax;
}

void CKVBReader::AddLinearHit(CKVBSerie* hit, int slope, int shift, int doubled, int maskWidth) {
  if (hit == nullptr) {
    return;
  }
  // The series of the candidate list are in the geometry of the unwidened
  // image.
  int width = maskWidth;
  if (doubled != 0) {
    hit->m_xMin /= 2;
    hit->m_xMax /= 2;
    slope *= 2;
    width /= 2;
  }
  m_serieIndex.FollowSeries(m_series);
  // The hit continues the first series of the list that it agrees with.
  int first = m_series.GetCount();
  int xMin = 0;
  int xMax = 0;
  const auto consider = [&](int position) {
    int candidateMin = 0;
    int candidateMax = 0;
    const CKVBSerie* serie = position < first ? m_series.GetAt(position) : nullptr;
    if (serie != nullptr &&
        HitContinues(*serie, *hit, slope, width, &candidateMin, &candidateMax)) {
      first = position;
      xMin = candidateMin;
      xMax = candidateMax;
    }
  };
  m_serieIndex.ForEachAtEndRows(hit->m_yMin, hit->m_yMax, consider);
  if (first < m_series.GetCount()) {
    CKVBSerie* serie = m_series.GetAt(first);
    hit->m_xMin = xMin;
    hit->m_xMax = xMax;
    serie->AddHit(hit);
    serie->m_slope = slope;
    serie->m_shift = shift;
    m_serieIndex.EnterHitRows(first, serie);
    return;
  }
  AppendHitCopy(hit, slope, shift);
}

bool CKVBReader::AppendHitCopy(const CKVBSerie* hit, int slope, int shift) {
  CKVBSerie* added = hit->Clone();
  if (added == nullptr) {
    return false;
  }
  added->m_slope = slope;
  added->m_shift = shift;
  if (m_series.Add(added) == 0) {
    delete added;
    return false;
  }
  return true;
}

int CKVBReader::CountConfirmedSeries() const {
  int confirmed = 0;
  for (int i = 0; i < m_series.GetCount(); ++i) {
    const CKVBSerie* serie = m_series.GetAt(i);
    if (serie != nullptr && serie->IsConfirmed()) {
      ++confirmed;
    }
  }
  return confirmed;
}
