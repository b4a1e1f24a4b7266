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

// Names are looked up in upper case. DisableAll disables every alarm, in the records also when
// the instrument refuses.
struct RouteAlarmTraits : AlarmCollectionRow {
  using Item = ImpSystemInstrumentSpecificRouteAlarm;
  static constexpr const request::List& kList = request::kRouteAlarmList;
  static constexpr auto kListValue = &ImpSystemState::routeAlarmList;
  static constexpr auto kRecords = &ImpSystemState::routeAlarmRecords;
  static constexpr const char* kItemArgument = "alarm";
  static constexpr const char* kAddArgument = "name";
  static constexpr const char* kRemoveArgument = "name";
  static constexpr bool kUpperCase = true;
  static constexpr const request::Command& kDisableAll = request::kDisableAlarms;
};

}  // namespace lxi

// clang-format off
ZELK_SYSTEM_COLLECTION(ImpSystemInstrumentSpecificRouteAlarms,
                       LibSystemInstrumentSpecificRouteAlarms, lxi::RouteAlarmTraits,
                       ZELK_SYSTEM_ROWS_ROUTE_ALARMS)
// clang-format on
