// The recognition engine object, one per Java BarcodeReader. It owns what a
// read needs and keeps the settings chosen from Java and the results of the
// last read. Read entries, the process step, the passes and the decoders
// are members of this class too; their code lives in files of their own.
#pragma once

#include <cstdint>
#include <vector>

#include "CKVBBitMask.h"
#include "CKVBCodabar.h"
#include "CKVBCode11.h"
#include "CKVBCode128.h"
#include "CKVBCode39.h"
#include "CKVBCode93.h"
#include "CKVBCodePDF417.h"
#include "CKVBDatamatrix.h"
#include "CKVBEan13.h"
#include "CKVBEan2.h"
#include "CKVBEan5.h"
#include "CKVBEan8.h"
#include "CKVBIntelliMail.h"
#include "CKVBLineHits.h"
#include "CKVBInterleaved2of5.h"
#include "CKVBMsi.h"
#include "CKVBQrCode.h"
#include "CKVBSerie.h"
#include "CKVBSerieIndex.h"
#include "CKVBUpcE.h"
#include "CQVXBarcodeResultAPI.h"
#include "CW3CRGHoughLinesDetector.h"
#include "CW3CRGrayMask.h"
#include "CWPageAllocator.h"
#include "CWDynArray.h"
#include "CWImage2.h"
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
  // A picture beyond the pixel budget (PixelBudget.h) ends the read before
  // its first process step: -1 from a buffer, the route's failure status
  // from a file. A buffer of 8, 16, 24 or 32 bits per pixel and of width or
  // height 0 is read as an empty picture.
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
  // Makes a "QRCODE" result of the symbol the QR decoder decoded last and
  // inserts it in reading order, unless an earlier QR result with the same
  // bytes starts in the same place. 1 when the symbol was taken (added or
  // dropped as a duplicate), 0 when there is nothing to add or no memory for
  // the record.
  int AddQrResult();

  const RECT& GetScanRectangle() const { return m_scanRect; }
  uint32_t GetInputTypes() const { return m_inputTypes; }
  uint32_t GetInputDirections() const { return m_directions; }
  // 0: no limit on the number of results.
  int32_t GetMaxResults() const { return m_maxResults; }
  const SKVBReaderOptions& GetOptions() const { return m_options; }

  // Reads one grey mask with every enabled pass, after deleting the results
  // when clear is set. 0 when a pass ran, -1 when none ran.
  int32_t ProcessMask(const CW3CRGrayMask* mask, int32_t clear);

  // The Data Matrix pass over a grey mask: every candidate L is decoded and
  // each decoded symbol added as a result. Always 0.
  int32_t ScanDatamatrix(const CW3CRGrayMask* mask);
  // Turns the bytes of the Data Matrix decoder's last candidate into a
  // result, unless they are empty or an overlapping Data Matrix result
  // already carries the same bytes.
  void AddDataMatrixResult();

 protected:
  // One pass over the mask (directions 1 and 2) or the mask turned by 90
  // degrees (4 and 8): three binarisations, each scanned and merged, then
  // refinement and the results. 0, or -1 for a null or empty mask or when
  // an exception ended the pass.
  int32_t ProcessDirectionPass(const CW3CRGrayMask* mask, uint32_t directions);
  // Whether a direction pass over a width x height mask can hold no symbol
  // (too few columns for a symbol's runs, too few rows for its bars).
  bool PassReadsNothing(int width, int height) const;
  // Such a pass: the candidate list emptied, nothing binarised or scanned.
  // Returns 0.
  int32_t EndPassWithNothingToRead();
  // m_turnedMask = mask turned by 90 degrees (Rotate90), pixel for pixel as
  // a new mask would hold it; empty without a mask.
  void TurnMask(const CW3CRGrayMask* mask);
  // Shapes the scratch masks of a pass over a width x height mask, without
  // keeping their pixels, so that they have storage for it in advance.
  void ReserveScratchMasks(int width, int height);
  // Storage kept from read to read starts at this many bytes, which the page
  // allocator places on large pages: its first use costs a fault or two
  // instead of one for every 4 KB, and smaller pictures never make it grow.
  static constexpr unsigned kKeptRoom = 1u << 20;
  // Series back in the coordinates of the mask that the step was given.
  void RestoreOrientation(const CW3CRGrayMask* work);
  // Drops later series with the same type and text found at another slope
  // over the same place.
  void RemoveDuplicateSeries();

  // Reads every row (every row step while nothing is found) of a binary
  // mask in the given directions; doubled when the mask is twice as wide as
  // the image the series refer to.
  void ScanLinearCodes(const CW3CRGrayMask* mask, uint32_t directions, int doubled);
  // Grows the candidate that the hit continues, or adds a copy of it.
  // maskWidth is the width of the scanned mask.
  void AddLinearHit(CKVBSerie* hit, int slope, int shift, int doubled, int maskWidth);
  // Appends a copy of a hit that continues no series, with the slope and
  // shift of its scan line; false when it cannot be had.
  bool AppendHitCopy(const CKVBSerie* hit, int slope, int shift);
  // Whether the hit continues the series: same text, type, direction and
  // slope, rows within the tolerance and columns meeting; xMin and xMax
  // receive the hit's columns in the series' frame.
  bool HitContinues(const CKVBSerie& serie, const CKVBSerie& hit, int slope, int width,
                    int* xMin, int* xMax) const;
  int CountConfirmedSeries() const;
  // Grows the start or stop series that a PDF417 hit continues (a line
  // just above or below it, overlapping it), or adds a copy of the hit.
  // maskWidth is the width of the scanned mask.
  void AddPdf417Hit(const CKVBSerie* hit, int slope, int shift, int maskWidth);

  // Pairs each PDF417 start series with the stop series on its far side and
  // reads the symbols (a start without a stop towards the mask's edge);
  // deletes every PDF417 series. grey is the pass's working mask, the other
  // three its binary masks. Always 0.
  int PairPdf417Patterns(const CW3CRGrayMask* grey, const CW3CRGrayMask* blockMask,
                         const CW3CRGrayMask* edgeMask, const CW3CRGrayMask* rowMask,
                         int doubleWidth);
  // Reads the region of a start and stop pair in up to six passes; 1 when a
  // result was made.
  int DecodePdf417Pair(const CW3CRGrayMask* grey, const CW3CRGrayMask* blockMask,
                       const CW3CRGrayMask* edgeMask, const CW3CRGrayMask* rowMask,
                       uint32_t direction, const CKVBSerie* start, const CKVBSerie* stop,
                       int doubleWidth);
  // Reads from a start without a stop towards the mask's edge; 1 when a
  // result was made.
  int DecodePdf417FromStart(const CW3CRGrayMask* grey, const CW3CRGrayMask* blockMask,
                            const CW3CRGrayMask* edgeMask, const CW3CRGrayMask* rowMask,
                            uint32_t direction, const CKVBSerie* start, int doubleWidth);
  // A result for a decoded symbol, rectangle in the image's coordinates,
  // held until AppendPdf417Results; 1 when made, 0 with nothing to report.
  int AddPdf417Result(const CKVBPdf417Matrix* m, int left, int top, int right, int bottom);
  // The held PDF417 results, behind the pass's other results.
  void AppendPdf417Results();

  // Drops unconfirmed series and merges those of the same symbol (strict:
  // same symbol codes too); returns the number of series left.
  int MergeSeries(const CW3CRGrayMask* mask, int strict);
  // Deletes unconfirmed series; mirrors and slope-corrects the others.
  void KeepConfirmedSeries(const CW3CRGrayMask* mask);
  // Takes the series list as it stands into the merge's arrays and index of
  // boxes (QR Code series listed but left out of the comparisons when asked);
  // returns the number of series.
  int IndexSeriesForMerge(bool leaveOutQrCodes);
  // Lists again, in their order, the series that the merge did not remove.
  void KeepUnremovedSeries();
  // Enters (or widens) the box of the merge's series at list position.
  void IndexMergeSerie(int position);
  // The first series of the merge after list position `after` that
  // describes the symbol of the series at position, or -1.
  int NextSameSymbol(int position, int after, int strict);
  // Grows each series' rows along its bars in the grey image (the widened
  // one for PDF417 series); returns the number of series.
  int RefineSeries(const CW3CRGrayMask* grey, const CW3CRGrayMask* widened);

  // AddQrResult for a symbol's bytes with their segments (none: one byte
  // segment), direction and rectangle in pixels of the mask the QR pass
  // worked on.
  int AddQrResultFrom(const CWBlock& bytes, const std::vector<SKVBQrSegment>& segments,
                      uint32_t direction, const RECT& rect);
  // Intelligent Mail on one binary mask: candidates along sloped lines, then
  // every Intelligent Mail series measured and decoded on the mask, or
  // dropped. doubled when the mask is twice as wide as the image.
  void ScanIntelliMail(const CW3CRGrayMask* mask, uint32_t directions, int doubled);
  // Grows the candidate that the hit continues, or adds a copy of it; the
  // slope is in the frame of the image before widening.
  void AddIntelliMailHit(CKVBSerie* hit, int slope, int shift, int doubled);
  // Enters (or widens) the rows of the series at list position in the
  // Intelligent Mail index.
  void IndexIntelliMailSerie(int position);
  // Whether the Intelligent Mail hit continues the series: rows adjoining,
  // same direction, type and slope, columns meeting and ends close, same
  // symbol codes and text.
  static bool IntelliMailHitContinues(const CKVBSerie& serie, const CKVBSerie& hit, int slope);
  void ConfirmIntelliMail(const CW3CRGrayMask* mask, uint32_t directions, int doubled);

  // QR Code pass. The mask it works on: the given mask; with the half-size-
  // first option its half-size copy (half-size-only option) or that copy
  // brought back to full size, which smooths the image.
  const CW3CRGrayMask* QrWorkMask(const CW3CRGrayMask* mask);
  // Finder candidates of the work mask in the candidate list: rows scanned
  // for finder hits (every row step until a row holds one, then row by row
  // at the threshold round the hit), then checked and merged.
  void FindQrFinders(const CW3CRGrayMask* work);
  // The row candidates of the work mask: its rows scanned for finder hits.
  void ScanQrFinderRows(const CW3CRGrayMask* work);
  // The row candidate that the finder hit continues takes it; else the hit
  // starts a row candidate of its own.
  void AddQrFinderHit(const SKVBQrFinderHit& hit);
  // A row read at a threshold by the QR pass and its finder hits,
  // firstHit .. endHit - 1 of m_qrRowReadHits.
  struct SQrRowRead {
    int32_t row;
    int32_t threshold;
    int32_t firstHit;
    int32_t endHit;
  };
  // The row read of m_qrRowReads at row and threshold, or null.
  const SQrRowRead* FindQrRowRead(int row, int threshold) const;
  // Of the row candidates, the finders across as well as along (a vertical
  // check and four sloped lines through the centre) join the candidate list
  // as finder series with their vertical extent; the row candidates are
  // cleared.
  void CheckQrFinders(const CW3CRGrayMask* mask);
  // Merges QR candidates whose boxes overlap around their centres.
  void MergeQrFinders();
  // Deletes every series of the candidate list for which doomed(series)
  // holds, in one pass that keeps the others in their order.
  template <class F>
  void DeleteSeriesIf(F&& doomed) {
    std::vector<CKVBSerie*> kept;
    for (int k = 0; k < m_series.GetCount(); ++k) {
      CKVBSerie* s = m_series.GetAt(k);
      if (doomed(s)) {
        delete s;
      } else {
        kept.push_back(s);
      }
    }
    m_series.RemoveAll();
    for (CKVBSerie* s : kept) {
      m_series.Add(s);  // within the capacity the list had
    }
  }
  // The QR Code pass over the step's mask, when QR Code is enabled: finder
  // candidates, their triples, and a result for every symbol decoded; the
  // pass's finder series are gone when it returns. Always 0.
  int ScanQrCodes(const CW3CRGrayMask* mask);

 private:
  // Routes of the file entry: one page of a PDF, a JPEG file through the
  // own decoder, any other image file through the image loader.
  int32_t ReadPdfPage(const char16_t* path, int32_t page);
  int32_t ReadJpegFile(const char16_t* path);
  int32_t ReadImageFile(const char16_t* path, int32_t page, bool png);

  int32_t RunDirectionPass(const CW3CRGrayMask* mask, const CW3CRGrayMask& work,
                           uint32_t directions);

  // Where the linear scan stands: the reading direction of the line, its
  // slope and whether the mask is widened, and the mask's width.
  struct SLinePlace {
    uint32_t direction;
    int slope;
    int doubled;
    int width;
  };
  // What the linear scan does with a decoder's hit: keeps what it found and
  // returns the run index from which the line goes on.
  using LinearHitHandler = int (CKVBReader::*)(CKVBPatternProcessor& decoder,
                                               const SKVBScanLine& line,
                                               const SLinePlace& place, int next);
  // One decoder of the linear scan, called when its type bit is enabled.
  struct SLinearDecoder {
    uint32_t type;
    CKVBPatternProcessor* decoder;
    LinearHitHandler onHit;
  };
  // The linear scan's decoders in the order in which they read each line.
  void BuildLinearDecoderTable();
  // Offers the current line to the enabled decoders in one direction; true
  // when any of them read a symbol. line numbers the scan's lines; repeated
  // says that the line's runs equal those of the line scanned before it: the
  // line's hits are then recorded, and when that line was recorded too, its
  // hits are replayed instead of reading the line again.
  bool ScanLine(uint32_t direction, int line, int row, bool repeated, const SLinePlace& place);
  // Hands a decoder's hit to the candidate list: the PDF417 start and stop
  // series or the linear ones (the hit may change). Recorded when a line is.
  void HandOverHit(CKVBSerie& hit, bool pdf417, const SLinePlace& place);
  // Hit handlers: keep the decoder's series as a candidate and go on behind
  // the symbol; or go on from the decoder's next index itself, for decoders
  // whose symbols may share their last run with the next symbol's first.
  int KeepLinearHit(CKVBPatternProcessor& decoder, const SKVBScanLine& line,
                    const SLinePlace& place, int next);
  int KeepLinearHitResumeAtNext(CKVBPatternProcessor& decoder, const SKVBScanLine& line,
                                const SLinePlace& place, int next);
  // EAN-13: keeps the symbol, then reads an add-on from the run behind it,
  // the 5-digit one first; the line goes on behind the add-on that was read.
  int KeepEan13Hit(CKVBPatternProcessor& decoder, const SKVBScanLine& line,
                   const SLinePlace& place, int next);
  // PDF417 start and stop patterns: the hit goes to the PDF417 pass
  // (AddPdf417Hit); the line goes on behind it.
  int KeepPdf417Hit(CKVBPatternProcessor& decoder, const SKVBScanLine& line,
                    const SLinePlace& place, int next);
  // Hands the decoder's series, if any, to AddLinearHit; true when there was one.
  bool AddDecoderHit(CKVBPatternProcessor& decoder, const SLinePlace& place);
  // Slope of the lines that read a PDF417 region (1024 per pixel).
  int Pdf417RegionSlope(const CW3CRGrayMask* blockMask, const CKVBSerie& start,
                        const CKVBSerie* stop, int doubleWidth);
  // The box widened by a margin, within the grey mask.
  static RECT Pdf417Region(const CW3CRGrayMask& grey, const RECT& box);
  // Reads every line of the region into the PDF417 decoder: runs of the
  // mask, by edge tracking or (threshold >= 0) by the threshold; true when a
  // line gave a row.
  bool ReadPdf417Region(const CW3CRGrayMask& mask, const CW3CRGrayMask& edgeMask,
                        const RECT& region, int slope, uint32_t direction, int greyPass,
                        int threshold);
  // Corrects what the region's lines voted and makes its result, the
  // rectangle turned back into the image's coordinates.
  int AddPdf417Symbol(const CW3CRGrayMask& grey, const RECT& box, int doubleWidth);
  // Width of the frame of a series' x coordinates for a pass over mask.
  int SeriesFrameWidth(const CKVBSerie& serie, const CW3CRGrayMask& mask) const;
  void GrowAlongBars(CKVBSerie& serie, const CW3CRGrayMask& image);
  // Of the four lines through the finder candidate's centre at slopes 1,
  // 1/2, -1/2 and -1, the number that show no finder pattern.
  int CountSlopedFinderMisses(const CW3CRGrayMask* mask, const SKVBQrFinderCandidate& s,
                              int threshold);

 protected:
  // Members in construction order. The decoders go between the candidate
  // list and the edge mask, the line-angle detector after the QR masks.
  CWDynArray<SKVBSegm> m_prevRuns;        // runs of the scan line before the current one
  CWDynArray<SKVBSegm> m_runs;            // runs of the current scan line
  CWDynArray<SKVBSegm> m_prevRunsMirror;  // the previous line's runs, mirrored
  CWDynArray<SKVBSegm> m_runsMirror;      // the current line's runs, mirrored
  std::vector<int32_t> m_startPlaces;     // storage of SKVBScanLine::starts of the line scanned
  CWObjArray<CKVBSerie> m_series;         // candidate series of the running direction pass
  CKVBSerieIndex m_serieIndex;            // rows of m_series' positions, for linear hits
  CKVBCode128 m_code128;
  CKVBCode39 m_code39;
  CKVBCode93 m_code93;
  CKVBCode11 m_code11;
  CKVBEan13 m_ean13;
  CKVBEan5 m_ean5;  // the add-ons, read behind an EAN-13 symbol
  CKVBEan2 m_ean2;
  CKVBEan8 m_ean8;
  CKVBUpcE m_upcE;
  CKVBCodabar m_codabar;
  CKVBInterleaved2of5 m_interleaved2of5;
  CKVBMsi m_msi;
  CKVBQrCode m_qrCode;
  CKVBCodePDF417 m_pdf417;
  CKVBDatamatrix m_datamatrix;
  std::vector<SLinearDecoder> m_linearDecoders;
  CKVBLineHits m_lineHits[4];           // per reading direction, its last recorded line
  CKVBLineHits* m_recording = nullptr;  // where the hits of the running line go, if anywhere
  CKVBSerie m_replayedHit;              // a recorded hit moved to the line it is replayed on
  CKVBIntelliMail m_intelliMail;
  // m_series' positions by the rows and left ends at which an Intelligent
  // Mail hit may continue them, in cells of 32 rows by 32 columns.
  CKVBSerieIndex m_intelliMailIndex{5, 5};
  // The confirmation's marks of the series that go, and the series kept.
  std::vector<uint8_t> m_intelliMailDropped;
  std::vector<CKVBSerie*> m_intelliMailKept;
  // A merge of the candidate list, or the removal of its duplicates: the
  // list as it stood, its series that take part by position (null for the
  // others and once removed), which were removed, their boxes in cells of
  // 64 rows by 256 columns, and the positions whose boxes may meet one.
  std::vector<CKVBSerie*> m_mergeList;
  std::vector<CKVBSerie*> m_mergeSeries;
  std::vector<uint8_t> m_mergeRemoved;
  CKVBSerieIndex m_mergeIndex{6, 8};
  std::vector<int> m_mergeCandidates;

  CW3CRGrayMask m_edgeMask;            // binary mask of the edge tracker
  CW3CRGrayMask m_rowThresholdMask;    // binary mask of the row contrast threshold
  CW3CRGrayMask m_blockThresholdMask;  // binary mask of the band histogram threshold
  CKVBBitMask m_intelliMailBits;       // the Intelligent Mail pass's mask, packed
  CW3CRGrayMask m_wideMask;            // the pass's grey mask at double width
  CW3CRGrayMask m_turnedMask;          // the step's grey mask turned for the vertical pass
  CW3CRGrayMask m_readMask;            // the grey mask of a file's or a buffer's read
  CWImage2 m_readImage;                // the colour picture of a file's or a buffer's read
  CWBlock m_frameBytes;                // an image file's decoded frame, storage kept from read to read
  CWBlock m_jpegPlanes;                // a JPEG file's decoded planes, storage kept from read to read
  RECT m_scanRect;
  uint32_t m_directions;
  uint32_t m_inputTypes;
  int32_t m_maxResults;
  CWObjArray<CQVXBarcodeResultAPI> m_results;  // the last read's results, in reading order
  CW3CRGrayMask m_qrHalfMask;          // working copies of the QR pass
  CW3CRGrayMask m_qrHalfMask2;
  CWPageVector<SKVBQrFinderCandidate> m_qrRowCandidates;  // finder hits gathered along rows
  // Rows and columns of m_qrRowCandidates' positions, for finder hits:
  // cells of 16 rows by 64 columns.
  CKVBSerieIndex m_qrRowIndex{4, 6};
  std::vector<SKVBQrFinderCandidate> m_qrColumnHits;     // a row candidate's hits across
  static constexpr int kQrColumnBlock = 16;  // columns whose runs are read at once
  CWDynArray<SKVBSegm> m_qrColumnRuns[kQrColumnBlock];
  // Rows that the first pass of FindQrFinders read at a threshold, in rising
  // row order, and their finder hits (SQrRowRead): the second pass takes a
  // row's hits from here when it reads the row at the same threshold.
  std::vector<SQrRowRead> m_qrRowReads;
  std::vector<SKVBQrFinderHit> m_qrRowReadHits;
  CW3CRGHoughLinesDetector m_lineAngles;
  CWObjArray<CQVXBarcodeResultAPI> m_pdf417Results;  // the pass's PDF417 results, held
  SKVBReaderOptions m_options;
};
