#include "CKVBDatamatrixCodec.h"

#include <dmtx.h>

#include <cstring>

namespace {

// Data Matrix's field: x^8 + x^5 + x^3 + x^2 + 1 (0x12D), first root 2^1.
constexpr int kFieldLowByte = 0x2D;
constexpr int kFirstRoot = 1;

constexpr unsigned char kFnc1Codeword = 232;
constexpr unsigned char kGroupSeparator = 0x1D;

}  // namespace

CKVBDatamatrixCodec::CKVBDatamatrixCodec() { m_rs.SetupField(kFieldLowByte, kFirstRoot); }

int CKVBDatamatrixCodec::FindSizeIndex(int rows, int columns) {
  for (int i = 0; i < kSizeCount; ++i) {
    if (dmtxGetSymbolAttribute(DmtxSymAttribSymbolRows, i) == rows &&
        dmtxGetSymbolAttribute(DmtxSymAttribSymbolCols, i) == columns) {
      return i;
    }
  }
  return -1;
}

int CKVBDatamatrixCodec::Attribute(int attribute, int sizeIndex) {
  if (sizeIndex < 0 || sizeIndex >= kSizeCount) {
    return -1;
  }
  return dmtxGetSymbolAttribute(attribute, sizeIndex);
}

int CKVBDatamatrixCodec::MappingSize(int sizeIndex) {
  const int rows = Attribute(DmtxSymAttribMappingMatrixRows, sizeIndex);
  const int columns = Attribute(DmtxSymAttribMappingMatrixCols, sizeIndex);
  return rows > 0 && columns > 0 ? rows * columns : 0;
}

bool CKVBDatamatrixCodec::Decode(int sizeIndex, const uint8_t* modules, size_t count,
                                 std::vector<uint8_t>& out) const {
  out.clear();
  const int size = MappingSize(sizeIndex);
  if (modules == nullptr || size == 0 || count != size_t(size)) {
    return false;
  }
  DmtxMessage* message = dmtxMessageCreate(sizeIndex, DmtxFormatMatrix);
  if (message == nullptr) {
    return false;
  }
  if (message->arraySize != count) {
    dmtxMessageDestroy(&message);
    return false;
  }
  std::memcpy(message->array, modules, count);
  // FNC1 is passed on as the group separator (its meaning inside GS1
  // data); without this libdmtx writes a zero byte.
  message->fnc1 = kGroupSeparator;
  // On failure libdmtx frees the message itself.
  if (dmtxDecodePopulatedArray(sizeIndex, message, DmtxUndefined) == nullptr) {
    return false;
  }
  const bool clean = BlocksAreClean(sizeIndex, message->code, message->codeSize);
  if (clean && message->outputIdx > 0 && size_t(message->outputIdx) <= message->outputSize) {
    // An FNC1 in the first position only marks the symbol as GS1 data.
    const size_t skip = message->code[0] == kFnc1Codeword && message->output[0] == kGroupSeparator;
    out.assign(message->output + skip, message->output + message->outputIdx);
  }
  dmtxMessageDestroy(&message);
  return clean && !out.empty();
}

bool CKVBDatamatrixCodec::BlocksAreClean(int sizeIndex, const uint8_t* codewords,
                                         size_t count) const {
  const int blocks = Attribute(DmtxSymAttribInterleavedBlocks, sizeIndex);
  const int errorWords = Attribute(DmtxSymAttribBlockErrorWords, sizeIndex);
  const int dataWords = Attribute(DmtxSymAttribSymbolDataWords, sizeIndex);
  const int symbolErrorWords = Attribute(DmtxSymAttribSymbolErrorWords, sizeIndex);
  if (codewords == nullptr || blocks < 1 || errorWords < 1 || dataWords < 1 ||
      symbolErrorWords != blocks * errorWords || count < size_t(dataWords + symbolErrorWords)) {
    return false;
  }
  // Codeword k of block b lies at b + k x blocks, in the data words and
  // again in the error words behind them.
  unsigned char block[255];
  for (int b = 0; b < blocks; ++b) {
    const int blockData = dmtxGetBlockDataSize(sizeIndex, b);
    const int n = blockData + errorWords;
    if (blockData < 1 || n >= 255) {
      return false;
    }
    for (int k = 0; k < blockData; ++k) {
      const int index = b + k * blocks;
      if (index >= dataWords) {
        return false;
      }
      block[k] = codewords[index];
    }
    for (int k = 0; k < errorWords; ++k) {
      block[blockData + k] = codewords[dataWords + b + k * blocks];
    }
    // Any error our decoder still finds means libdmtx's correction did not
    // leave a codeword.
    if (m_rs.Decode(block, n, errorWords) != 0) {
      return false;
    }
  }
  return true;
}
