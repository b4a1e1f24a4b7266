// Route destinations: the output lines of the chassis's trigger routing, as the instrument names
// them (by default LXI0-LXI7 and LAN0-LAN7; where listed, the backplane lines BPL0-BPL5 that pace
// the scanner's scans). Each is driven by the route sources of its sources list and by the
// inverted signal of those in its inverted sources list, or by software (its software state, a
// pulse); its drive mode says whether it is driven, off or wired-OR.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/system/lib_routing.h"
#include "libzelk/system/named_items.h"
#include "libzelk/system/system_requests.h"

class ImpSystemInstrumentSpecificRouteDestination
    : public LibSystemInstrumentSpecificRouteDestination {
 public:
  ImpSystemInstrumentSpecificRouteDestination(LibSession& session, ImpSystemState& state,
                                              std::string name, std::int32_t index);

  // Pulse: refused for an empty name; refused by the instrument while a source list drives the
  // line.
  // Configure: seven writes: both source lists emptied, then the sources list, the inverted
  // sources list, the OR enable, the drive mode and the destination path. The first refusal stops
  // the sending; every value is cached all the same.
  // SourcesList, InvertedSourcesList: kept, sent and handed out without blanks, tabs or newlines.
  // OrEnabled: sent even for an empty name.
  // SoftwareState: 0 or 1 as the instrument holds it; any non-zero value set is sent as on and
  // cached as given.
  ZELK_SYSTEM_ROWS_ROUTE_DESTINATION(ZELK_LIB, (ZELK_ROW_OVERRIDE,
                                                ImpSystemInstrumentSpecificRouteDestination))

  const std::string& Name() const { return name_; }
  std::int32_t Index() const { return index_; }

 private:
  lxi::RouteDestinationRecord& Record() const;

  std::string name_;
  std::int32_t index_;
  lxi::SystemAccess sys_;
};

namespace lxi {

struct RouteDestinationTraits {
  using Item = ImpSystemInstrumentSpecificRouteDestination;
  using Record = RouteDestinationRecord;
  static constexpr const request::List& kList = request::kRouteDestinationList;
  static CachedValue<std::string>& ListValue(ImpSystemState& s) { return s.routeDestinationList; }
  static std::vector<Record>& Records(ImpSystemState& s) { return s.routeDestinationRecords; }
  // A simulating session reads a fresh line's sources list as one blank (handed out as "").
  static Record NewRecord(bool simulating) {
    Record record;
    if (simulating) record.SourcesList.value = " ";
    return record;
  }
  static constexpr const char* kClass = "ImpSystemInstrumentSpecificRouteDestinations";
  static constexpr const char* kListGetter = "get_ListOfRouteDestinations";
  static constexpr const char* kRemoveAll = "RemoveAllCustomRouteDestinations";
  static constexpr const char* kItemArgument = "destination";
  static constexpr const char* kAddArgument = "name";
  static constexpr bool kUpperCase = true;
  static constexpr const request::Command& kDisableAll = request::kDisableDestinations;
  static void Disable(Record& record) { record.DriveMode.value = kDriveModeOff; }
};

}  // namespace lxi

class ImpSystemInstrumentSpecificRouteDestinations
    : public LibSystemInstrumentSpecificRouteDestinations {
 public:
  ImpSystemInstrumentSpecificRouteDestinations(LibSession& session, ImpSystemState& state)
      : items_(lxi::SystemAccess(session, state)) {}

  ItemInterface* get_Item(std::string name) override { return items_.get_Item(std::move(name)); }
  std::string get_Name(std::int32_t index) override { return items_.get_Name(index); }
  std::int32_t get_Count(std::int32_t* val) override { return items_.get_Count(val); }
  std::int32_t get_ListOfRouteDestinations(std::string* val) override {
    return items_.get_List(val);
  }
  std::int32_t Add(const std::string& name) override { return items_.Refuse("Add", &name); }
  std::int32_t Remove(const std::string& name) override { return items_.Refuse("Remove", &name); }
  std::int32_t RemoveAllCustomRouteDestinations() override {
    return items_.Refuse(lxi::RouteDestinationTraits::kRemoveAll, nullptr);
  }
  // Every line's drive mode goes to off, in the cache also when the instrument refuses.
  std::int32_t DisableAll() override { return items_.DisableAll(); }

  std::int32_t RefreshList() { return items_.RefreshList(); }
  std::int32_t ClearItems() { return items_.ClearItems(); }

 private:
  lxi::NamedItems<lxi::RouteDestinationTraits> items_;
};

