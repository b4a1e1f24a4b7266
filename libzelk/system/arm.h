// The LXI Sync arm stage of the system module: how many times it arms (ArmCount), its delay,
// the arm alarms that arm it at a given time, and the arm sources (LXI trigger lines and LAN
// events) whose states arm it, all of them together (AND, the default) or any one (OrEnabled).
// The instrument interprets the values; the driver passes them unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/system/alarm_item.h"
#include "libzelk/system/lib_arm_trigger.h"
#include "libzelk/system/named_items.h"
#include "libzelk/system/source_item.h"

class ImpSystemArmAlarm : public lxi::AlarmItem<LibSystemArmAlarm> {
 public:
  ImpSystemArmAlarm(LibSession& session, ImpSystemState& state, std::string name,
                    std::int32_t index);

  // Six writes: disabled, the time in seconds and fraction, the period, the repeat count, then
  // the enabled flag asked for. A negative repeat count is refused before anything is sent; the
  // first refusal stops the sending; every value is cached all the same.
  std::int32_t Configure(bool enabled, double seconds, double fractionalSeconds, double period,
                         std::int32_t repeatCount) override {
    return alarm_.ConfigureAndEnable(enabled, seconds, fractionalSeconds, period, repeatCount);
  }
};

class ImpSystemArmSource : public lxi::SourceItem<LibSystemArmSource, lxi::ArmSourceRecord, bool> {
 public:
  ImpSystemArmSource(LibSession& session, ImpSystemState& state, std::string name,
                     std::int32_t index);

  // Enabled, then the detection; the detection is not sent after a refused Enabled.
  std::int32_t Configure(bool enabled, std::int32_t detection) override {
    return ConfigureBoth(enabled, detection);
  }
  std::int32_t get_Enabled(bool* val) override { return GetFirst(val); }
  std::int32_t put_Enabled(bool val) override { return PutFirst(val); }
};

namespace lxi {

// Names are compared exactly as given. DisableAll disables every alarm, in the records also when
// the instrument refuses.
struct ArmAlarmTraits : AlarmCollectionRow {
  using Item = ImpSystemArmAlarm;
  static constexpr const request::List& kList = request::kArmAlarmList;
  static constexpr auto kListValue = &ImpSystemState::armAlarmList;
  static constexpr auto kRecords = &ImpSystemState::armAlarmRecords;
  static constexpr const char* kItemArgument = "alarm";
  static constexpr const char* kAddArgument = "alarm";
  static constexpr const char* kRemoveArgument = "alarm";
  static constexpr bool kUpperCase = false;
  static constexpr const request::Command& kDisableAll = request::kDisableArmAlarms;
};

// Names are compared exactly as given. DisableAll takes every source out of the arm logic, in the
// records also when the instrument refuses.
struct ArmSourceTraits {
  using Item = ImpSystemArmSource;
  using Record = ArmSourceRecord;
  static Record NewRecord(bool) { return {}; }
  static constexpr const request::List& kList = request::kArmSourceList;
  static constexpr auto kListValue = &ImpSystemState::armSourceList;
  static constexpr auto kRecords = &ImpSystemState::armSourceRecords;
  static constexpr const char* kItemArgument = "source";
  static constexpr const char* kAddArgument = "source";
  static constexpr const char* kRemoveArgument = "source";
  static constexpr bool kUpperCase = false;
  static constexpr const request::Command& kDisableAll = request::kDisableArmSources;
  static void Disable(Record& record) { record.Enabled.value = false; }
};

}  // namespace lxi

// clang-format off
ZELK_SYSTEM_COLLECTION(ImpSystemArmAlarms, LibSystemArmAlarms, lxi::ArmAlarmTraits,
                       ZELK_SYSTEM_ROWS_ARM_ALARMS)
// OrEnabled: the instrument's flag; the cached one while simulating.
ZELK_SYSTEM_COLLECTION(ImpSystemArmSources, LibSystemArmSources, lxi::ArmSourceTraits,
                       ZELK_SYSTEM_ROWS_ARM_SOURCES)
// clang-format on

class ImpSystemArm : public LibSystemArm {
 public:
  ImpSystemArm(LibSession& session, ImpSystemState& state) : sys_(session, state) {}

  // The arm count and delay as the instrument has them; the cached ones while simulating.
  ZELK_SYSTEM_ROWS_ARM(ZELK_LIB, (ZELK_ROW_OVERRIDE, ImpSystemArm))

  // The two collections, which the system root owns and hands over after building this object.
  void SetCollections(ImpSystemArmSources* sources, ImpSystemArmAlarms* alarms) {
    sources_ = sources;
    alarms_ = alarms;
  }
  ImpSystemArmSources* Sources() const { return sources_; }
  ImpSystemArmAlarms* Alarms() const { return alarms_; }

 private:
  ImpSystemArmSources* sources_ = nullptr;
  ImpSystemArmAlarms* alarms_ = nullptr;
  lxi::SystemAccess sys_;
};
