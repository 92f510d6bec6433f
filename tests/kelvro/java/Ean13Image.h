// The pixels of a BufferedImage stand-in that carries an EAN-13 symbol, for
// the tests that drive readBufferedImage through the scripted Java
// environment.
#pragma once

#include <jni.h>

#include <string>
#include <vector>

#include "kelvro/engine/decoders/linear/LinearTestRuns.h"

// The symbol's digits, drawn as ARGB pixels, 3 pixels per module, bars as
// tall as the image.
constexpr char kEan13Digits[] = "5901234123457";
constexpr jint kEan13Width = (11 + 95 + 11) * 3;
constexpr jint kEan13Height = 40;

inline std::vector<jint> Ean13Pixels() {
  const std::string modules = std::string(11, '0') + testruns::Ean13Modules(kEan13Digits) +
                              std::string(11, '0');
  std::vector<jint> argb;
  for (jint y = 0; y < kEan13Height; ++y) {
    for (jint x = 0; x < kEan13Width; ++x) {
      argb.push_back(modules[size_t(x / 3)] == '1' ? jint(0xFF000000) : jint(0xFFFFFFFF));
    }
  }
  return argb;
}
