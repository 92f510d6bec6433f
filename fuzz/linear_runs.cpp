// Run lists fed to every decoder of the linear scan's table (and to the
// add-ons that the EAN-13 row reads), each line walked as the scan walks
// it. Byte 0: bit 0 says whether the first run is a bar; byte 1 splits the
// lengths into the previous line and the current one; bytes 2-3: the row;
// every further byte is one run's length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CKVBReader.h"
#include "KVBLineWalk.h"

namespace {

class LineReader : public CKVBReader {
 public:
  // The previous line alone, then the current line after it.
  void Read(const std::vector<SKVBSegm>& previous, const std::vector<SKVBSegm>& current, int row) {
    SKVBScanLine line;
    line.runs = previous.data();
    line.count = int(previous.size());
    line.row = row - 1;
    OfferToEveryDecoder(line);
    line.previousRuns = line.runs;
    line.previousCount = line.count;
    line.runs = current.data();
    line.count = int(current.size());
    line.row = row;
    OfferToEveryDecoder(line);
  }

 private:
  void OfferToEveryDecoder(const SKVBScanLine& line) {
    for (const auto& entry : m_linearDecoders) Offer(*entry.decoder, line);
    Offer(m_ean5, line);
    Offer(m_ean2, line);
  }

  static void Offer(CKVBPatternProcessor& decoder, const SKVBScanLine& line) {
    WalkLine(
        line.count, [&](int start, int* next) { return decoder.ProcessLine(line, start, next); },
        [&](int next) {
          // The text of a hit must end within its storage.
          const CKVBSerie* serie = decoder.GetSerie();
          if (serie != nullptr && serie->GetText() != nullptr)
            std::char_traits<char16_t>::length(serie->GetText());
          return next + 1;
        });
  }
};

// Runs of the given lengths from column 0, bars and spaces by turns.
std::vector<SKVBSegm> Runs(const uint8_t* lengths, size_t count, int32_t firstDark) {
  std::vector<SKVBSegm> runs(count);
  int32_t x = 0;
  for (size_t i = 0; i < count; ++i) {
    runs[i] = {x, lengths[i], int32_t((firstDark + i) & 1)};
    x += lengths[i];
  }
  return runs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t* lengths = data + 4;
  const size_t count = size - 4;
  const size_t split = data[1] % (count + 1);
  const int32_t firstDark = data[0] & 1;
  // One reader for every input, as the scan keeps one for every line:
  // making a reader costs far more than reading two lines.
  static LineReader reader;
  reader.Read(Runs(lengths, split, firstDark), Runs(lengths + split, count - split, firstDark),
              data[2] | data[3] << 8);
  return 0;
}
