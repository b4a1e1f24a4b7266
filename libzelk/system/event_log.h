// The instrument's LXI event log (whether it records, how many entries it holds, the next entry,
// clearing it) and its IEEE 1588 time (the time itself, whether the instrument is the master
// clock and whether it is synchronised to it).
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/system/system_access.h"
#include "libzelk/system/system_interfaces.h"
#include "libzelk/system/system_requests.h"

class ImpSystemEventLog : public LibSystemEventLog {
 public:
  ImpSystemEventLog(LibSession& session, ImpSystemState& state) : sys_(session, state) {}

  // GetNextEntry: the oldest entry, taken off the log; "" when the log is empty.
  // EntryCount: -1 while the session simulates.
#include "libzelk/system/imp_system_event_log.inc"

 private:
  lxi::SystemAccess sys_;
};

class ImpSystemTime : public LibSystemTime {
 public:
  ImpSystemTime(LibSession& session, ImpSystemState& state) : sys_(session, state) {}

  // GetSystemTime: both 0 while the session simulates; left as given when the reply carries no
  // time.
#include "libzelk/system/imp_system_time.inc"

 private:
  lxi::SystemAccess sys_;
};
