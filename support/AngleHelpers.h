// Fixed-point trigonometry of angles in degrees for the line-angle tables:
// the function's value times 2^shift, truncated toward zero. Pi is taken as
// 3.14159265 so that the tables match those the detector was tuned with.
#pragma once

int FixedCosDeg(double degrees, int shift);
int FixedSinDeg(double degrees, int shift);
// 0 when |degrees| exceeds 45 or is not a number.
int FixedTanDeg(double degrees, int shift);
