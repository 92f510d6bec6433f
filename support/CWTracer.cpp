/*
 * Keeps one process-wide tracer behind StartTrace, StopTrace and Trace, and Trace forwards its
 * arguments to Write. Init must succeed before Write emits anything, because it stores the path
 * and turns the level into a threshold and an exact-match flag. Write filters first, then under
 * the lock builds the header, formats and converts the message, and appends both to the file.
 */
#include "CWTracer.h"

#include <cstdio>
#include <cwchar>
#include <new>

#include "CWAnsiConverter.h"
#include "CWAutoLock.h"
#include "KernelFile.h"
#include "TextHelpers.h"

namespace {
CWTracer* g_tracer = nullptr;
}

int CWTracer::Init(int level, const char16_t* path) {
  const size_t length = Utf16Length(path);
  // The bound leaves room for the terminator copied below, so m_path stays terminated.
  if (length == 0 || length >= MAX_PATH) return -1;
  std::char_traits<char16_t>::copy(m_path, path, length + 1);
  if (level >= 1) {
    m_threshold = level;
    m_exactLevel = 0;
  } else {
    // For example, level -2 gives threshold 2 with exact matching, and level 0 writes only level
    // 0.
    m_threshold = -level;
    m_exactLevel = 1;
  }
  return 0;
}

int CWTracer::FormatHeader(char* out, int capacity, const LocalTime& t, uint32_t thread) {
  const int n = std::snprintf(out, static_cast<size_t>(capacity), "%02d/%02d/%04d|%02d:%02d:%02d:%03d|%08d|",
                              t.day, t.month, t.year, t.hour, t.minute, t.second, t.millisecond,
                              static_cast<int>(thread));
  // snprintf returns the untruncated length, so n equal to capacity or more means the header was
  // cut.
  return n < 0 || n >= capacity ? -1 : n;
}

int CWTracer::Write(int level, const wchar_t* format, va_list args) {
  const bool pass = m_exactLevel ? level == m_threshold : level <= m_threshold;
  // An empty path means Init never succeeded; filtering happens before the lock is taken.
  if (!pass || m_path[0] == 0 || format == nullptr) return -1;

  CWAutoLock lock(&m_lock);
  char header[256];
  const int headerLength = FormatHeader(header, sizeof header, m_clock(), GetCurrentThreadNumber());
  if (headerLength < 0) return -1;

  wchar_t message[kMaxMessage + 1] = {};
  const int length = std::vswprintf(message, kMaxMessage + 1, format, args);
  if (length <= 0) return -1;  // nothing, or more than kMaxMessage characters
  char text[kMaxMessage];
  const int textLength = CWAnsiConverter::FromWide(message, length, text, kMaxMessage, ' ');

  KernelFile file;
  if (const int error = file.OpenAppend(Utf16ToUtf8(m_path))) return error;
  file.WriteAll(header, static_cast<size_t>(headerLength));
  file.WriteAll(text, static_cast<size_t>(textLength));
  return 0;
}

void Trace(int level, const wchar_t* format, ...) {
  if (g_tracer == nullptr) return;
  va_list args;
  va_start(args, format);
  g_tracer->Write(level, format, args);
  va_end(args);
}

void StartTrace(int level, const char16_t* path) {
  StopTrace();
  g_tracer = new (std::nothrow) CWTracer;
  if (g_tracer != nullptr && g_tracer->Init(level, path) != 0) StopTrace();
}

void StopTrace() {
  delete g_tracer;
  g_tracer = nullptr;
}

CWTracer* GetTracer() { return g_tracer; }
