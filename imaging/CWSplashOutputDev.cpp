#include "CWSplashOutputDev.h"

namespace {
SplashColor whitePaper = {255};
}

// The paper colour is copied by the device's constructor.
CWSplashOutputDev::CWSplashOutputDev()
    : SplashOutputDev(splashModeMono8, 1, false, whitePaper, true) {
  setFontAntialias(true);
  setVectorAntialias(true);
}
