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

class ImpSystemInstrumentSpecificRouteSource : public LibSystemInstrumentSpecificRouteSource {
 public:
  ImpSystemInstrumentSpecificRouteSource(LibSession& session, ImpSystemState& state,
                                         std::string name, std::int32_t index);

  // Texts are cached and sent exactly as given, blanks included.
  ZELK_SYSTEM_ROWS_ROUTE_SOURCE(ZELK_LIB,
                                (ZELK_ROW_OVERRIDE, ImpSystemInstrumentSpecificRouteSource))

  const std::string& Name() const { return name_; }
  std::int32_t Index() const { return index_; }

 private:
  lxi::RouteSourceRecord& Record() const;

  std::string name_;
  std::int32_t index_;
  lxi::SystemAccess sys_;
};

namespace lxi {

struct RouteSourceTraits {
  using Item = ImpSystemInstrumentSpecificRouteSource;
  using Record = RouteSourceRecord;
  static constexpr const request::List& kList = request::kRouteSourceList;
  static CachedValue<std::string>& ListValue(ImpSystemState& s) { return s.routeSourceList; }
  static std::vector<Record>& Records(ImpSystemState& s) { return s.routeSourceRecords; }
  static Record NewRecord(bool) { return {}; }
  static constexpr const char* kClass = "ImpSystemInstrumentSpecificRouteSources";
  static constexpr const char* kListGetter = "get_ListOfRouteSources";
  static constexpr const char* kRemoveAll = "RemoveAllCustomRouteSources";
  static constexpr const char* kItemArgument = "source";
  static constexpr const char* kAddArgument = "name";
  static constexpr bool kUpperCase = true;
};

}  // namespace lxi

class ImpSystemInstrumentSpecificRouteSources : public LibSystemInstrumentSpecificRouteSources {
 public:
  ImpSystemInstrumentSpecificRouteSources(LibSession& session, ImpSystemState& state)
      : items_(lxi::SystemAccess(session, state)) {}

  ItemInterface* get_Item(std::string name) override { return items_.get_Item(std::move(name)); }
  std::string get_Name(std::int32_t index) override { return items_.get_Name(index); }
  std::int32_t get_Count(std::int32_t* val) override { return items_.get_Count(val); }
  std::int32_t get_ListOfRouteSources(std::string* val) override { return items_.get_List(val); }
  std::int32_t Add(const std::string& name) override { return items_.Refuse("Add", &name); }
  std::int32_t Remove(const std::string& name) override { return items_.Refuse("Remove", &name); }
  std::int32_t RemoveAllCustomRouteSources() override {
    return items_.Refuse(lxi::RouteSourceTraits::kRemoveAll, nullptr);
  }

  std::int32_t RefreshList() { return items_.RefreshList(); }
  std::int32_t ClearItems() { return items_.ClearItems(); }

 private:
  lxi::NamedItems<lxi::RouteSourceTraits> items_;
};

