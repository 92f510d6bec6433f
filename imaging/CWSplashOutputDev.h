// The PDF library's Splash rasteriser with a render-non-text switch: with the
// switch off the device tells the content interpreter that it needs no
// non-text content, so the page's images are left out and its text and
// vector drawing are rendered.
#pragma once

#include <SplashOutputDev.h>

#include <cstdint>

class CWSplashOutputDev : public SplashOutputDev {
public:
  // 8-bit grey, rows exactly as wide as the bitmap, top row first, white
  // paper, anti-aliased text and vector drawing.
  CWSplashOutputDev();

  void SetRenderNonText(int32_t flag) { m_renderNonText = flag; }
  bool needNonText() override { return m_renderNonText != 0; }

private:
  int32_t m_renderNonText = 1;
};
