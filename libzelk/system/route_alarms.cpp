/*
 * Builds each route alarm on the shared alarm item, handing it the descriptor that joins class
 * name, request and record list.
 */
#include "libzelk/system/route_alarms.h"

#include "libzelk/session/entry.h"

namespace {

const lxi::AlarmKind& RouteAlarmKind() {
  // Built on the first call, then shared by the alarms.
  static const lxi::AlarmKind kind(session::ClassName<ImpSystemInstrumentSpecificRouteAlarm>(),
                                   lxi::request::kRouteAlarm, &ImpSystemState::routeAlarmRecords);
  return kind;
}

}  // namespace

ImpSystemInstrumentSpecificRouteAlarm::ImpSystemInstrumentSpecificRouteAlarm(
    LibSession& session, ImpSystemState& state, std::string name, std::int32_t index)
    : AlarmItem(session, state, std::move(name), index, RouteAlarmKind()) {}
