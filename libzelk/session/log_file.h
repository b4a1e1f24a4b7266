// A text log that the library appends lines to: closed until opened, every line written and
// flushed at once so that a crash loses nothing and others can follow the file while it grows.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

class LogFile {
 public:
  LogFile() = default;
  ~LogFile() { (void)Close(); }  // a destructor has nobody to report to
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Mode "w" creates or truncates the file, "a" appends to it; no other mode is accepted. The
  // path is taken as given (case and blanks kept). Fails with kErrLogAlreadyOpen when a file is
  // open, kErrLogModeInvalid for another mode and kErrCannotOpenFile when the file cannot be
  // opened; the log then stays as it was.
  [[nodiscard]] std::int32_t Open(const std::string& path, std::string_view mode);

  // Writes the line and a newline and flushes. kErrLogNotOpen when closed. Stream errors while
  // writing are not reported: a log must never fail the operation that writes it.
  [[nodiscard]] std::int32_t WriteLine(std::string_view line);

  // kErrLogNotOpen when closed.
  [[nodiscard]] std::int32_t Flush();

  // Closing a closed log does nothing and succeeds.
  [[nodiscard]] std::int32_t Close();

  bool IsOpen() const { return file_.is_open(); }

 private:
  std::ofstream file_;
};
