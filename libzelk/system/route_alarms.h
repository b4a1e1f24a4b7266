// Route alarms: time alarms of the chassis's routing, as the instrument names them (by default
// one, ALARM0). An alarm fires when the instrument's time reaches whole seconds plus a fraction,
// again after every period for its repeat count, while it is enabled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/system/alarm_item.h"
#include "libzelk/system/lib_routing.h"
#include "libzelk/system/named_items.h"
#include "libzelk/system/system_requests.h"

class ImpSystemInstrumentSpecificRouteAlarm
    : public lxi::AlarmItem<LibSystemInstrumentSpecificRouteAlarm> {
 public:
  ImpSystemInstrumentSpecificRouteAlarm(LibSession& session, ImpSystemState& state,
                                        std::string name, std::int32_t index);

  // Six writes: disabled, the time in seconds and fraction, the period, the repeat count, then
  // the enabled flag asked for. A negative repeat count is refused before anything is sent; the
  // first refusal stops the sending; every value is cached all the same.
  std::int32_t Configure(bool enabled, double seconds, double fractionalSeconds, double period,
                         std::int32_t repeatCount) override {
    return alarm_.ConfigureAndEnable(enabled, seconds, fractionalSeconds, period, repeatCount);
  }
};

namespace lxi {

struct RouteAlarmTraits : AlarmCollectionRow {
  using Item = ImpSystemInstrumentSpecificRouteAlarm;
  static constexpr const request::List& kList = request::kRouteAlarmList;
  static CachedValue<std::string>& ListValue(ImpSystemState& s) { return s.routeAlarmList; }
  static std::vector<Record>& Records(ImpSystemState& s) { return s.routeAlarmRecords; }
  static constexpr const char* kClass = "ImpSystemInstrumentSpecificRouteAlarms";
  static constexpr const char* kListGetter = "get_ListOfRouteAlarms";
  static constexpr const char* kRemoveAll = "RemoveAllCustomRouteAlarms";
  static constexpr const char* kItemArgument = "alarm";
  static constexpr const char* kAddArgument = "name";
  static constexpr bool kUpperCase = true;
  static constexpr const request::Command& kDisableAll = request::kDisableAlarms;
};

}  // namespace lxi

class ImpSystemInstrumentSpecificRouteAlarms : public LibSystemInstrumentSpecificRouteAlarms {
 public:
  ImpSystemInstrumentSpecificRouteAlarms(LibSession& session, ImpSystemState& state)
      : items_(lxi::SystemAccess(session, state)) {}

  ItemInterface* get_Item(std::string name) override { return items_.get_Item(std::move(name)); }
  std::string get_Name(std::int32_t index) override { return items_.get_Name(index); }
  std::int32_t get_Count(std::int32_t* val) override { return items_.get_Count(val); }
  std::int32_t get_ListOfRouteAlarms(std::string* val) override { return items_.get_List(val); }
  std::int32_t Add(const std::string& name) override { return items_.Refuse("Add", &name); }
  std::int32_t Remove(const std::string& name) override { return items_.Refuse("Remove", &name); }
  std::int32_t RemoveAllCustomRouteAlarms() override {
    return items_.Refuse(lxi::RouteAlarmTraits::kRemoveAll, nullptr);
  }
  // Every alarm goes to disabled, in the cache also when the instrument refuses.
  std::int32_t DisableAll() override { return items_.DisableAll(); }

  std::int32_t RefreshList() { return items_.RefreshList(); }
  std::int32_t ClearItems() { return items_.ClearItems(); }

 private:
  lxi::NamedItems<lxi::RouteAlarmTraits> items_;
};

