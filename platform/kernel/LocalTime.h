// Local wall-clock time with milliseconds, and the calling thread's number.
#pragma once

#include <cstdint>

struct LocalTime {
  int year = 0;
  int month = 0;  // 1 .. 12
  int day = 0;    // 1 .. 31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

LocalTime GetLocalTimeNow();

// The kernel's numeric identifier of the calling thread.
uint32_t GetCurrentThreadNumber();
