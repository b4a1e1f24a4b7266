// Route sources: the inputs of the chassis's trigger routing, as the instrument names them (by
// default LXI0-LXI7 and LAN0-LAN7). A LAN source has a filter, which picks the network devices
// whose LAN events it accepts, and an event id, which picks the events that pass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/system/named_items.h"
#include "libzelk/system/system_interfaces.h"
#include "libzelk/system/system_requests.h"

class ImpSystemInstrumentSpecificRouteSource
    : public lxi::NamedItem<LibSystemInstrumentSpecificRouteSource, lxi::RouteSourceRecord,
                            &ImpSystemState::routeSourceRecords> {
 public:
  using NamedItem::NamedItem;

  // Texts are cached and sent exactly as given, blanks included.
#include "libzelk/system/imp_system_instrument_specific_route_source.inc"
};

namespace lxi {

// The collection row, one concern to a line.
// clang-format off
// Names are looked up in upper case.
inline constexpr SetRow<RouteSourceRecord> kRouteSourceSet{
    .list = request::kRouteSourceList, .list_value = &ImpSystemState::routeSourceList,
    .records = &ImpSystemState::routeSourceRecords,
    .item_argument = "source", .add_argument = "name", .remove_argument = "name",
    .upper_case = true};
// clang-format on

}  // namespace lxi

class ImpSystemInstrumentSpecificRouteSources
    : public lxi::Collection<LibSystemInstrumentSpecificRouteSources,
                             ImpSystemInstrumentSpecificRouteSource, lxi::kRouteSourceSet> {
 public:
  using Collection::Collection;
#include "libzelk/system/imp_system_instrument_specific_route_sources.inc"
};
