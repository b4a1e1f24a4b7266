/*
 * Formats driver log text and hands finished lines to DriverLog's WriteLine. Debug output comes
 * through Print, which writes to stdout first and then, depending on the level, to the log. Call
 * traces come in two steps: the Format...Arg methods turn arguments into optional "name = value"
 * texts, and TraceCall joins them behind a time stamp and the operation's name. Both steps check
 * IsOpen first, so a closed log costs no formatting.
 */
#include "libzelk/session/driver_log.h"

#include <cstdarg>
#include <cstdio>

#include "libzelk/session/lib_session.h"
#include "libzelk/status/status.h"

namespace {

// Measures with a first vsnprintf pass, then prints into a string of exactly that length. The
// first pass uses up its va_list, hence the copy. A null format, a formatting error or an empty
// result gives an empty string.
std::string FormatV(const char* format, std::va_list args) {
  if (format == nullptr) return {};
  std::va_list probe;
  va_copy(probe, args);
  const int length = std::vsnprintf(nullptr, 0, format, probe);
  va_end(probe);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  // The size includes the terminator, which lands on the string's own closing null.
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  return text;
}

// "name = value".
std::string Argument(const char* name, std::string_view value) {
  std::string text(name);
  text += " = ";
  text += value;
  return text;
}

}  // namespace

DriverLog::DriverLog(const LibSession& session) : session_(session), local_time_(SystemLocalTime) {}

// The session's debug print setting gates both outputs; `level` limits only the log line, so a
// message above level_ still reaches stdout.
void DriverLog::Print(std::int32_t level, const char* format, ...) {
  if (!session_.GetDebugPrint()) return;
  std::va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);

  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  if (level <= level_) (void)WriteLine(text);  // a debug line that cannot be written is dropped
}

std::optional<std::string> DriverLog::FormatStringArg(const char* name,
                                                      std::string_view value) const {
  if (name == nullptr || !IsOpen()) return std::nullopt;
  return Argument(name, value);
}

std::optional<std::string> DriverLog::FormatIntArg(const char* name, std::int32_t value) const {
  if (name == nullptr || !IsOpen()) return std::nullopt;
  return Argument(name, std::to_string(value));
}

// "%f" keeps six decimals: 0.5 becomes "0.500000", and 1e-9 shows as "0.000000".
std::optional<std::string> DriverLog::FormatDoubleArg(const char* name, double value) const {
  if (name == nullptr || !IsOpen()) return std::nullopt;
  return Argument(name, Format("%f", value));
}

std::optional<std::string> DriverLog::FormatBoolArg(const char* name, std::uint8_t value) const {
  if (name == nullptr || !IsOpen()) return std::nullopt;
  // A value other than 0 and 1 is shown as its number, so 2 gives "name = 2".
  switch (value) {
    case 0:
      return Argument(name, "false");
    case 1:
      return Argument(name, "true");
    default:
      return Argument(name, std::to_string(value));
  }
}

// Gives the bare name; the pointer is neither read nor printed.
std::optional<std::string> DriverLog::FormatNameArg(const char* name, const void*) const {
  if (name == nullptr || !IsOpen()) return std::nullopt;
  return std::string(name);
}

std::tm SystemLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

std::string FormatTimeStamp(const std::tm& time) {
  static constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Our own name tables rather than the locale's, and no fault on fields out of range.
  const char* weekday = time.tm_wday >= 0 && time.tm_wday < 7 ? kWeekdays[time.tm_wday] : "???";
  const char* month = time.tm_mon >= 0 && time.tm_mon < 12 ? kMonths[time.tm_mon] : "???";
  // The day is padded to three columns, which also separates it from the month: "Fri Jan  5
  // 09:07:03 2024". The long long 1900 keeps the year sum from overflowing an int.
  return Format("%s %s%3d %.2d:%.2d:%.2d %lld", weekday, month, time.tm_mday, time.tm_hour,
                time.tm_min, time.tm_sec, 1900LL + time.tm_year);
}

std::int32_t TraceCall(DriverLog& log, std::string_view operation,
                       std::span<const std::optional<std::string>> arguments) {
  // The line would be thrown away: skip building it.
  if (!log.IsOpen()) return kErrLogNotOpen;

  std::string line = "Function call:  ";
  line += FormatTimeStamp(log.LocalTime());
  line += "  ";
  line += operation;
  line += "    ";
  bool first = true;
  for (const std::optional<std::string>& argument : arguments) {
    // The first empty argument ends the list: "a = 1", empty, "b = 2" logs only "a = 1".
    if (!argument) break;
    if (!first) line += ", ";
    line += *argument;
    first = false;
  }
  return log.WriteLine(line);
}

// Lets callers pass a braced list; the span views the list's array, which outlives this call.
std::int32_t TraceCall(DriverLog& log, std::string_view operation,
                       std::initializer_list<std::optional<std::string>> arguments) {
  return TraceCall(log, operation, std::span(arguments.begin(), arguments.size()));
}
