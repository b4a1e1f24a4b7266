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

struct TriggerAlarmTraits : AlarmCollectionRow {
  using Item = ImpSystemTriggerAlarm;
  static constexpr const request::List& kList = request::kTriggerAlarmList;
  static CachedValue<std::string>& ListValue(ImpSystemState& s) { return s.triggerAlarmList; }
  static std::vector<Record>& Records(ImpSystemState& s) { return s.triggerAlarmRecords; }
  static constexpr const char* kClass = "ImpSystemTriggerAlarms";
  static constexpr const char* kListGetter = "get_ListOfTriggerAlarms";
  static constexpr const char* kRemoveAll = "RemoveAllTriggerAlarms";
  static constexpr const char* kItemArgument = "alarm";
  static constexpr const char* kAddArgument = "AlarmName";
  static constexpr const char* kRemoveArgument = "alarm";
  static constexpr bool kUpperCase = false;
  static constexpr const request::Command& kDisableAll = request::kDisableTriggerAlarms;
};

struct TriggerSourceTraits {
  using Item = ImpSystemTriggerSource;
  using Record = TriggerSourceRecord;
  static constexpr const request::List& kList = request::kTriggerSourceList;
  static CachedValue<std::string>& ListValue(ImpSystemState& s) { return s.triggerSourceList; }
  static std::vector<Record>& Records(ImpSystemState& s) { return s.triggerSourceRecords; }
  static Record NewRecord(bool) { return {}; }
  static constexpr const char* kClass = "ImpSystemTriggerSources";
  static constexpr const char* kListGetter = "get_ListOfTriggerSources";
  static constexpr const char* kRemoveAll = "RemoveAllCustomTriggerSources";
  static constexpr const char* kItemArgument = "source";
  static constexpr const char* kAddArgument = "source";
  static constexpr bool kUpperCase = false;
};

}  // namespace lxi

class ImpSystemTriggerAlarms : public LibSystemTriggerAlarms {
 public:
  ImpSystemTriggerAlarms(LibSession& session, ImpSystemState& state)
      : items_(lxi::SystemAccess(session, state)) {}

  std::int32_t RemoveAllTriggerAlarms() override {
    return items_.Refuse(lxi::TriggerAlarmTraits::kRemoveAll, nullptr);
  }
  std::int32_t Remove(const std::string& name) override {
    return items_.Refuse("Remove", &name, lxi::TriggerAlarmTraits::kRemoveArgument);
  }
  // Every alarm goes to disabled, in the cache also when the instrument refuses.
  std::int32_t DisableAll() override { return items_.DisableAll(); }
  std::int32_t Add(const std::string& name) override { return items_.Refuse("Add", &name); }
  // Names are compared exactly as given.
  ItemInterface* get_Item(std::string name) override { return items_.get_Item(std::move(name)); }
  std::string get_Name(std::int32_t index) override { return items_.get_Name(index); }
  std::int32_t get_Count(std::int32_t* val) override { return items_.get_Count(val); }
  std::int32_t get_ListOfTriggerAlarms(std::string* val) override { return items_.get_List(val); }

  std::int32_t RefreshList() { return items_.RefreshList(); }
  std::int32_t ClearItems() { return items_.ClearItems(); }
  std::size_t size() const { return items_.size(); }

 private:
  lxi::NamedItems<lxi::TriggerAlarmTraits> items_;
};

class ImpSystemTriggerSources : public LibSystemTriggerSources {
 public:
  ImpSystemTriggerSources(LibSession& session, ImpSystemState& state)
      : items_(lxi::SystemAccess(session, state)) {}

  std::int32_t Add(const std::string& name) override { return items_.Refuse("Add", &name); }
  std::int32_t Remove(const std::string& name) override { return items_.Refuse("Remove", &name); }
  std::int32_t RemoveAllCustomTriggerSources() override {
    return items_.Refuse(lxi::TriggerSourceTraits::kRemoveAll, nullptr);
  }
  // Names are compared exactly as given.
  ItemInterface* get_Item(std::string name) override { return items_.get_Item(std::move(name)); }
  std::string get_Name(std::int32_t index) override { return items_.get_Name(index); }
  std::int32_t get_Count(std::int32_t* val) override { return items_.get_Count(val); }
  std::int32_t get_ListOfTriggerSources(std::string* val) override { return items_.get_List(val); }

  std::int32_t RefreshList() { return items_.RefreshList(); }
  std::int32_t ClearItems() { return items_.ClearItems(); }
  std::size_t size() const { return items_.size(); }

 private:
  lxi::NamedItems<lxi::TriggerSourceTraits> items_;
};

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
