// The state of one PDF417 symbol being read: the codewords that the scan
// lines voted into each cell of the symbol's matrix, the symbol's size and
// error-correction level decided from the row indicators, the codeword
// sequence corrected over GF(929), and the decoded text and bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CWBlock.h"

// One matched pattern or codeword of a scan line.
struct SKVBCodePDF417Symbol {
  int32_t value;    // 0..928 a codeword, 929 the start, 930 the stop
  int32_t x;        // start of its first run
  int32_t end;      // end of its last run
  int32_t cluster;  // 0, 1, 2 for clusters 0, 3, 6; -1 unknown
  int32_t score;    // lower is better
};

class CKVBPdf417Matrix {
 public:
  static constexpr int kRows = 90;
  // The left row indicator, 30 data columns and the right row indicator.
  static constexpr int kColumns = 32;
  static constexpr int kSlots = 8;
  // The longest codeword sequence whose positions GF(929) can tell apart.
  static constexpr int kMaxCodewords = 928;

  CKVBPdf417Matrix();
  CKVBPdf417Matrix(const CKVBPdf417Matrix&) = delete;
  CKVBPdf417Matrix& operator=(const CKVBPdf417Matrix&) = delete;

  // Every vote, bound, parameter, codeword and decoded unit forgotten.
  void Reset();

  // One vote of a scan line for the cell (row, column); a codeword of
  // another cluster than the row's goes to the neighbouring row its cluster
  // names. Votes outside the matrix, or for a cell that already holds eight
  // other values, are dropped.
  void Vote(int row, int column, const SKVBCodePDF417Symbol* symbol);
  void AddStartBounds(int x, int end, int line);
  void AddStopBounds(int x, int end, int line);
  // Row number that a row indicator gives, -1 for null.
  static int RowNumberOf(const SKVBCodePDF417Symbol* symbol);

  // Decides the cells and the symbol's parameters, builds the codeword
  // sequence, corrects it and, when the correction is accepted, decodes it.
  void Correct();
  // Errors-and-erasures decoding of c[0 .. n-1] with ecCount check
  // codewords (c[k] is the coefficient of x^(n-k)): the number of corrected
  // positions, 0 for a clean word, -1 when it cannot be corrected. c is
  // changed only on success, and a success always leaves zero syndromes.
  static int DecodeReedSolomon929(int* c, const int* erasures, int erasureCount, int n,
                                  int ecCount);
  // Decodes the data codewords c[1 .. c[0]-1] (within count) into the text
  // and bytes, which it adds to.
  void DecodeData(const int* c, int count);

  int GetCorrectionResult() const { return m_result; }
  // Text of the symbol (bytes among text as ISO 8859-1 characters); empty
  // for a symbol of bytes only.
  std::u16string_view GetText() const;
  const CWBlock& GetBytes() const { return m_bytes; }

  int GetStartMin() const { return m_startMin; }
  int GetStopMax() const { return m_stopMax; }
  int GetLastStartX() const { return m_lastStartX; }
  int GetLastStartEnd() const { return m_lastStartEnd; }
  int GetLastStartLine() const { return m_lastStartLine; }
  int GetPreviousRow() const { return m_previousRow; }
  void SetPreviousRow(int row) { m_previousRow = row; }
  uint32_t GetDirection() const { return m_direction; }
  void SetDirection(uint32_t direction) { m_direction = direction; }
  int GetRows() const;
  int GetDataColumns() const { return m_dataColumns; }
  int GetLevel() const { return m_level; }
  // The decided codeword of a cell, -1 for an empty cell or outside.
  int GetCell(int row, int column) const;
  int GetCodewordCount() const { return m_count; }
  const int* GetCodewords() const { return m_codewords; }

 private:
  struct Slot {
    int32_t value;
    int32_t count;
  };
  struct Parameter {
    Slot slots[kSlots];
    void Clear();
    void Vote(int value);
    int Winner() const;
  };

  static void AddVote(Slot* slots, int value);
  void DecideCells();
  void ReadSymbolParameters();
  // Builds the sequence (cells of one vote filled when asked), corrects it
  // and decodes it when accepted; true when it was.
  bool CorrectSequence(bool withSingles);
  // Accepts a decode of the sequence with fewer corrections than half the
  // check codewords and decodes its data; true when it did.
  bool DecodeAndAccept(int corrected, int ecCount);
  // A character set change among the codewords of a byte segment.
  struct EciMark {
    int codeword;  // index in the segment before which it applies
    int eci;
  };
  void DecodeText(const int* codewords, int count);
  void DecodeBytes(const int* codewords, int count, int mode, const std::vector<EciMark>& marks);
  void DecodeNumeric(const int* codewords, int count);
  void DecodeSegment(const int* codewords, int count, int mode,
                     const std::vector<EciMark>& marks);
  // A text or numeric character; bytes before it enter the text first.
  void AppendCharacter(char16_t ch);
  void AppendByte(uint8_t byte);
  // The bytes not yet in the text, converted from the character set in force.
  void FlushBytes();
  void SetEci(int eci);

  int32_t m_startMin;
  int32_t m_stopMax;
  int32_t m_lastStartX;
  int32_t m_lastStartEnd;
  int32_t m_lastStartLine;
  int32_t m_previousRow;
  uint32_t m_direction;
  int32_t m_rowsA;
  int32_t m_rowsC;
  int32_t m_dataColumns;
  int32_t m_level;
  std::vector<Slot> m_votes;  // kRows x kColumns cells of kSlots slots
  // One bit per cell that holds a vote: every other cell's slots are empty,
  // so that Reset clears the voted cells alone.
  static constexpr int kCellWords = (kRows * kColumns + 63) / 64;
  uint64_t m_votedCells[kCellWords];
  bool m_cellsDecided;  // the decided cells below hold more than -1
  int16_t m_cells[kRows][kColumns];
  int16_t m_seconds[kRows][kColumns];
  int16_t m_singles[kRows][kColumns];  // the reading of a cell that one line saw
  int32_t m_singleCount;
  int32_t m_codewords[kMaxCodewords];
  int32_t m_secondBest[kMaxCodewords];
  int32_t m_received[kMaxCodewords];
  int32_t m_erasures[kMaxCodewords];
  int32_t m_count;
  int32_t m_erasureCount;
  int32_t m_result;
  std::u16string m_text;  // every segment, bytes as ISO 8859-1 characters
  bool m_hasText;         // a text or numeric segment gave a character
  CWBlock m_bytes;
  // Text compaction's sub-mode, kept over a byte shift.
  int32_t m_textMode;
  int32_t m_eci;               // character set of the bytes, -1 for ISO 8859-1
  std::string m_pendingBytes;  // bytes decoded but not yet in the text
};
