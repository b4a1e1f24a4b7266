// The instrument's LXI event log (whether it records, how many entries it holds, the next entry,
// clearing it) and its IEEE 1588 time (the time itself, whether the instrument is the master
// clock and whether it is synchronised to it).
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/system/lib_system.h"
#include "libzelk/system/system_access.h"
#include "libzelk/system/system_requests.h"

class ImpSystemEventLog : public LibSystemEventLog {
 public:
  ImpSystemEventLog(LibSession& session, ImpSystemState& state) : sys_(session, state) {}

  // The oldest entry, taken off the log; "" when the log is empty.
  std::string GetNextEntry() override;
  std::int32_t Clear() override;
  // -1 while the session simulates.
  std::int32_t get_EntryCount(std::int32_t* val) override;
  std::int32_t get_Enabled(bool* val) override;
  std::int32_t put_Enabled(bool val) override;

 private:
  lxi::SystemAccess sys_;
};

class ImpSystemTime : public LibSystemTime {
 public:
  ImpSystemTime(LibSession& session, ImpSystemState& state) : sys_(session, state) {}

  // Both 0 while the session simulates; left as given when the reply carries no time.
  std::int32_t GetSystemTime(double* seconds, double* fraction) override;
  std::int32_t get_IsMaster(bool* val) override;
  std::int32_t get_IsSynchronized(bool* val) override;

 private:
  lxi::SystemAccess sys_;
};
