/*
 * Win32-style locking, error, id, time and text calls are built here on POSIX and the C++ library.
 * Time readings load one shared atomic clock pointer, so a single SetClock call redirects the
 * counter, its frequency, local time and ClockTime together. Formatting and parsing share one
 * C-locale object instead of changing the process's locale. A critical section must be initialised
 * before it is entered and deleted only after its last leave.
 */
#include "platform/com/system.h"

#include <locale.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <vector>

namespace {

// Each thread has its own code, and success doesn't reset it, so it is meaningful only right after
// a failed call.
thread_local DWORD last_error = 0;

locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// Makes the C locale the calling thread's locale for a scope.
class InCLocale {
 public:
  // uselocale switches only the calling thread and returns its previous locale, which the
  // destructor puts back, so scopes can nest.
  InCLocale() : saved_(uselocale(CLocale())) {}
  ~InCLocale() { uselocale(saved_); }

 private:
  locale_t saved_;
};

class SystemClock : public Clock {
 public:
  std::int64_t PerformanceCounter() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  // Must match the nanosecond unit of PerformanceCounter: a difference of 2,500,000 ticks divided
  // by this gives 0.0025 s.
  std::int64_t PerformanceFrequency() override { return 1000000000; }
  std::int64_t UnixMilliseconds() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

SystemClock system_clock;
// Never null, because SetClock swaps null for the system clock; readers can therefore call through
// it unchecked.
std::atomic<Clock*> current_clock{&system_clock};

}  // namespace

BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, DWORD) {
  if (section == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  section->mutex = new (std::nothrow) std::recursive_mutex;
  if (section->mutex == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  return 1;
}

void EnterCriticalSection(CRITICAL_SECTION* section) { section->mutex->lock(); }

void LeaveCriticalSection(CRITICAL_SECTION* section) { section->mutex->unlock(); }

void DeleteCriticalSection(CRITICAL_SECTION* section) {
  if (section == nullptr) return;
  delete section->mutex;
  // With the pointer cleared, a second delete does nothing, but entering needs a new
  // initialisation.
  section->mutex = nullptr;
}

DWORD GetLastError() { return last_error; }

void SetLastError(DWORD code) { last_error = code; }

DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

Clock* SetClock(Clock* clock) {
  Clock* old = current_clock.exchange(clock == nullptr ? &system_clock : clock);
  // Null stands for the system clock, so passing the result back to SetClock restores whichever
  // clock was there.
  return old == &system_clock ? nullptr : old;
}

BOOL QueryPerformanceCounter(std::int64_t* count) {
  if (count == nullptr) return 0;
  *count = current_clock.load()->PerformanceCounter();
  return 1;
}

BOOL QueryPerformanceFrequency(std::int64_t* frequency) {
  if (frequency == nullptr) return 0;
  *frequency = current_clock.load()->PerformanceFrequency();
  return 1;
}

void GetLocalTime(SYSTEMTIME* out) {
  if (out == nullptr) return;
  std::int64_t ms = current_clock.load()->UnixMilliseconds();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  // tm_year counts from 1900 and tm_mon from 0: 124 and 0 become 2024 and 1.
  out->wYear = static_cast<std::uint16_t>(local.tm_year + 1900);
  out->wMonth = static_cast<std::uint16_t>(local.tm_mon + 1);
  out->wDayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
  out->wDay = static_cast<std::uint16_t>(local.tm_mday);
  out->wHour = static_cast<std::uint16_t>(local.tm_hour);
  out->wMinute = static_cast<std::uint16_t>(local.tm_min);
  out->wSecond = static_cast<std::uint16_t>(local.tm_sec);
  out->wMilliseconds = static_cast<std::uint16_t>(ms % 1000);
}

std::int64_t ClockTime() { return current_clock.load()->UnixMilliseconds() / 1000; }

std::string FormatCV(const char* format, std::va_list args) {
  InCLocale c_locale;
  std::va_list again;
  // The first vsnprintf consumes args, so a second pass needs its own copy, ended on both return
  // paths.
  va_copy(again, args);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, format, args);
  std::string out;
  if (n < 0) {
    va_end(again);
    return out;
  }
  // n leaves out the NUL: 255 characters still fit, 256 need the second pass.
  if (static_cast<std::size_t>(n) < sizeof small) {
    out.assign(small, static_cast<std::size_t>(n));
  } else {
    out.resize(static_cast<std::size_t>(n));
    std::vsnprintf(out.data(), out.size() + 1, format, again);
  }
  va_end(again);
  return out;
}

std::string FormatC(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string out = FormatCV(format, args);
  va_end(args);
  return out;
}

double ParseDoubleC(std::string_view text, std::size_t* used) {
  // strtod_l needs a terminating NUL, which a string_view doesn't promise.
  std::string copy(text);
  char* end = nullptr;
  double value = strtod_l(copy.c_str(), &end, CLocale());
  // For "1.5V" this gives 3; 0 distinguishes text without a number from a parsed zero.
  if (used != nullptr) *used = static_cast<std::size_t>(end - copy.c_str());
  return value;
}
