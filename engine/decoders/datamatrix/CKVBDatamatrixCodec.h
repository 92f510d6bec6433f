// Reads the codewords and the data of one ECC200 Data Matrix symbol from
// its mapping matrix (the data modules of every region joined, without the
// finder and clock borders) through libdmtx, which places the modules,
// corrects the codewords and decodes the data stream. Every interleaved
// block that libdmtx accepted is checked again over Data Matrix's own field:
// libdmtx lets some damaged symbols through with wrong data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "CKVBReedSolomon2.h"

class CKVBDatamatrixCodec {
 public:
  // libdmtx's module values: a dark module, and the flag that marks a
  // module as set.
  static constexpr uint8_t kModuleOn = 0x07;
  static constexpr uint8_t kModuleAssigned = 0x10;
  // Square sizes first, then the six rectangles, in libdmtx's size order.
  static constexpr int kSizeCount = 30;

  CKVBDatamatrixCodec();
  CKVBDatamatrixCodec(const CKVBDatamatrixCodec&) = delete;
  CKVBDatamatrixCodec& operator=(const CKVBDatamatrixCodec&) = delete;
  virtual ~CKVBDatamatrixCodec() = default;

  // The size index whose symbol has these rows and columns, or -1.
  static int FindSizeIndex(int rows, int columns);
  // libdmtx's attribute (DmtxSymAttribute) of a size, or -1 outside 0 .. 29.
  static int Attribute(int attribute, int sizeIndex);
  // Bytes of the mapping matrix of a size (mapping rows x columns), or 0.
  static int MappingSize(int sizeIndex);

  // Decodes a mapping matrix of MappingSize(sizeIndex) bytes, each 0 or
  // kModuleOn, with kModuleAssigned added. True with the decoded bytes in
  // out; false, with out empty, when the size or the matrix size is wrong,
  // libdmtx fails, or a block still holds an error after libdmtx's
  // correction.
  bool Decode(int sizeIndex, const uint8_t* modules, size_t count, std::vector<uint8_t>& out) const;

  // True when every interleaved block of the codewords of a size (data
  // words then error words, as libdmtx lays them out) is error-free.
  bool BlocksAreClean(int sizeIndex, const uint8_t* codewords, size_t count) const;

 private:
  CKVBReedSolomon2 m_rs;
};
