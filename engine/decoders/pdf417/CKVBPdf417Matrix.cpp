// Votes of the scan lines, the cells and symbol parameters decided from them,
// and the codeword sequence built for the error correction.
#include "CKVBPdf417Matrix.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Marks an unused slot in both value and count; AddVote fills slots in order, so the first empty
// slot ends a cell's list.
constexpr int kEmpty = -1;

}  // namespace

// m_cellsDecided starts true so that the first Reset clears m_cells, m_seconds and m_singles.
CKVBPdf417Matrix::CKVBPdf417Matrix()
    : m_votes(size_t(kRows) * kColumns * kSlots, Slot{kEmpty, kEmpty}),
      m_votedCells{},
      m_cellsDecided(true) {
  Reset();
}

// Only the cells flagged in m_votedCells get their slots emptied, so a reset costs as much as the
// cells voted rather than the whole vote array; the decided arrays are wiped only when DecideCells
// has written them since the last reset.
void CKVBPdf417Matrix::Reset() {
  m_startMin = -1;
  m_stopMax = -1;
  m_lastStartX = -1;
  m_lastStartEnd = -1;
  m_lastStartLine = -1;
  m_previousRow = -1;
  m_direction = 0;
  m_rowsA = m_rowsC = m_dataColumns = m_level = -1;
  for (int w = 0; w < kCellWords; ++w) {
    for (uint64_t bits = m_votedCells[w]; bits != 0; bits &= bits - 1) {
      const size_t cell = size_t(64 * w + std::countr_zero(bits));
      Slot* slots = &m_votes[cell * kSlots];
      std::fill(slots, slots + kSlots, Slot{kEmpty, kEmpty});
    }
    m_votedCells[w] = 0;
  }
  if (m_cellsDecided) {
    std::memset(m_cells, 0xFF, sizeof(m_cells));
    std::memset(m_seconds, 0xFF, sizeof(m_seconds));
    std::memset(m_singles, 0xFF, sizeof(m_singles));
    m_cellsDecided = false;
  }
  m_singleCount = 0;
  m_count = 0;
  m_erasureCount = 0;
  m_result = -1;
  m_text.clear();
  m_hasText = false;
  m_bytes.SetSize(0);
  m_textMode = 0;
  m_eci = -1;
  m_pendingBytes.clear();
}

std::u16string_view CKVBPdf417Matrix::GetText() const {
  return m_hasText ? std::u16string_view(m_text) : std::u16string_view();
}

// value / 30 is the group of three rows and the cluster picks the row within it; e.g. value 95
// with cluster 2 gives 3 * 3 + 2 = 11.
int CKVBPdf417Matrix::RowNumberOf(const SKVBCodePDF417Symbol* symbol) {
  if (symbol == nullptr) {
    return -1;
  }
  return (symbol->value / 30) * 3 + symbol->cluster;
}

// Counts the vote in the slot already holding value, else takes the first empty slot; when all
// kSlots slots hold other values the vote is dropped.
void CKVBPdf417Matrix::AddVote(Slot* slots, int value) {
  for (int k = 0; k < kSlots; ++k) {
    if (slots[k].value == value) {
      ++slots[k].count;
      return;
    }
    if (slots[k].value == kEmpty) {
      slots[k] = {value, 1};
      return;
    }
  }
}

void CKVBPdf417Matrix::Vote(int row, int column, const SKVBCodePDF417Symbol* symbol) {
  if (symbol == nullptr || row < 0 || row >= kRows || column < 0 || column >= kColumns ||
      symbol->cluster < 0 || symbol->cluster > 2) {
    return;
  }
  // A codeword of another cluster belongs to the row above or below.
  static constexpr int kMove[3] = {0, 1, -1};
  // Moves the vote to the row whose row % 3 matches the cluster; e.g. for row 4, cluster 1 stays,
  // cluster 0 moves to row 3 and cluster 2 to row 5, so the row is checked again afterwards.
  row += kMove[(symbol->cluster + 2 * (row % 3)) % 3];
  if (row < 0 || row >= kRows) {
    return;
  }
  const int cell = row * kColumns + column;
  // Flags the cell so that Reset and DecideCells visit it.
  m_votedCells[cell / 64] |= uint64_t{1} << (cell % 64);
  AddVote(&m_votes[size_t(cell) * kSlots], symbol->value);
}

// m_startMin keeps the leftmost start seen; the last start's x, end and line are what RecentStart
// and the damaged-start read in Process rely on.
void CKVBPdf417Matrix::AddStartBounds(int x, int end, int line) {
  if (m_startMin < 0 || x < m_startMin) {
    m_startMin = x;
  }
  m_lastStartX = x;
  m_lastStartEnd = end;
  m_lastStartLine = line;
}

// Only the end is kept, as the rightmost over all lines.
void CKVBPdf417Matrix::AddStopBounds(int /*x*/, int end, int /*line*/) {
  m_stopMax = std::max(m_stopMax, end);
}

// -1 until both row parameters have a winner.
int CKVBPdf417Matrix::GetRows() const {
  return m_rowsA >= 0 && m_rowsC >= 0 ? m_rowsA + m_rowsC : -1;
}

int CKVBPdf417Matrix::GetCell(int row, int column) const {
  if (row < 0 || row >= kRows || column < 0 || column >= kColumns) {
    return -1;
  }
  return m_cells[row][column];
}

void CKVBPdf417Matrix::DecideCells() {
  m_singleCount = 0;
  m_cellsDecided = true;
  for (int r = 0; r < kRows; ++r) {
    for (int col = 0; col < kColumns; ++col) {
      m_cells[r][col] = -1;
      m_seconds[r][col] = -1;
      m_singles[r][col] = -1;
      const int cell = r * kColumns + col;
      if ((m_votedCells[cell / 64] >> (cell % 64) & 1) == 0) {
        continue;  // no vote
      }
      const Slot* slots = &m_votes[size_t(cell) * kSlots];
      // winner is the first slot with the highest count, and previous the slot it last displaced,
      // which need not be the second highest.
      int winner = -1;
      int previous = -1;
      for (int k = 0; k < kSlots && slots[k].value != kEmpty; ++k) {
        if (winner < 0 || slots[k].count > slots[winner].count) {
          previous = winner;
          winner = k;
        }
      }
      if (winner < 0) {
        continue;
      }
      // A cell with one vote is kept as a single only when it holds one slot; two different
      // one-line readings leave it undecided.
      if (slots[winner].count < 2) {
        if (slots[1].value == kEmpty) {  // one line, one reading
          m_singles[r][col] = int16_t(slots[0].value);
          ++m_singleCount;
        }
        continue;
      }
      m_cells[r][col] = int16_t(slots[winner].value);
      // The displaced slot counts as second best with at least a third of the winner's votes, e.g.
      // 2 of 7 (7 / 3 = 2); otherwise the second is the winner itself.
      const bool runnerUp = previous >= 0 && slots[previous].count >= slots[winner].count / 3;
      m_seconds[r][col] = int16_t(runnerUp ? slots[previous].value : slots[winner].value);
    }
  }
}

void CKVBPdf417Matrix::Parameter::Clear() {
  for (Slot& slot : slots) {
    slot = {kEmpty, kEmpty};
  }
}

void CKVBPdf417Matrix::Parameter::Vote(int value) { AddVote(slots, value); }

// Value of the first slot with the most votes, -1 for none.
int CKVBPdf417Matrix::Parameter::Winner() const {
  int winner = -1;
  for (int k = 0; k < kSlots && slots[k].value != kEmpty; ++k) {
    if (winner < 0 || slots[k].count > slots[winner].count) {
      winner = k;
    }
  }
  return winner < 0 ? -1 : slots[winner].value;
}

void CKVBPdf417Matrix::ReadSymbolParameters() {
  Parameter rowsA;
  Parameter rowsC;
  Parameter level;
  Parameter columns;
  rowsA.Clear();
  rowsC.Clear();
  level.Clear();
  columns.Clear();
  for (int r = 0; r < kRows; ++r) {
    const int v = m_cells[r][0];
    // Only an indicator that names its own row counts.
    if (v < 0 || (v / 30) * 3 + r % 3 != r) {
      continue;
    }
    const int t = v % 30;
    // The remainder t = v % 30 carries a different parameter per row % 3; e.g. on row 1, t = 14
    // votes level 4 and rowsC 3.
    switch (r % 3) {
      case 0:
        rowsA.Vote(3 * t);
        break;
      case 1:
        level.Vote(t / 3);
        rowsC.Vote(t % 3 + 1);
        break;
      default:
        columns.Vote(t + 1);
        break;
    }
  }
  m_rowsA = rowsA.Winner();
  m_rowsC = rowsC.Winner();
  m_level = level.Winner();
  m_dataColumns = columns.Winner();
}

void CKVBPdf417Matrix::Correct() {
  // DecideCells must run first: ReadSymbolParameters reads the decided column 0.
  DecideCells();
  ReadSymbolParameters();
  // Rows drawn barely higher than a pixel give some cells a single line:
  // when the symbol cannot be corrected without them, their one reading
  // fills the cell rather than leaving an erasure.
  if (!CorrectSequence(false) && m_singleCount > 0) {
    CorrectSequence(true);
  }
}

bool CKVBPdf417Matrix::CorrectSequence(bool withSingles) {
  m_result = -1;
  const int rows = GetRows();
  if (rows < 1 || m_dataColumns < 1 || m_dataColumns > kColumns - 2) {
    return false;
  }
  const int n = rows * m_dataColumns;
  if (n > kMaxCodewords) {
    return false;  // more codewords than the field has positions
  }
  m_count = n;
  m_erasureCount = 0;
  int k = 0;
  // Data codewords are taken row by row from columns 1 .. m_dataColumns; an empty cell becomes 0
  // and an erasure.
  for (int r = 0; r < rows; ++r) {
    for (int col = 1; col <= m_dataColumns; ++col, ++k) {
      if (m_cells[r][col] >= 0) {
        m_codewords[k] = m_cells[r][col];
        m_secondBest[k] = m_seconds[r][col];
      } else if (withSingles && m_singles[r][col] >= 0) {
        m_codewords[k] = m_singles[r][col];
        m_secondBest[k] = -1;
      } else {
        m_codewords[k] = 0;
        m_secondBest[k] = -1;
        m_erasures[m_erasureCount++] = k;
      }
    }
  }
  int ecCount;
  // A first codeword in 1 .. n - 1 gives the check count as n minus it; otherwise the level does,
  // e.g. level 2 gives 2 << 2 = 8.
  if (m_codewords[0] > 0 && m_codewords[0] < n) {
    ecCount = n - m_codewords[0];
  } else if (m_level >= 0) {
    ecCount = 2 << m_level;
  } else {
    return false;
  }
  // The code must have more check codewords than erasures and fewer than n.
  if (ecCount < 1 || ecCount <= m_erasureCount || ecCount >= n) {
    return false;
  }
  // m_received keeps the word as read, since decoding overwrites m_codewords.
  std::memcpy(m_received, m_codewords, sizeof(int32_t) * size_t(n));
  int corrected = DecodeReedSolomon929(m_codewords, m_erasures, m_erasureCount, n, ecCount);
  if (DecodeAndAccept(corrected, ecCount)) {
    return true;
  }
  if (corrected > 4 || corrected > ecCount) {
    return false;
  }
  // Second-best trials, each on a copy of the received word, so that a
  // rejected decode leaves nothing behind for a later trial.
  int trial[kMaxCodewords];
  bool kept = false;
  // Each substitution stays in m_received only when its decode needs fewer corrections than the
  // first decode did, so kept substitutions add up across positions.
  for (int p = 0; p < n; ++p) {
    if (m_secondBest[p] < 0 || m_secondBest[p] == m_received[p]) {
      continue;
    }
    const int old = m_received[p];
    m_received[p] = m_secondBest[p];
    std::memcpy(trial, m_received, sizeof(int32_t) * size_t(n));
    const int r = DecodeReedSolomon929(trial, m_erasures, m_erasureCount, n, ecCount);
    if (r >= 0 && r < corrected) {
      kept = true;
    } else {
      m_received[p] = old;
    }
  }
  // With none kept, every second best is substituted at once; where the second equals the winner
  // nothing changes.
  if (!kept) {
    for (int p = 0; p < n; ++p) {
      if (m_secondBest[p] >= 0) {
        m_received[p] = m_secondBest[p];
      }
    }
  }
  std::memcpy(m_codewords, m_received, sizeof(int32_t) * size_t(n));
  return DecodeAndAccept(
      DecodeReedSolomon929(m_codewords, m_erasures, m_erasureCount, n, ecCount), ecCount);
}

bool CKVBPdf417Matrix::DecodeAndAccept(int corrected, int ecCount) {
  // More corrections than half the check codewords are as likely to be a
  // miscorrection as a repair.
  if (corrected < 0 || 2 * corrected >= ecCount) {
    m_result = -1;
    return false;
  }
  m_result = corrected;
  DecodeData(m_codewords, m_count);
  return true;
}
