// LXI events: the output lines of the system module (LXI0-LXI7, LAN0-LAN7 as the instrument
// lists them). On the instrument an event is a route destination, read and written with the same
// requests. An event has no slope of its own: its source and slope are a view of the
// destination's two source lists. A source in the sources list drives the event directly (slope
// rise, 0), one in the inverted sources list drives it inverted (slope fall, 1). A line whose
// lists say anything else was set through the routing interface and is refused with
// kErrRoutedSource.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/system/named_items.h"
#include "libzelk/system/system_interfaces.h"
#include "libzelk/system/system_requests.h"

class ImpSystemEvent
    : public lxi::NamedItem<LibSystemEvent, lxi::EventRecord, &ImpSystemState::eventRecords> {
 public:
  using NamedItem::NamedItem;

  // Configure writes the source into the list of the slope (the other list emptied first; an
  // empty source is sent as one blank), then the destination path and the drive mode. The first
  // refusal stops the sending; every value is cached all the same.
  // Source: the one source that drives the event, whichever its slope; a put replaces it, keeping
  // the slope.
  // Slope: 0 rise, 1 fall; the cached slope while simulating. A put moves the source to the other
  // list when the slope changes; other values change nothing.
#include "libzelk/system/imp_system_event.inc"

 private:
  // Reads both source lists into `sources` and `inverted` while the status holds; each starts as
  // its cached list.
  void FetchLists(std::int32_t& status, std::string* sources, std::string* inverted) const;
  // Both lists hold at most one name: else kErrRoutedSource, while the status holds.
  void CheckLists(std::int32_t& status, const std::string& sources,
                  const std::string& inverted) const;
  // One write of a source list: cached, then put while the status holds.
  void WriteList(std::int32_t& status, bool inverted, const std::string& list);
};

namespace lxi {

// The collection row, one concern to a line.
// clang-format off
// Names are compared exactly as given. DisableAll turns every event's drive mode off, in the
// records also when the instrument refuses.
inline constexpr SetRow<EventRecord> kEventSet{
    .list = request::kRouteDestinationList, .list_value = &ImpSystemState::eventList,
    .records = &ImpSystemState::eventRecords,
    .item_argument = "event", .add_argument = "event", .remove_argument = "event",
    .disable_all = &request::kDisableDestinations,
    .disable = [](EventRecord& record) { record.DriveMode.value = kDriveModeOff; }};
// clang-format on

}  // namespace lxi

// WiredOrBiasMode: one byte on the wire, the cached mode while simulating; a put caches the whole
// mode and sends its low byte.
class ImpSystemEvents : public lxi::Collection<LibSystemEvents, ImpSystemEvent, lxi::kEventSet> {
 public:
  using Collection::Collection;
#include "libzelk/system/imp_system_events.inc"
};
