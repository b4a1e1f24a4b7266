// Route sources: the inputs of the chassis's trigger routing, as the instrument names them (by
// default LXI0-LXI7 and LAN0-LAN7). A LAN source has a filter, which picks the network devices
// whose LAN events it accepts, and an event id, which picks the events that pass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/system/lib_routing.h"
#include "libzelk/system/named_items.h"
#include "libzelk/system/system_requests.h"

class ImpSystemInstrumentSpecificRouteSource
    : public lxi::NamedItem<LibSystemInstrumentSpecificRouteSource, lxi::RouteSourceRecord,
                            &ImpSystemState::routeSourceRecords> {
 public:
  using NamedItem::NamedItem;

  // Texts are cached and sent exactly as given, blanks included.
  ZELK_SYSTEM_ROWS_ROUTE_SOURCE(ZELK_LIB,
                                (ZELK_ROW_OVERRIDE, ImpSystemInstrumentSpecificRouteSource))
};

namespace lxi {

// Names are looked up in upper case.
struct RouteSourceTraits {
  using Item = ImpSystemInstrumentSpecificRouteSource;
  using Record = RouteSourceRecord;
  static Record NewRecord(bool) { return {}; }
  static constexpr const request::List& kList = request::kRouteSourceList;
  static constexpr auto kListValue = &ImpSystemState::routeSourceList;
  static constexpr auto kRecords = &ImpSystemState::routeSourceRecords;
  static constexpr const char* kItemArgument = "source";
  static constexpr const char* kAddArgument = "name";
  static constexpr const char* kRemoveArgument = "name";
  static constexpr bool kUpperCase = true;
};

}  // namespace lxi

// clang-format off
ZELK_SYSTEM_COLLECTION(ImpSystemInstrumentSpecificRouteSources,
                       LibSystemInstrumentSpecificRouteSources, lxi::RouteSourceTraits,
                       ZELK_SYSTEM_ROWS_ROUTE_SOURCES)
// clang-format on
