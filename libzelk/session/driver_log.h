// The driver log (one trace line per library operation, the error manager's error and warning
// lines, leveled debug messages), the self-test log, and the call trace that feeds the driver
// log. Nothing is formatted while no log file is open, so tracing is always called and costs
// almost nothing when logging is off.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "libzelk/session/log_file.h"

class LibSession;

class DriverLog : public LogFile {
 public:
  // The local time of the trace stamps; replaceable so that a stamp can be predicted.
  using LocalTimeSource = std::function<std::tm()>;

  // The session supplies the debugprint flag.
  explicit DriverLog(const LibSession& session);

  // The highest level that Print writes to the file; 1 unless the option "loglevel" sets it.
  void SetLevel(std::int32_t level) { level_ = level; }
  std::int32_t GetLevel() const { return level_; }

  // A leveled debug message, for the library's own formats only. With the session's debugprint
  // flag set the text is echoed to the standard output and, when the level is at most the log's
  // level, written as a line to the log; without debugprint nothing is printed or written.
  void Print(std::int32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));

  // Argument texts for TraceCall, "name = value". Each yields nothing when the name is missing
  // or no file is open.
  std::optional<std::string> FormatStringArg(const char* name, std::string_view value) const;
  std::optional<std::string> FormatIntArg(const char* name, std::int32_t value) const;
  // Six decimals: "x = 1.500000".
  std::optional<std::string> FormatDoubleArg(const char* name, double value) const;
  // "true" for 1, "false" for 0, the byte in decimal for anything else.
  std::optional<std::string> FormatBoolArg(const char* name, std::uint8_t value) const;
  // The name alone: output arguments are traced by name.
  std::optional<std::string> FormatNameArg(const char* name, const void* output = nullptr) const;

  void SetLocalTimeSource(LocalTimeSource source) { local_time_ = std::move(source); }
  std::tm LocalTime() const { return local_time_(); }

 private:
  const LibSession& session_;
  std::int32_t level_ = 1;
  LocalTimeSource local_time_;
};

// Receives the lines of the switch self-test.
class SelfTestLog : public LogFile {};

// The current local time, from the system clock.
std::tm SystemLocalTime();

// The classic 24-character stamp, "Mon Dec  4 13:36:12 2026": weekday, month, day of month
// right-aligned in two places, 24-hour time, year.
std::string FormatTimeStamp(const std::tm& time);

// Writes the trace line of one library operation to the driver log:
//   "Function call:  <stamp>  <operation>    <arg>, <arg>, ..."
// The arguments end at the first missing text. An operation without arguments still ends its
// line with the four blanks. Returns the log's write status (kErrLogNotOpen when closed, which
// callers ignore).
std::int32_t TraceCall(DriverLog& log, std::string_view operation,
                       std::span<const std::optional<std::string>> arguments);
std::int32_t TraceCall(DriverLog& log, std::string_view operation,
                       std::initializer_list<std::optional<std::string>> arguments = {});
