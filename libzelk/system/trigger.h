// The LXI Sync trigger stage of the system module: the trigger count, the trigger source (a
// source name as the instrument knows it), the trigger alarms (time events that trigger the
// instrument) and the trigger sources (LXI trigger lines and LAN events whose states trigger
// it). The instrument interprets the values; the driver passes them unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/system/alarm_item.h"
#include "libzelk/system/named_items.h"
#include "libzelk/system/source_item.h"
#include "libzelk/system/system_interfaces.h"

class ImpSystemTriggerAlarm;
class ImpSystemTriggerSource;

namespace lxi {

inline constexpr AlarmKind kTriggerAlarmKind{session::ClassName<ImpSystemTriggerAlarm>(),
                                             request::kTriggerAlarm,
                                             &ImpSystemState::triggerAlarmRecords};
inline constexpr SourceKind<TriggerSourceRecord, double> kTriggerSourceKind{
    session::ClassName<ImpSystemTriggerSource>(),
    "Delay",
    "delay",
    request::kTriggerSource,
    &TriggerSourceRecord::Delay,
    &ImpSystemState::triggerSourceRecords};

}  // namespace lxi

class ImpSystemTriggerAlarm : public lxi::AlarmItem<LibSystemTriggerAlarm, lxi::kTriggerAlarmKind> {
 public:
  using AlarmItem::AlarmItem;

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
    : public lxi::SourceItem<LibSystemTriggerSource, lxi::kTriggerSourceKind> {
 public:
  using SourceItem::SourceItem;

  // The delay, then the detection; the detection is not sent after a refused delay.
  std::int32_t Configure(double delay, std::int32_t detection) override {
    return ConfigureBoth(delay, detection);
  }
  std::int32_t get_Delay(double* val) override { return GetFirst(val); }
  std::int32_t put_Delay(double val) override { return PutFirst(val); }
};

namespace lxi {

// The collection rows, one concern to a line.
// clang-format off
// Names are compared exactly as given. DisableAll disables every alarm, in the records also when
// the instrument refuses.
inline constexpr SetRow<AlarmRecord> kTriggerAlarmSet{
    .list = request::kTriggerAlarmList, .list_value = &ImpSystemState::triggerAlarmList,
    .records = &ImpSystemState::triggerAlarmRecords,
    .item_argument = "alarm", .add_argument = "AlarmName", .remove_argument = "alarm",
    .disable_all = &request::kDisableTriggerAlarms, .disable = &DisableAlarm};

// Names are compared exactly as given.
inline constexpr SetRow<TriggerSourceRecord> kTriggerSourceSet{
    .list = request::kTriggerSourceList, .list_value = &ImpSystemState::triggerSourceList,
    .records = &ImpSystemState::triggerSourceRecords,
    .item_argument = "source", .add_argument = "source", .remove_argument = "source"};
// clang-format on

}  // namespace lxi

class ImpSystemTriggerAlarms
    : public lxi::Collection<LibSystemTriggerAlarms, ImpSystemTriggerAlarm, lxi::kTriggerAlarmSet> {
 public:
  using Collection::Collection;
#include "libzelk/system/imp_system_trigger_alarms.inc"
};
class ImpSystemTriggerSources
    : public lxi::Collection<LibSystemTriggerSources, ImpSystemTriggerSource,
                             lxi::kTriggerSourceSet> {
 public:
  using Collection::Collection;
#include "libzelk/system/imp_system_trigger_sources.inc"
};

class ImpSystemTrigger
    : public lxi::Stage<LibSystemTrigger, ImpSystemTriggerSources, ImpSystemTriggerAlarms> {
 public:
  using Stage::Stage;

  // The count and source as the instrument has them; the cached ones while simulating.
#include "libzelk/system/imp_system_trigger.inc"
};
