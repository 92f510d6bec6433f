/*
 * Scales the cosine, sine or tangent of degrees, converted with the short pi, into fixed point.
 */
#include "AngleHelpers.h"

#include <cmath>

namespace {

constexpr double kShortPi = 3.14159265;

double Radians(double degrees) { return degrees / 180.0 * kShortPi; }

int Fixed(double value, int shift) { return static_cast<int>(std::ldexp(value, shift)); }

}  // namespace

int FixedCosDeg(double degrees, int shift) { return Fixed(std::cos(Radians(degrees)), shift); }

int FixedSinDeg(double degrees, int shift) { return Fixed(std::sin(Radians(degrees)), shift); }

int FixedTanDeg(double degrees, int shift) {
  if (!(std::fabs(degrees) <= 45.0)) return 0;
  // At shift 16, 45 degrees yields 65535: the short pi puts the tangent just below 1.
  return Fixed(std::tan(Radians(degrees)), shift);
}
