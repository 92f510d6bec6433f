// Pictures of QR Code symbols for the end-to-end tests: a symbol's grey
// picture seen through a perspective (which covers scaling, turning and
// mirroring), blurred, on a white page.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "CW3CRGrayMask.h"

namespace qrimages {

// Maps a page point (x, y) to the source picture: (a x + b y + c) / w,
// (d x + e y + f) / w with w = g x + h y + 1.
using Homography = std::array<double, 8>;

// The homography that takes the source's corners (0, 0), (W, 0), (W, H),
// (0, H) to the four page points given in that order.
inline Homography PageToSource(double w, double h, const std::array<double, 8>& page) {
  // Solve the 8 x 8 system of the source-to-page map, then invert it.
  const double src[8] = {0, 0, w, 0, w, h, 0, h};
  double m[8][9] = {};
  for (int i = 0; i < 4; ++i) {
    const double x = src[2 * i], y = src[2 * i + 1];
    const double u = page[size_t(2 * i)], v = page[size_t(2 * i + 1)];
    double* r0 = m[2 * i];
    double* r1 = m[2 * i + 1];
    r0[0] = x; r0[1] = y; r0[2] = 1; r0[6] = -u * x; r0[7] = -u * y; r0[8] = u;
    r1[3] = x; r1[4] = y; r1[5] = 1; r1[6] = -v * x; r1[7] = -v * y; r1[8] = v;
  }
  for (int c = 0; c < 8; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 8; ++r) {
      if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) pivot = r;
    }
    std::swap(m[c], m[pivot]);
    for (int r = 0; r < 8; ++r) {
      if (r == c) continue;
      const double f = m[r][c] / m[c][c];
      for (int k = c; k < 9; ++k) m[r][k] -= f * m[c][k];
    }
  }
  double s[9];
  for (int i = 0; i < 8; ++i) s[i] = m[i][8] / m[i][i];
  s[8] = 1;
  // Inverse of the 3 x 3 matrix s (adjugate), scaled so that its last entry is 1.
  const double a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], hh = s[7],
               i = s[8];
  double inv[9] = {e * i - f * hh, c * hh - b * i, b * f - c * e,
                   f * g - d * i, a * i - c * g, c * d - a * f,
                   d * hh - e * g, b * g - a * hh, a * e - b * d};
  Homography out;
  for (int k = 0; k < 8; ++k) out[size_t(k)] = inv[k] / inv[8];
  return out;
}

// A page of pageW x pageH white pixels with src drawn through the
// homography (bilinear), then `blurPasses` 3 x 3 box blurs.
inline void Warp(const CW3CRGrayMask& src, const Homography& hm, int pageW, int pageH,
                 int blurPasses, CW3CRGrayMask& page) {
  std::vector<double> pixels(size_t(pageW) * size_t(pageH), 255.0);
  const int sw = src.GetWidth(), sh = src.GetHeight();
  auto at = [&](int x, int y) -> double {
    return (x < 0 || y < 0 || x >= sw || y >= sh) ? 255.0 : double(src.GetPixel(x, y));
  };
  for (int y = 0; y < pageH; ++y) {
    for (int x = 0; x < pageW; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double w = hm[6] * px + hm[7] * py + 1;
      const double u = (hm[0] * px + hm[1] * py + hm[2]) / w - 0.5;
      const double v = (hm[3] * px + hm[4] * py + hm[5]) / w - 0.5;
      const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
      const double fx = u - x0, fy = v - y0;
      pixels[size_t(y) * pageW + x] =
          (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
          (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
    }
  }
  for (int pass = 0; pass < blurPasses; ++pass) {
    std::vector<double> next(pixels.size());
    for (int y = 0; y < pageH; ++y) {
      for (int x = 0; x < pageW; ++x) {
        double sum = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int xx = std::clamp(x + dx, 0, pageW - 1), yy = std::clamp(y + dy, 0, pageH - 1);
            sum += pixels[size_t(yy) * pageW + xx];
          }
        }
        next[size_t(y) * pageW + x] = sum / 9;
      }
    }
    pixels.swap(next);
  }
  page.Create(pageW, pageH);
  for (int y = 0; y < pageH; ++y) {
    for (int x = 0; x < pageW; ++x) {
      page.SetPixel(x, y, BYTE(std::lround(pixels[size_t(y) * pageW + x])));
    }
  }
}

// dst = src turned quarterTurns quarter turns clockwise, then mirrored left
// to right when asked; pixel for pixel.
inline void QuarterTurn(const CW3CRGrayMask& src, int quarterTurns, bool mirror,
                        CW3CRGrayMask& dst) {
  const int w = src.GetWidth(), h = src.GetHeight();
  const int q = ((quarterTurns % 4) + 4) % 4;
  const int dw = q % 2 == 0 ? w : h, dh = q % 2 == 0 ? h : w;
  dst.Create(dw, dh);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int tx = x, ty = y;
      switch (q) {
        case 1: tx = h - 1 - y; ty = x; break;
        case 2: tx = w - 1 - x; ty = h - 1 - y; break;
        case 3: tx = y; ty = w - 1 - x; break;
        default: break;
      }
      dst.SetPixel(mirror ? dw - 1 - tx : tx, ty, src.GetPixel(x, y));
    }
  }
}

// src turned by `degrees` clockwise about its centre and scaled by `scale`,
// on a page big enough for it.
inline void Turn(const CW3CRGrayMask& src, double degrees, double scale, int blurPasses,
                 CW3CRGrayMask& page) {
  const double w = src.GetWidth(), h = src.GetHeight();
  const double r = degrees * M_PI / 180;
  const double side = std::ceil((w + h) * scale) + 8;
  const std::array<double, 8> corners = {0, 0, w, 0, w, h, 0, h};
  std::array<double, 8> pageCorners;
  for (int i = 0; i < 4; ++i) {
    const double x = (corners[size_t(2 * i)] - w / 2) * scale;
    const double y = (corners[size_t(2 * i + 1)] - h / 2) * scale;
    pageCorners[size_t(2 * i)] = side / 2 + x * std::cos(r) - y * std::sin(r);
    pageCorners[size_t(2 * i + 1)] = side / 2 + x * std::sin(r) + y * std::cos(r);
  }
  Warp(src, PageToSource(w, h, pageCorners), int(side), int(side), blurPasses, page);
}

}  // namespace qrimages
