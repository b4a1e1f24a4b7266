// Route destinations: the output lines of the chassis's trigger routing, as the instrument names
// them (by default LXI0-LXI7 and LAN0-LAN7; where listed, the backplane lines BPL0-BPL5 that pace
// the scanner's scans). Each is driven by the route sources of its sources list and by the
// inverted signal of those in its inverted sources list, or by software (its software state, a
// pulse); its drive mode says whether it is driven, off or wired-OR.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/system/named_items.h"
#include "libzelk/system/system_interfaces.h"
#include "libzelk/system/system_requests.h"

class ImpSystemInstrumentSpecificRouteDestination
    : public lxi::NamedItem<LibSystemInstrumentSpecificRouteDestination,
                            lxi::RouteDestinationRecord, &ImpSystemState::routeDestinationRecords> {
 public:
  using NamedItem::NamedItem;

  // Pulse: refused for an empty name; refused by the instrument while a source list drives the
  // line.
  // Configure: seven writes: both source lists emptied, then the sources list, the inverted
  // sources list, the OR enable, the drive mode and the destination path. The first refusal stops
  // the sending; every value is cached all the same.
  // SourcesList, InvertedSourcesList: kept, sent and handed out without blanks, tabs or newlines.
  // OrEnabled: sent even for an empty name.
  // SoftwareState: 0 or 1 as the instrument holds it; any non-zero value set is sent as on and
  // cached as given.
#include "libzelk/system/imp_system_instrument_specific_route_destination.inc"
};

namespace lxi {

// The collection row, one concern to a line.
// clang-format off
// A simulating session reads a fresh line's sources list as one blank (handed out as "").
inline RouteDestinationRecord NewRouteDestinationRecord(bool simulating) {
  RouteDestinationRecord record;
  if (simulating) record.SourcesList.value = " ";
  return record;
}

// Names are looked up in upper case. DisableAll turns every line's drive mode off, in the records
// also when the instrument refuses.
inline constexpr SetRow<RouteDestinationRecord> kRouteDestinationSet{
    .list = request::kRouteDestinationList,
    .list_value = &ImpSystemState::routeDestinationList,
    .records = &ImpSystemState::routeDestinationRecords,
    .item_argument = "destination", .add_argument = "name", .remove_argument = "name",
    .upper_case = true,
    .disable_all = &request::kDisableDestinations,
    .disable = [](RouteDestinationRecord& record) { record.DriveMode.value = kDriveModeOff; },
    .new_record = &NewRouteDestinationRecord};
// clang-format on

}  // namespace lxi

class ImpSystemInstrumentSpecificRouteDestinations
    : public lxi::Collection<LibSystemInstrumentSpecificRouteDestinations,
                             ImpSystemInstrumentSpecificRouteDestination,
                             lxi::kRouteDestinationSet> {
 public:
  using Collection::Collection;
#include "libzelk/system/imp_system_instrument_specific_route_destinations.inc"
};
