/*
 * Reads and clears the instrument's log and reads its clock, with all traffic passing through the
 * access object. Plain properties are handed to GetValue and PutValue with their cached state; the
 * next entry, the entry count and the time are not cached and are fetched by hand. Those three
 * trace first, set a fallback result, fetch, and let Check judge the status last.
 */
#include "libzelk/system/event_log.h"

#include "libzelk/session/entry.h"

namespace request = lxi::request;
using lxi::Fill;

namespace {

// What a simulating session reads as the next entry.
constexpr const char* kSimulatedEntry = "This is a simulation of an event log entry";

}  // namespace

std::string ImpSystemEventLog::GetNextEntry() {
  sys_.Trace(ZELK_OPERATION);
  // The fallback is chosen before the request and is replaced only when the fetch succeeds and its
  // reply carries a text.
  std::string entry = sys_.Simulating() ? kSimulatedEntry : "";
  std::optional<std::string> text;
  const std::int32_t status = sys_.Fetch(request::kNextEventLogEntry, &text);
  if (status >= 0 && text) entry = std::move(*text);
  // A failure is thrown here; the entry is the result, so a warning is only logged.
  (void)sys_.Check(status);
  return entry;
}

std::int32_t ImpSystemEventLog::Clear() {
  return sys_.Operation(ZELK_OPERATION, request::kClearEventLog);
}

std::int32_t ImpSystemEventLog::get_EntryCount(std::int32_t* val) {
  const session::OperationName kOperation = ZELK_OPERATION;
  sys_.Trace(kOperation);
  std::int32_t status = sys_.GetterGuard(kOperation, val, nullptr);
  // Stored ahead of the fetch, so it stands when the fetch delivers no count.
  if (val != nullptr && sys_.Simulating()) *val = -1;
  if (status == 0) status = sys_.Fetch(request::kEventLogEntryCount, val);
  return sys_.Check(status);
}

std::int32_t ImpSystemEventLog::get_Enabled(bool* val) {
  return sys_.GetValue(ZELK_OPERATION, request::kEventLogEnabled.get, sys_.State().eventLogEnabled,
                       val, Fill::kPreset, nullptr);
}

std::int32_t ImpSystemEventLog::put_Enabled(bool val) {
  return sys_.PutValue(ZELK_OPERATION, "enabled", request::kEventLogEnabled,
                       sys_.State().eventLogEnabled, val, nullptr);
}

std::int32_t ImpSystemTime::GetSystemTime(double* seconds, double* fraction) {
  const session::OperationName kOperation = ZELK_OPERATION;
  sys_.Trace(kOperation);
  std::int32_t status = sys_.GetterGuard(kOperation, seconds, nullptr);
  // The pointers are guarded in turn: with both null, only seconds is reported. The request goes
  // out only when both guards gave 0.
  if (status == 0) status = sys_.GetterGuard(kOperation, fraction, nullptr);
  if (sys_.Simulating()) {
    if (seconds != nullptr) *seconds = 0;
    if (fraction != nullptr) *fraction = 0;
  }
  if (status == 0) status = sys_.Fetch(request::kSystemTime, seconds, fraction);
  return sys_.Check(status);
}

std::int32_t ImpSystemTime::get_IsMaster(bool* val) {
  return sys_.GetValue(ZELK_OPERATION, request::kIsMaster, sys_.State().isMaster, val,
                       Fill::kPreset, nullptr);
}

std::int32_t ImpSystemTime::get_IsSynchronized(bool* val) {
  return sys_.GetValue(ZELK_OPERATION, request::kIsSynchronized, sys_.State().isSynchronized, val,
                       Fill::kPreset, nullptr);
}
