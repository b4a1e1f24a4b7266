// The holder of the three route collections, in this order: sources, destinations, alarms. The
// system root builds it with the session and the state and fills it; the collections are its
// own.
#pragma once

#include <memory>

#include "libzelk/system/route_alarms.h"
#include "libzelk/system/route_destinations.h"
#include "libzelk/system/route_sources.h"

struct ImpSystemInstrumentSpecificRouting {
  ImpSystemInstrumentSpecificRouting(LibSession& session, ImpSystemState& state)
      : routeSources(std::make_unique<ImpSystemInstrumentSpecificRouteSources>(session, state)),
        routeDestinations(
            std::make_unique<ImpSystemInstrumentSpecificRouteDestinations>(session, state)),
        routeAlarms(std::make_unique<ImpSystemInstrumentSpecificRouteAlarms>(session, state)),
        session(session),
        state(state) {}

  std::unique_ptr<ImpSystemInstrumentSpecificRouteSources> routeSources;
  std::unique_ptr<ImpSystemInstrumentSpecificRouteDestinations> routeDestinations;
  std::unique_ptr<ImpSystemInstrumentSpecificRouteAlarms> routeAlarms;
  LibSession& session;
  ImpSystemState& state;
};

