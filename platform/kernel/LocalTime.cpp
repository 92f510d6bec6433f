/*
 * Reads the realtime clock once and splits that instant into local calendar fields, so the
 * milliseconds belong to the same second.
 */
#include "LocalTime.h"

#include <ctime>
#include <unistd.h>

LocalTime GetLocalTimeNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  localtime_r(&now.tv_sec, &parts);
  LocalTime t;
  // tm counts years from 1900 and months from 0, hence the offsets.
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = parts.tm_sec;
  t.millisecond = static_cast<int>(now.tv_nsec / 1000000);
  return t;
}

uint32_t GetCurrentThreadNumber() { return static_cast<uint32_t>(gettid()); }
