// The LXI Sync arm stage of the system module: how many times it arms (ArmCount), its delay,
// the arm alarms that arm it at a given time, and the arm sources (LXI trigger lines and LAN
// events) whose states arm it, all of them together (AND, the default) or any one (OrEnabled).
// The instrument interprets the values; the driver passes them unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/system/alarm_item.h"
#include "libzelk/system/named_items.h"
#include "libzelk/system/source_item.h"
#include "libzelk/system/system_interfaces.h"

class ImpSystemArmAlarm;
class ImpSystemArmSource;

namespace lxi {

inline constexpr AlarmKind kArmAlarmKind{session::ClassName<ImpSystemArmAlarm>(),
                                         request::kArmAlarm, &ImpSystemState::armAlarmRecords};
inline constexpr SourceKind<ArmSourceRecord, bool> kArmSourceKind{
    session::ClassName<ImpSystemArmSource>(),
    "Enabled",
    "enabled",
    request::kArmSource,
    &ArmSourceRecord::Enabled,
    &ImpSystemState::armSourceRecords};

}  // namespace lxi

class ImpSystemArmAlarm : public lxi::AlarmItem<LibSystemArmAlarm, lxi::kArmAlarmKind> {
 public:
  using AlarmItem::AlarmItem;

  // Six writes: disabled, the time in seconds and fraction, the period, the repeat count, then
  // the enabled flag asked for. A negative repeat count is refused before anything is sent; the
  // first refusal stops the sending; every value is cached all the same.
  std::int32_t Configure(bool enabled, double seconds, double fractionalSeconds, double period,
                         std::int32_t repeatCount) override {
    return alarm_.ConfigureAndEnable(enabled, seconds, fractionalSeconds, period, repeatCount);
  }
};

class ImpSystemArmSource : public lxi::SourceItem<LibSystemArmSource, lxi::kArmSourceKind> {
 public:
  using SourceItem::SourceItem;

  // Enabled, then the detection; the detection is not sent after a refused Enabled.
  std::int32_t Configure(bool enabled, std::int32_t detection) override {
    return ConfigureBoth(enabled, detection);
  }
  std::int32_t get_Enabled(bool* val) override { return GetFirst(val); }
  std::int32_t put_Enabled(bool val) override { return PutFirst(val); }
};

namespace lxi {

// The collection rows, one concern to a line.
// clang-format off
// Names are compared exactly as given. DisableAll disables every alarm, in the records also when
// the instrument refuses.
inline constexpr SetRow<AlarmRecord> kArmAlarmSet{
    .list = request::kArmAlarmList, .list_value = &ImpSystemState::armAlarmList,
    .records = &ImpSystemState::armAlarmRecords,
    .item_argument = "alarm", .add_argument = "alarm", .remove_argument = "alarm",
    .disable_all = &request::kDisableArmAlarms, .disable = &DisableAlarm};

// Names are compared exactly as given. DisableAll takes every source out of the arm logic, in the
// records also when the instrument refuses.
inline constexpr SetRow<ArmSourceRecord> kArmSourceSet{
    .list = request::kArmSourceList, .list_value = &ImpSystemState::armSourceList,
    .records = &ImpSystemState::armSourceRecords,
    .item_argument = "source", .add_argument = "source", .remove_argument = "source",
    .disable_all = &request::kDisableArmSources,
    .disable = [](ArmSourceRecord& record) { record.Enabled.value = false; }};
// clang-format on

}  // namespace lxi

class ImpSystemArmAlarms
    : public lxi::Collection<LibSystemArmAlarms, ImpSystemArmAlarm, lxi::kArmAlarmSet> {
 public:
  using Collection::Collection;
#include "libzelk/system/imp_system_arm_alarms.inc"
};
// OrEnabled: the instrument's flag; the cached one while simulating.
class ImpSystemArmSources
    : public lxi::Collection<LibSystemArmSources, ImpSystemArmSource, lxi::kArmSourceSet> {
 public:
  using Collection::Collection;
#include "libzelk/system/imp_system_arm_sources.inc"
};

class ImpSystemArm : public lxi::Stage<LibSystemArm, ImpSystemArmSources, ImpSystemArmAlarms> {
 public:
  using Stage::Stage;

  // The arm count and delay as the instrument has them; the cached ones while simulating.
#include "libzelk/system/imp_system_arm.inc"
};
