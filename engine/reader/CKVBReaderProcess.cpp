// The process step over one grey mask and the direction passes it runs.
#include <cstring>
#include <new>

#include "CKVBReader.h"
#include "CWTracer.h"
#include "KVBBinarizers.h"
#include "KVBSymbology.h"

namespace {

// Types read by the direction passes: everything but Data Matrix and QR
// Code, bits that select nothing included.
constexpr uint32_t kDirectionPassTypes = 0xF5FFFF;
// Without any of these bits the step ends after the direction passes; the
// QR Code and Data Matrix passes follow them.
constexpr uint32_t kMatrixPassTypes = 0xF0000;
// The fewest columns across which a direction pass can find a symbol. The
// narrowest pattern of its types is a PDF417 start pattern, 17 modules in
// eight runs; every symbol that gives a result is wider. A module narrower
// than half a pixel cannot show: a bar and a space share a pixel and blur
// to one grey. So no symbol lies across fewer than nine pixels.
constexpr int kFewestSymbolColumns = 9;
// The fewest rows over which a direction pass can find a symbol. A series
// is kept when it has been seen on five scan lines (its first line and four
// hits), and a scan line crosses one symbol once: more hits of one series
// on one line come only from copies of one text laid end to end without
// the quiet zones that part symbols. The bars of a real symbol are taller:
// a linear symbol's bars reach at least 15 % of its length, a PDF417
// symbol has three rows of three modules each, an Intelligent Mail full
// bar is at least three bar pitches tall.
constexpr int kFewestSymbolRows = 5;

bool RangesMeet(int min1, int max1, int min2, int max2) { return max1 >= min2 && max2 >= min1; }

}  // namespace

int32_t CKVBReader::ProcessMask(const CW3CRGrayMask* mask, int32_t clear) {
  Trace(5, L"811001. %d\r\n", 0);
  if (clear != 0) {
    m_results.DeleteAll();
  }
  Trace(5, L"811002. %d\r\n", static_cast<int>(m_inputTypes));
  // A step in which any pass ran succeeds: a later pass that fails does not
  // turn the results of an earlier one into a failure.
  int32_t status = -1;
  if ((m_inputTypes & kDirectionPassTypes) != 0) {
    const uint32_t directions = m_directions;
    Trace(5, L"811003. %d\r\n", static_cast<int>(directions));
    const int w = mask != nullptr ? mask->GetWidth() : 0;
    const int h = mask != nullptr ? mask->GetHeight() : 0;
    // Turned, the mask is h wide and w high.
    const bool verticalReadsNothing = PassReadsNothing(h, w);
    if ((directions & 3) != 0 && (directions & 12) != 0 && mask != nullptr &&
        !PassReadsNothing(w, h) && !verticalReadsNothing) {
      // The passes share their scratch masks, which hold one spare row
      // besides the pass's rows: the vertical pass, over the turned mask,
      // needs a little more of them for a portrait mask. Sizing them for the
      // larger pass first spares the second pass new storage.
      if (h > w) {
        ReserveScratchMasks(h, w);
      } else {
        ReserveScratchMasks(w, h);
      }
    }
    if ((directions & 3) != 0) {
      Trace(5, L"811004a. %d\r\n", -1);
      ProcessDirectionPass(mask, directions & 3);
      status = 0;
      Trace(5, L"811004. %d\r\n", GetResultCount());
    }
    if ((directions & 12) != 0) {
      Trace(5, L"811005a. %d\r\n", status);
      if (verticalReadsNothing) {
        // The pass would read nothing in the turned mask: it is not made.
        EndPassWithNothingToRead();
      } else {
        TurnMask(mask);
        ProcessDirectionPass(&m_turnedMask, directions & 12);
      }
      status = 0;
      Trace(5, L"811005. %d\r\n", GetResultCount());
    }
  }
  if ((m_inputTypes & kMatrixPassTypes) == 0) {
    return status;
  }
  if ((m_inputTypes & KVB_TYPE_QRCODE) != 0) {
    Trace(5, L"811006a. %d\r\n", status);
    status = ScanQrCodes(mask);
    Trace(5, L"811006. %d\r\n", GetResultCount());
  }
  if ((m_inputTypes & KVB_TYPE_DATAMATRIX) != 0) {
    Trace(5, L"811007a. %d\r\n", status);
    status = ScanDatamatrix(mask);
    Trace(5, L"811007. %d\r\n", GetResultCount());
  }
  return status;
}

void CKVBReader::ReserveScratchMasks(int width, int height) {
  if (width < 1 || height < 1) {
    return;
  }
  const int workWidth = m_options.m_doubleWidth != 0 ? 2 * width : width;
  const auto reserve = [&](CW3CRGrayMask& scratch) {
    scratch.Reserve(kKeptRoom);
    scratch.CreateForOverwrite(workWidth, height);
  };
  if (m_options.m_doubleWidth != 0) {
    reserve(m_wideMask);
  }
  if (m_options.m_blockThresholdPass != 0) {
    reserve(m_blockThresholdMask);
  }
  reserve(m_edgeMask);
  if (m_options.m_rowThresholdPass != 0) {
    reserve(m_rowThresholdMask);
  }
}

void CKVBReader::TurnMask(const CW3CRGrayMask* mask) {
  m_turnedMask.Create(0, 0);  // no mask: an empty turned mask
  m_turnedMask.Reserve(kKeptRoom);
  if (mask == nullptr || m_turnedMask.CreateForOverwrite(mask->GetHeight(), mask->GetWidth()) != 0 ||
      m_turnedMask.GetHeight() < 1) {
    return;
  }
  // Rotate90 writes every row but the top one, which reads zero in a new
  // mask; the reused storage still holds an earlier step's pixels there.
  std::memset(m_turnedMask.GetRow(0), 0, size_t(m_turnedMask.GetWidth()));
  m_turnedMask.Rotate90(mask);
}

bool CKVBReader::PassReadsNothing(int width, int height) const {
  // A mask narrower than a symbol holds none, however many rows it has; a
  // mask of fewer rows than a symbol's bars holds none, however wide it is.
  // An empty mask is no such mask: its pass fails.
  if (width < 1 || height < 1) {
    return false;
  }
  return width < kFewestSymbolColumns || height < kFewestSymbolRows;
}

int32_t CKVBReader::EndPassWithNothingToRead() {
  if (m_options.m_doubleWidth != 0) {
    Trace(5, L"7410001.\r\n");
  } else {
    Trace(5, L"7410002.\r\n");
  }
  m_series.DeleteAll();
  Trace(5, L"7410020. %d\r\n", 0);
  return 0;
}

int32_t CKVBReader::ProcessDirectionPass(const CW3CRGrayMask* mask, uint32_t directions) {
  if (mask != nullptr && PassReadsNothing(mask->GetWidth(), mask->GetHeight())) {
    return EndPassWithNothingToRead();
  }
  int32_t status = -1;
  const int doubled = m_options.m_doubleWidth;
  const CW3CRGrayMask* work = mask;
  if (doubled != 0) {
    Trace(5, L"7410001.\r\n");
    work = nullptr;
    // An empty mask would leave the previous pass's pixels in the wide mask.
    // Resample writes every pixel: the wide mask's old bytes need not be
    // carried over when its shape changes.
    if (mask != nullptr && mask->GetWidth() > 0 && mask->GetHeight() > 0 &&
        m_wideMask.CreateForOverwrite(2 * mask->GetWidth(), mask->GetHeight()) == 0 &&
        m_wideMask.Resample(mask, 2 * mask->GetWidth(), mask->GetHeight()) == 0) {
      work = &m_wideMask;
    }
  } else {
    Trace(5, L"7410002.\r\n");
  }
  if (work != nullptr) {
    try {
      status = RunDirectionPass(mask, *work, directions);
    } catch (...) {
      // The pass ends here; what it found so far stays.
    }
  }
  Trace(5, L"7410020. %d\r\n", status);
  return status;
}

int32_t CKVBReader::RunDirectionPass(const CW3CRGrayMask* mask, const CW3CRGrayMask& work,
                                     uint32_t directions) {
  const int doubled = m_options.m_doubleWidth;
  Trace(5, L"7410003.\r\n");
  // Room for a full row in every run list, so that the scan does not
  // reallocate per row.
  const unsigned columns = static_cast<unsigned>(work.GetWidth());
  for (CWDynArray<SKVBSegm>* runs : {&m_runs, &m_runsMirror, &m_prevRuns, &m_prevRunsMirror}) {
    runs->SetSize(0);
    if (const uint64_t bytes = uint64_t{columns} * sizeof(SKVBSegm); bytes <= UINT32_MAX) {
      runs->Reserve(unsigned(bytes));
    }
  }
  m_series.DeleteAll();

  int series = 0;
  if (m_options.m_blockThresholdPass != 0) {
    Trace(5, L"7410004.\r\n");
    BinarizeByBlockHistogram(&work, &m_blockThresholdMask);
    Trace(5, L"7410005.\r\n");
    ScanLinearCodes(&m_blockThresholdMask, directions, doubled);
    Trace(5, L"7410006.\r\n");
    series = MergeSeries(&m_blockThresholdMask, 1);
    Trace(5, L"7410007. %d\r\n", series);
  }
  Trace(5, L"7410008.\r\n");
  BinarizeByEdges(m_options.m_verticalFilter, &work, &m_edgeMask);
  Trace(5, L"7410009.\r\n");
  ScanLinearCodes(&m_edgeMask, directions, doubled);
  Trace(5, L"7410010.\r\n");
  series = MergeSeries(&m_edgeMask, 1);
  Trace(5, L"7410011. %d\r\n", series);
  if (m_options.m_rowThresholdPass != 0) {
    Trace(5, L"7410012.\r\n");
    BinarizeByRowThreshold(&work, &m_rowThresholdMask);
    Trace(5, L"7410013.\r\n");
    ScanLinearCodes(&m_rowThresholdMask, directions, doubled);
    Trace(5, L"7410014.\r\n");
    series = MergeSeries(&m_rowThresholdMask, 1);
    Trace(5, L"7410015. %d\r\n", series);
  }
  if (series > 0) {
    Trace(5, L"7410016.\r\n");
    RefineSeries(mask, &work);
    MergeSeries(&m_edgeMask, 1);
    MergeSeries(&m_edgeMask, 0);
  }
  if ((m_inputTypes & KVB_TYPE_INTELLIMAIL) != 0) {
    Trace(5, L"7410017.\r\n");
    ScanIntelliMail(&m_edgeMask, directions, doubled);
    Trace(5, L"7410017a.\r\n");
    if (m_options.m_rowThresholdPass != 0) {
      ScanIntelliMail(&m_rowThresholdMask, directions, doubled);
    }
    Trace(5, L"7410017b.\r\n");
    if (m_options.m_blockThresholdPass != 0) {
      ScanIntelliMail(&m_blockThresholdMask, directions, doubled);
    }
  }
  // PDF417 symbols are paired and read in the pass's own frame, before the
  // series are turned back; their results follow the pass's other results.
  m_pdf417Results.DeleteAll();
  if ((m_inputTypes & KVB_TYPE_PDF417) != 0) {
    PairPdf417Patterns(&work, &m_blockThresholdMask, &m_edgeMask, &m_rowThresholdMask, doubled);
  }
  Trace(5, L"7410018.\r\n");
  RestoreOrientation(&work);
  RemoveDuplicateSeries();
  SeriesToResults();
  Trace(5, L"7410019.\r\n");
  AppendPdf417Results();
  return 0;
}

void CKVBReader::RestoreOrientation(const CW3CRGrayMask* work) {
  if (work == nullptr) {
    return;
  }
  const int height = work->GetHeight();
  for (int i = 0; i < m_series.GetCount(); ++i) {
    CKVBSerie* serie = m_series.GetAt(i);
    if (serie == nullptr) {
      continue;
    }
    serie->Mirror(SeriesFrameWidth(*serie, *work));
    if (serie->m_direction == KVB_DIR_TOP_TO_BOTTOM ||
        serie->m_direction == KVB_DIR_BOTTOM_TO_TOP) {
      // Row y' of the turned mask is column height - y' of the mask the step
      // was given; its columns are that mask's rows.
      const int xMin = serie->m_xMin;
      const int xMax = serie->m_xMax;
      serie->m_xMin = height - serie->m_yMax;
      serie->m_xMax = height - serie->m_yMin;
      serie->m_yMin = xMin;
      serie->m_yMax = xMax;
    }
  }
}

void CKVBReader::RemoveDuplicateSeries() {
  // Only later series go, so the list keeps its order: series are taken by
  // their position in the list as it stands now, and the merge's index of
  // boxes finds the later series whose boxes may meet a series' box.
  const int count = IndexSeriesForMerge(false);
  for (int i = 0; i < count; ++i) {
    const CKVBSerie* a = m_mergeSeries[size_t(i)];
    if (a == nullptr || a->m_type == KVB_TYPE_PDF417 || a->m_type == KVB_TYPE_QRCODE) {
      continue;
    }
    // Series of equal slopes were left to the merges; Intelligent Mail
    // series, which no merge sees, are one symbol whatever their slopes.
    const bool anySlope = a->m_type == KVB_TYPE_INTELLIMAIL;
    m_mergeCandidates.clear();
    const auto later = [&](int p) {
      if (p > i && m_mergeSeries[size_t(p)] != nullptr) {
        m_mergeCandidates.push_back(p);
      }
    };
    if (!m_mergeIndex.ForEachIn(a->m_yMin, a->m_yMax, a->m_xMin, a->m_xMax, later)) {
      for (int p = i + 1; p < count; ++p) {
        later(p);
      }
    }
    for (int p : m_mergeCandidates) {
      CKVBSerie* b = m_mergeSeries[size_t(p)];
      // The texts are compared last, as the dearest test.
      if (b != nullptr && b->m_type == a->m_type && (anySlope || a->m_slope != b->m_slope) &&
          RangesMeet(a->m_xMin, a->m_xMax, b->m_xMin, b->m_xMax) &&
          RangesMeet(a->m_yMin, a->m_yMax, b->m_yMin, b->m_yMax) && a->HasSameText(b)) {
        delete b;
        m_mergeSeries[size_t(p)] = nullptr;
        m_mergeRemoved[size_t(p)] = 1;
      }
    }
  }
  KeepUnremovedSeries();
}
