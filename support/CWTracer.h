// Plain-text trace log. While a tracer runs, every Trace call that passes
// its level filter appends one line to the log file: a header with the local
// date, time and thread number, then the message in the ANSI code page. The
// file is opened, appended and closed for each line under the tracer's lock.
// Formats are wide printf formats: use "%ls" for wide strings (and
// Utf16ToWide for char16_t text); callers end their formats in "\r\n".
#pragma once

#include <cstdarg>

#include "CWCriticalSection.h"
#include "LocalTime.h"
#include "WinTypes.h"

class CWTracer {
 public:
  using Clock = LocalTime (*)();

  CWTracer() = default;
  CWTracer(const CWTracer&) = delete;
  CWTracer& operator=(const CWTracer&) = delete;
  virtual ~CWTracer() = default;

  // 0, or -1 for a null, empty or over-long path. level >= 1 writes every
  // message of that level or lower; level < 1 writes only level -level.
  int Init(int level, const char16_t* path);

  // 0 when the line was written, the errno value when the file could not be
  // opened, -1 when the message was filtered out, empty or too long.
  int Write(int level, const wchar_t* format, va_list args);

  // Replace the source of local time (tests use a fixed clock).
  void SetClock(Clock clock) { m_clock = clock ? clock : GetLocalTimeNow; }

  // The line header "dd/mm/yyyy|hh:mm:ss:mmm|thread|" into a buffer of
  // `capacity` bytes; returns its length, or -1 when it does not fit.
  static int FormatHeader(char* out, int capacity, const LocalTime& time, uint32_t thread);

  // Longest message, in characters, that is written.
  static constexpr int kMaxMessage = 1023;

 private:
  char16_t m_path[MAX_PATH] = {};
  int m_threshold = 0;
  CWCriticalSection m_lock;
  int m_exactLevel = 0;
  Clock m_clock = GetLocalTimeNow;
};

// Append a trace line when a tracer runs and the level passes its filter.
void Trace(int level, const wchar_t* format, ...);

// Replace any running tracer by a new one writing to path; when the path is
// refused, no tracer runs. Not synchronised with Trace.
void StartTrace(int level, const char16_t* path);

// Delete the running tracer, if any.
void StopTrace();

// The running tracer, or null.
CWTracer* GetTracer();
