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

#include "libzelk/system/lib_system.h"
#include "libzelk/system/named_items.h"
#include "libzelk/system/system_requests.h"

class ImpSystemEvent : public LibSystemEvent {
 public:
  ImpSystemEvent(LibSession& session, ImpSystemState& state, std::string name,
                 std::int32_t index);

  // Configure writes the source into the list of the slope (the other list emptied first; an
  // empty source is sent as one blank), then the destination path and the drive mode. The first
  // refusal stops the sending; every value is cached all the same.
  // Source: the one source that drives the event, whichever its slope; a put replaces it, keeping
  // the slope.
  // Slope: 0 rise, 1 fall; the cached slope while simulating. A put moves the source to the other
  // list when the slope changes; other values change nothing.
  ZELK_SYSTEM_ROWS_EVENT(ZELK_LIB, (ZELK_ROW_OVERRIDE, ImpSystemEvent))

  const std::string& Name() const { return name_; }
  std::int32_t Index() const { return index_; }

 private:
  lxi::EventRecord& Record() const;
  // Reads both source lists into `sources` and `inverted` while the status holds; each starts as
  // its cached list.
  void FetchLists(std::int32_t& status, std::string* sources, std::string* inverted) const;
  // Both lists hold at most one name: else kErrRoutedSource, while the status holds.
  void CheckLists(std::int32_t& status, const std::string& sources,
                  const std::string& inverted) const;
  // One write of a source list: cached, then put while the status holds.
  void WriteList(std::int32_t& status, bool inverted, const std::string& list);

  std::string name_;
  std::int32_t index_;
  lxi::SystemAccess sys_;
};

namespace lxi {

struct EventTraits {
  using Item = ImpSystemEvent;
  using Record = EventRecord;
  static constexpr const request::List& kList = request::kRouteDestinationList;
  static CachedValue<std::string>& ListValue(ImpSystemState& s) { return s.eventList; }
  static std::vector<Record>& Records(ImpSystemState& s) { return s.eventRecords; }
  static Record NewRecord(bool) { return {}; }
  static constexpr const char* kClass = "ImpSystemEvents";
  static constexpr const char* kListGetter = "get_ListOfEvents";
  static constexpr const char* kRemoveAll = "RemoveAllCustomEvents";
  static constexpr const char* kItemArgument = "event";
  static constexpr const char* kAddArgument = "event";
  static constexpr bool kUpperCase = false;
  static constexpr const request::Command& kDisableAll = request::kDisableDestinations;
  static void Disable(Record& record) { record.DriveMode.value = kDriveModeOff; }
};

}  // namespace lxi

class ImpSystemEvents : public LibSystemEvents {
 public:
  ImpSystemEvents(LibSession& session, ImpSystemState& state)
      : sys_(session, state), items_(sys_) {}

  std::int32_t RemoveAllCustomEvents() override {
    return items_.Refuse(lxi::EventTraits::kRemoveAll, nullptr);
  }
  std::int32_t Remove(const std::string& name) override { return items_.Refuse("Remove", &name); }
  std::int32_t Add(const std::string& name) override { return items_.Refuse("Add", &name); }
  // Every event's drive mode goes to off, in the cache also when the instrument refuses.
  std::int32_t DisableAll() override { return items_.DisableAll(); }
  // Names are compared exactly as given.
  ItemInterface* get_Item(std::string name) override { return items_.get_Item(std::move(name)); }
  std::string get_Name(std::int32_t index) override { return items_.get_Name(index); }
  std::int32_t get_Count(std::int32_t* val) override { return items_.get_Count(val); }
  // One byte on the wire; the cached mode while simulating.
  std::int32_t get_WiredOrBiasMode(std::int32_t* val) override;
  // The whole mode is cached, its low byte sent.
  std::int32_t put_WiredOrBiasMode(std::int32_t val) override;
  std::int32_t get_ListOfEvents(std::string* val) override { return items_.get_List(val); }

  std::int32_t RefreshList() { return items_.RefreshList(); }
  std::int32_t ClearItems() { return items_.ClearItems(); }

 private:
  lxi::SystemAccess sys_;
  lxi::NamedItems<lxi::EventTraits> items_;
};
