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

struct ArmAlarmTraits : AlarmCollectionRow {
  using Item = ImpSystemArmAlarm;
  static constexpr const request::List& kList = request::kArmAlarmList;
  static CachedValue<std::string>& ListValue(ImpSystemState& s) { return s.armAlarmList; }
  static std::vector<Record>& Records(ImpSystemState& s) { return s.armAlarmRecords; }
  static constexpr const char* kClass = "ImpSystemArmAlarms";
  static constexpr const char* kListGetter = "get_ListOfArmAlarms";
  static constexpr const char* kRemoveAll = "RemoveAllCustomArmAlarms";
  static constexpr const char* kItemArgument = "alarm";
  static constexpr const char* kAddArgument = "alarm";
  static constexpr bool kUpperCase = false;
  static constexpr const request::Command& kDisableAll = request::kDisableArmAlarms;
};

struct ArmSourceTraits {
  using Item = ImpSystemArmSource;
  using Record = ArmSourceRecord;
  static constexpr const request::List& kList = request::kArmSourceList;
  static CachedValue<std::string>& ListValue(ImpSystemState& s) { return s.armSourceList; }
  static std::vector<Record>& Records(ImpSystemState& s) { return s.armSourceRecords; }
  static Record NewRecord(bool) { return {}; }
  static constexpr const char* kClass = "ImpSystemArmSources";
  static constexpr const char* kListGetter = "get_ListOfArmSources";
  static constexpr const char* kRemoveAll = "RemoveAllCustomArmSources";
  static constexpr const char* kItemArgument = "source";
  static constexpr const char* kAddArgument = "source";
  static constexpr bool kUpperCase = false;
  static constexpr const request::Command& kDisableAll = request::kDisableArmSources;
  static void Disable(Record& record) { record.Enabled.value = false; }
};

}  // namespace lxi

class ImpSystemArmAlarms : public LibSystemArmAlarms {
 public:
  ImpSystemArmAlarms(LibSession& session, ImpSystemState& state)
      : items_(lxi::SystemAccess(session, state)) {}

  std::int32_t RemoveAllCustomArmAlarms() override {
    return items_.Refuse(lxi::ArmAlarmTraits::kRemoveAll, nullptr);
  }
  std::int32_t Remove(const std::string& name) override { return items_.Refuse("Remove", &name); }
  std::int32_t Add(const std::string& name) override { return items_.Refuse("Add", &name); }
  // Every alarm goes to disabled, in the cache also when the instrument refuses.
  std::int32_t DisableAll() override { return items_.DisableAll(); }
  // Names are compared exactly as given.
  ItemInterface* get_Item(std::string name) override { return items_.get_Item(std::move(name)); }
  std::string get_Name(std::int32_t index) override { return items_.get_Name(index); }
  std::int32_t get_Count(std::int32_t* val) override { return items_.get_Count(val); }
  std::int32_t get_ListOfArmAlarms(std::string* val) override { return items_.get_List(val); }

  std::int32_t RefreshList() { return items_.RefreshList(); }
  std::int32_t ClearItems() { return items_.ClearItems(); }
  std::size_t size() const { return items_.size(); }

 private:
  lxi::NamedItems<lxi::ArmAlarmTraits> items_;
};

class ImpSystemArmSources : public LibSystemArmSources {
 public:
  ImpSystemArmSources(LibSession& session, ImpSystemState& state)
      : sys_(session, state), items_(sys_) {}

  std::int32_t Add(const std::string& name) override { return items_.Refuse("Add", &name); }
  // Every source leaves the arm logic, in the cache also when the instrument refuses.
  std::int32_t DisableAll() override { return items_.DisableAll(); }
  std::int32_t Remove(const std::string& name) override { return items_.Refuse("Remove", &name); }
  std::int32_t RemoveAllCustomArmSources() override {
    return items_.Refuse(lxi::ArmSourceTraits::kRemoveAll, nullptr);
  }
  // Names are compared exactly as given.
  ItemInterface* get_Item(std::string name) override { return items_.get_Item(std::move(name)); }
  std::string get_Name(std::int32_t index) override { return items_.get_Name(index); }
  std::int32_t get_Count(std::int32_t* val) override { return items_.get_Count(val); }
  std::int32_t get_OrEnabled(bool* val) override;
  std::int32_t put_OrEnabled(bool val) override;
  std::int32_t get_ListOfArmSources(std::string* val) override { return items_.get_List(val); }

  std::int32_t RefreshList() { return items_.RefreshList(); }
  std::int32_t ClearItems() { return items_.ClearItems(); }
  std::size_t size() const { return items_.size(); }

 private:
  lxi::SystemAccess sys_;
  lxi::NamedItems<lxi::ArmSourceTraits> items_;
};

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
