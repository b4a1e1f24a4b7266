// System services: a re-entrant critical section, thread and process ids, the clock, and text
// formatting and number parsing that ignore the process's LC_NUMERIC.
//
//   CRITICAL_SECTION lock;
//   if (!InitializeCriticalSectionAndSpinCount(&lock, 0)) return HRESULT_FROM_WIN32(GetLastError());
//   { CriticalSectionLock held(&lock); ... }          // the same thread may enter again
//   DeleteCriticalSection(&lock);
//
//   std::string t = FormatC("%.15g", 0.1);            // "0.1" whatever the locale
//
// Every reading of time (the performance counter, local time with milliseconds, seconds since
// 1970) goes through one Clock, which a test may replace with SetClock.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/com/types.h"

// ---- Critical section ----------------------------------------------------------------------

struct CRITICAL_SECTION {
  std::recursive_mutex* mutex = nullptr;
};

// Sets the section up; FALSE (with GetLastError) when that fails. The spin count is unused.
BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, DWORD spin_count);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

// Holds a critical section for a scope.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CRITICAL_SECTION* section) : section_(section) {
    EnterCriticalSection(section_);
  }
  ~CriticalSectionLock() { LeaveCriticalSection(section_); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CRITICAL_SECTION* section_;
};

// The calling thread's last system error code (set by the calls of this layer that fail).
DWORD GetLastError();
void SetLastError(DWORD code);

// ---- Ids -----------------------------------------------------------------------------------

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// ---- Clock ---------------------------------------------------------------------------------

struct SYSTEMTIME {
  std::uint16_t wYear;
  std::uint16_t wMonth;
  std::uint16_t wDayOfWeek;
  std::uint16_t wDay;
  std::uint16_t wHour;
  std::uint16_t wMinute;
  std::uint16_t wSecond;
  std::uint16_t wMilliseconds;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // A monotonic count and its ticks per second.
  virtual std::int64_t PerformanceCounter() = 0;
  virtual std::int64_t PerformanceFrequency() = 0;
  // Wall-clock time: milliseconds since 1970 (UTC).
  virtual std::int64_t UnixMilliseconds() = 0;
};

// Replaces the clock (null: the system clock again); returns the one it replaced (null for the
// system clock). The clock must outlive its use.
Clock* SetClock(Clock* clock);

BOOL QueryPerformanceCounter(std::int64_t* count);
BOOL QueryPerformanceFrequency(std::int64_t* frequency);
// The local time, milliseconds included.
void GetLocalTime(SYSTEMTIME* out);
// Seconds since 1970 (UTC), as time() gives them.
std::int64_t ClockTime();

// ---- Formatting and parsing in the C locale ------------------------------------------------

// printf formatting with "." as decimal point and no grouping, whatever LC_NUMERIC says.
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatCV(const char* format, std::va_list args);

// strtod in the C locale: the longest prefix that is a number; `end` (if given) receives how
// many characters were used (0 when none).
double ParseDoubleC(std::string_view text, std::size_t* used = nullptr);
