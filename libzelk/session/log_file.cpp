/*
 * One std::ofstream holds all of the log's state: WriteLine and Flush fail until Open has
 * succeeded, and Close leaves the object ready for another Open.
 */
#include "libzelk/session/log_file.h"

#include "libzelk/status/status.h"

std::int32_t LogFile::Open(const std::string& path, std::string_view mode) {
  if (IsOpen()) return kErrLogAlreadyOpen;
  std::ios::openmode open_mode;
  if (mode == "w") {
    open_mode = std::ios::out | std::ios::trunc;
  } else if (mode == "a") {
    open_mode = std::ios::out | std::ios::app;
  } else {
    return kErrLogModeInvalid;
  }
  file_.clear();
  // Binary keeps each '\n' a single byte on Windows too, where text mode would put a carriage
  // return before it.
  file_.open(path, open_mode | std::ios::binary);
  if (!file_.is_open()) {
    file_.clear();
    return kErrCannotOpenFile;
  }
  return kSuccess;
}

std::int32_t LogFile::WriteLine(std::string_view line) {
  if (!IsOpen()) return kErrLogNotOpen;
  // A failed write (a full disk) must not silence the log for good.
  file_.clear();
  file_ << line << '\n';
  file_.flush();
  return kSuccess;
}

std::int32_t LogFile::Flush() {
  if (!IsOpen()) return kErrLogNotOpen;
  file_.clear();
  file_.flush();
  return kSuccess;
}

std::int32_t LogFile::Close() {
  if (!IsOpen()) return kSuccess;
  file_.flush();
  file_.close();
  // Drops the error bits of a failed flush or close, which is not reported.
  file_.clear();
  return kSuccess;
}
