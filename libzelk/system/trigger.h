// The LXI Sync trigger stage of the system module: the trigger count, the trigger source (a
// source name as the instrument knows it), the trigger alarms (time events that trigger the
// instrument) and the trigger sources (LXI trigger lines and LAN events whose states trigger
// it). The instrument interprets the values; the driver passes them unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/system/alarm_item.h"
#include "libzelk/system/lib_arm_trigger.h"
#include "libzelk/system/named_items.h"
#include "libzelk/system/source_item.h"

class ImpSystemTriggerAlarm : public lxi::AlarmItem<LibSystemTriggerAlarm> {
 public:
  ImpSystemTriggerAlarm(LibSession& session, ImpSystemState& state, std::string name,
                        std::int32_t index);

  // Four writes: the time in seconds and fraction, the period, the repeat count. The alarm is
  // not disabled first: on an enabled alarm the instrument refuses the first write. A negative
  // repeat count is refused before anything is sent; every value is cached all the same. The
  // text of a warning is printed on the console.
  std::int32_t Configure(double seconds, double fractionalSeconds, double period,
                         std::int32_t repeatCount) override {
    return alarm_.ConfigureTime(seconds, fractionalSeconds, period, repeatCount);
  }
};

class ImpSystemTriggerSource
    : public lxi::SourceItem<LibSystemTriggerSource, lxi::TriggerSourceRecord, double> {
 public:
  ImpSystemTriggerSource(LibSession& session, ImpSystemState& state, std::string name,
                         std::int32_t index);

  // The delay, then the detection; the detection is not sent after a refused delay.
  std::int32_t Configure(double delay, std::int32_t detection) override {
    return ConfigureBoth(delay, detection);
  }
  std::int32_t get_Delay(double* val) override { return GetFirst(val); }
  std::int32_t put_Delay(double val) override { return PutFirst(val); }
};

namespace lxi {

// Names are compared exactly as given. DisableAll disables every alarm, in the records also when
// the instrument refuses.
struct TriggerAlarmTraits : AlarmCollectionRow {
  using Item = ImpSystemTriggerAlarm;
  static constexpr const request::List& kList = request::kTriggerAlarmList;
  static constexpr auto kListValue = &ImpSystemState::triggerAlarmList;
  static constexpr auto kRecords = &ImpSystemState::triggerAlarmRecords;
  static constexpr const char* kItemArgument = "alarm";
  static constexpr const char* kAddArgument = "AlarmName";
  static constexpr const char* kRemoveArgument = "alarm";
  static constexpr bool kUpperCase = false;
  static constexpr const request::Command& kDisableAll = request::kDisableTriggerAlarms;
};

// Names are compared exactly as given.
struct TriggerSourceTraits {
  using Item = ImpSystemTriggerSource;
  using Record = TriggerSourceRecord;
  static Record NewRecord(bool) { return {}; }
  static constexpr const request::List& kList = request::kTriggerSourceList;
  static constexpr auto kListValue = &ImpSystemState::triggerSourceList;
  static constexpr auto kRecords = &ImpSystemState::triggerSourceRecords;
  static constexpr const char* kItemArgument = "source";
  static constexpr const char* kAddArgument = "source";
  static constexpr const char* kRemoveArgument = "source";
  static constexpr bool kUpperCase = false;
};

}  // namespace lxi

// clang-format off
ZELK_SYSTEM_COLLECTION(ImpSystemTriggerAlarms, LibSystemTriggerAlarms, lxi::TriggerAlarmTraits,
                       ZELK_SYSTEM_ROWS_TRIGGER_ALARMS)
ZELK_SYSTEM_COLLECTION(ImpSystemTriggerSources, LibSystemTriggerSources,
                       lxi::TriggerSourceTraits, ZELK_SYSTEM_ROWS_TRIGGER_SOURCES)
// clang-format on

class ImpSystemTrigger : public LibSystemTrigger {
 public:
  ImpSystemTrigger(LibSession& session, ImpSystemState& state) : sys_(session, state) {}

  // The count and source as the instrument has them; the cached ones while simulating.
  ZELK_SYSTEM_ROWS_TRIGGER(ZELK_LIB, (ZELK_ROW_OVERRIDE, ImpSystemTrigger))

  // The two collections, which the system root owns and hands over after building this object.
  void SetCollections(ImpSystemTriggerSources* sources, ImpSystemTriggerAlarms* alarms) {
    sources_ = sources;
    alarms_ = alarms;
  }
  ImpSystemTriggerSources* Sources() const { return sources_; }
  ImpSystemTriggerAlarms* Alarms() const { return alarms_; }

 private:
  ImpSystemTriggerSources* sources_ = nullptr;
  ImpSystemTriggerAlarms* alarms_ = nullptr;
  lxi::SystemAccess sys_;
};
