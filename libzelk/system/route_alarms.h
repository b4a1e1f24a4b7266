// Route alarms: time alarms of the chassis's routing, as the instrument names them (by default
// one, ALARM0). An alarm fires when the instrument's time reaches whole seconds plus a fraction,
// again after every period for its repeat count, while it is enabled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/system/alarm_item.h"
#include "libzelk/system/named_items.h"
#include "libzelk/system/system_interfaces.h"
#include "libzelk/system/system_requests.h"

class ImpSystemInstrumentSpecificRouteAlarm;

namespace lxi {

inline constexpr AlarmKind kRouteAlarmKind{
    session::ClassName<ImpSystemInstrumentSpecificRouteAlarm>(), request::kRouteAlarm,
    &ImpSystemState::routeAlarmRecords};

}  // namespace lxi

class ImpSystemInstrumentSpecificRouteAlarm
    : public lxi::AlarmItem<LibSystemInstrumentSpecificRouteAlarm, lxi::kRouteAlarmKind> {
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

namespace lxi {

// The collection row, one concern to a line.
// clang-format off
// Names are looked up in upper case. DisableAll disables every alarm, in the records also when
// the instrument refuses.
inline constexpr SetRow<AlarmRecord> kRouteAlarmSet{
    .list = request::kRouteAlarmList, .list_value = &ImpSystemState::routeAlarmList,
    .records = &ImpSystemState::routeAlarmRecords,
    .item_argument = "alarm", .add_argument = "name", .remove_argument = "name",
    .upper_case = true,
    .disable_all = &request::kDisableAlarms, .disable = &DisableAlarm};
// clang-format on

}  // namespace lxi

class ImpSystemInstrumentSpecificRouteAlarms
    : public lxi::Collection<LibSystemInstrumentSpecificRouteAlarms,
                             ImpSystemInstrumentSpecificRouteAlarm, lxi::kRouteAlarmSet> {
 public:
  using Collection::Collection;
#include "libzelk/system/imp_system_instrument_specific_route_alarms.inc"
};
