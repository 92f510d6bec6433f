/*
 * Defines the interface's defaulted constructor and destructor out of line.
 */
#include "SorvantaObserver.h"

namespace Telvanic {

SorvantaObserver::SorvantaObserver() = default;

SorvantaObserver::~SorvantaObserver() = default;

} // namespace Telvanic
