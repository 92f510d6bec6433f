// PDF output device that draws nothing: every image the content interpreter
// meets on a page becomes an 8-bit grey mask of the image's own samples
// (first row at the top), appended to a caller's array in drawing order.
// JPEG images decode to their luminance with the own decoder; other images
// go through the PDF library's colour conversion. Images whose size (from
// the document, not trusted) exceeds the pixel budget are skipped.
#pragma once

#include <OutputDev.h>

#include <memory>

#include "CW3CRGrayMask.h"
#include "CWObjArray.h"

class CWPdfImageCollector : public OutputDev {
public:
  // out receives the masks and owns them; without one they are dropped.
  explicit CWPdfImageCollector(CWObjArray<CW3CRGrayMask>* out);

  bool upsideDown() override { return true; }
  bool useDrawChar() override { return false; }
  bool interpretType3Chars() override { return false; }

  void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert,
                     bool interpolate, bool inlineImg) override;
  void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                 GfxImageColorMap* colorMap, bool interpolate, const int* maskColors,
                 bool inlineImg) override;

private:
  // The stored JPEG bytes beneath the DCT filter, decoded to luminance.
  void AddJpeg(Stream* str);
  // One bit per sample, most significant first: set bits 255, clear bits 0.
  void AddOneBit(Stream* str, int width, int height);
  // Any depth and colour space, converted to grey by the colour map.
  void AddColourMapped(Stream* str, int width, int height, GfxImageColorMap* colorMap);
  // Hands a loaded mask to the array; a mask left empty is dropped.
  void Append(std::unique_ptr<CW3CRGrayMask> mask);

  CWObjArray<CW3CRGrayMask>* m_out;
};
