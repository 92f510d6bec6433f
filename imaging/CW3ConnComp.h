// Labelling of the 8-connected regions of zero-valued pixels of a grey
// mask. Labels are merged row by row through small per-row equivalence
// tables in a forward and a backward pass. All working memory lives in one
// reserved address region that the object keeps and reuses from call to
// call; its parts are committed inside it as needed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CWPageRegion.h"
#include "SW3ConnCompRecord.h"
#include "WinTypes.h"

class CW3CRGrayMask;

class CW3ConnComp {
 public:
  // Status when the working memory cannot be had.
  static constexpr int kNoMemory = 8;

  CW3ConnComp() = default;
  CW3ConnComp(const CW3ConnComp&) = delete;
  CW3ConnComp& operator=(const CW3ConnComp&) = delete;
  virtual ~CW3ConnComp();

  // Label the zero pixels of area (the whole mask when null); pixels outside
  // the mask count as zero. Returns 0, or kNoMemory. Afterwards record k
  // describes provisional label k + 1; labels merged into smaller ones leave
  // records with count 0 and label 0. The outermost rows and columns of the
  // area are never labelled, and the mask pixels of columns 0 and width - 1
  // and rows 0 and height - 1 (from the mask's own origin, width and height
  // being the area's) are set to 0.
  int DoProcessInputFrameImage2(CW3CRGrayMask* mask, const RECT* area);

  // Give back the reserved region and forget the last result.
  void Release();

  int GetComponentCount() const { return m_componentCount; }
  const SW3ConnCompRecord* GetComponents() const { return m_components; }

 private:
  // The committed parts of the region, in the order they are laid out.
  enum Part { kLabelPlane, kEquivalence, kScratch, kLabelList, kRecords, kPartCount };
  struct Committed {
    size_t offset;
    size_t size;
  };

  // Commit (or reuse, zeroed) the parts for a width x height area and lay
  // the row tables over them. False when the memory cannot be had.
  bool PrepareMemory(int width, int height);
  // Make room for count records and initialise them; false when the record
  // part cannot be committed inside the region.
  bool PrepareRecords(int32_t count);
  BYTE* PartAddress(int part) const { return m_region.GetBase() + m_parts[part].offset; }

  void ZeroMaskBorder();
  bool IsForeground(int x, int y) const;
  // Both return the number of provisional labels.
  int32_t ForwardPass();
  void BackwardPass();
  void CountPixels(int32_t count);

  // Equivalence table of one row.
  void EmptyTable();
  int FindLabel(int32_t label) const;
  void RecordPair(int32_t a, int32_t b);
  void CloseTable();
  int32_t SmallestEquivalent(int32_t label) const;

  int32_t** m_labelPlane = nullptr;
  SW3ConnCompRecord* m_components = nullptr;
  int32_t m_componentCount = 0;
  CW3CRGrayMask* m_mask = nullptr;
  int16_t m_width = 0;
  int16_t m_height = 0;
  RECT m_area = {0, 0, 0, 0};
  BYTE** m_equivalence = nullptr;
  BYTE** m_scratch = nullptr;
  int16_t* m_labelList = nullptr;
  int32_t m_labelLimit = 0;
  uint32_t m_labelCount = 0;
  CWPageRegion m_region;
  Committed m_parts[kPartCount] = {};
};
