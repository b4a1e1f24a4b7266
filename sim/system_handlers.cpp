// The system module's routing: route destinations, sources and alarms kept in tables by name, and
// the list text each list request answers. A plain property is one row of a stored-property
// table (its get and set codes, its field and what refuses a value); the rest is written out.
#include <cmath>
#include <string_view>
#include <vector>

#include "sim/system_module.h"

namespace sim {

namespace {

constexpr const char* kLineNames[] = {"LXI0", "LXI1", "LXI2", "LXI3", "LXI4", "LXI5",
                                      "LXI6", "LXI7", "LAN0", "LAN1", "LAN2", "LAN3",
                                      "LAN4", "LAN5", "LAN6", "LAN7", "BPL0", "BPL1",
                                      "BPL2", "BPL3", "BPL4", "BPL5"};

// ---- values on the wire ----

template <typename T>
T ReadValue(Reader& r);
template <>
std::string ReadValue(Reader& r) { return r.Text(); }
template <>
bool ReadValue(Reader& r) { return r.U8() != 0; }
template <>
std::int32_t ReadValue(Reader& r) { return r.I32(); }
template <>
double ReadValue(Reader& r) { return r.F64(); }

void WriteValue(Writer& w, const std::string& v) { w.Text(v); }
void WriteValue(Writer& w, bool v) { w.U8(v ? 0xFF : 0x00); }
void WriteValue(Writer& w, std::int32_t v) { w.I32(v); }
void WriteValue(Writer& w, double v) { w.F64(v); }

// ---- the tables ----

template <typename Item>
struct Table {
  std::map<std::string, Item, std::less<>> SystemModule::*items;
  std::int32_t unknown;  // the status for a name the table does not hold
};

constexpr Table<RouteDestination> kDestinations{&SystemModule::destinations,
                                                system_status::kUnknownDestination};
constexpr Table<RouteSource> kSources{&SystemModule::sources, system_status::kUnknownSource};
constexpr Table<RouteAlarm> kAlarms{&SystemModule::alarms, system_status::kUnknownAlarm};

// The item the request names (its first argument), or null with the table's refusal set.
template <typename Item>
Item* Named(Call& call, const Table<Item>& table) {
  const std::string name = call.args.Text();
  auto& items = (*call.node_state.system).*table.items;
  const auto it = items.find(name);
  if (it == items.end()) {
    call.status = table.unknown;
    return nullptr;
  }
  return &it->second;
}

// A property kept in an item: read by one code, written by another. `refuse` gives the status of
// a value the module does not take (0 to take it; a positive warning takes it as well).
template <typename Item, typename T>
struct Stored {
  std::uint32_t get;
  std::uint32_t set;
  T Item::*field;
  std::int32_t (*refuse)(const SystemModule&, const Item&, const T&) = nullptr;
};

template <typename Item, typename T>
void AddStored(HandlerTable& handlers, const Table<Item>& table, const Stored<Item, T>& p) {
  handlers.Add(Scope::kSystem, p.get, [table, p](Call& call) {
    if (const Item* item = Named(call, table)) WriteValue(call.out, item->*p.field);
  });
  handlers.Add(Scope::kSystem, p.set, [table, p](Call& call) {
    Item* item = Named(call, table);
    if (item == nullptr) return;
    T value = ReadValue<T>(call.args);
    if (p.refuse != nullptr) call.status = p.refuse(*call.node_state.system, *item, value);
    if (call.status >= 0) item->*p.field = std::move(value);
  });
}

// ---- refusals ----

// Every name of a source list must be a source; empty items (",LXI2", " ") are passed over.
std::int32_t UnknownSources(const SystemModule& module, const RouteDestination&,
                            const std::string& list) {
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string_view item(list.data() + start, end - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (!item.empty() && !module.sources.contains(item)) return system_status::kUnknownSource;
    start = end + 1;
  }
  return 0;
}

std::int32_t BadDriveMode(const SystemModule&, const RouteDestination&, const std::int32_t& mode) {
  return mode >= 0 && mode <= 2 ? 0 : system_status::kBadDriveMode;
}

bool UnderSoftwareControl(const RouteDestination& d) {
  return d.sources.empty() && d.inverted_sources.empty();
}

std::int32_t SourcesOverride(const SystemModule&, const RouteDestination& d, const bool&) {
  return UnderSoftwareControl(d) ? 0 : system_status::kSourcesOverrideSoftware;
}

// The alarm's time, period and count stay while it is enabled.
std::int32_t WhileEnabled(const RouteAlarm& alarm, std::int32_t status) {
  return alarm.enabled ? system_status::kAlarmEnabled : status;
}

std::int32_t BadSeconds(const SystemModule&, const RouteAlarm& a, const double& s) {
  return WhileEnabled(a, s >= 0 && std::floor(s) == s ? 0 : system_status::kBadSeconds);
}

std::int32_t BadFraction(const SystemModule&, const RouteAlarm& a, const double& f) {
  return WhileEnabled(a, f >= 0 && f < 1 ? 0 : system_status::kBadFraction);
}

std::int32_t BadPeriod(const SystemModule&, const RouteAlarm& a, const double& p) {
  return WhileEnabled(a, p >= 0 ? 0 : system_status::kBadPeriod);
}

std::int32_t CountWhileEnabled(const SystemModule&, const RouteAlarm& a, const std::int32_t&) {
  return WhileEnabled(a, 0);
}

}  // namespace

SystemModule::SystemModule() {
  std::string names;
  for (const char* name : kLineNames) {
    if (!names.empty()) names += ',';
    names += name;
    destinations[name] = RouteDestination{};
    sources[name] = RouteSource{};
  }
  alarms["ALARM0"] = RouteAlarm{};
  lists[system_code::kRouteDestinationList] = names;
  lists[system_code::kRouteSourceList] = names;
  lists[system_code::kRouteAlarmList] = "ALARM0";
}

void AddSystemHandlers(HandlerTable& table) {
  // Reply "%4 %a1": the list text of the request.
  for (std::uint32_t list :
       {system_code::kRouteSourceList, system_code::kRouteAlarmList, system_code::kRouteDestinationList}) {
    table.Add(Scope::kSystem, list,
              [](Call& call) { call.out.Text(call.node_state.system->lists[call.code]); });
  }

  using D = RouteDestination;
  AddStored(table, kDestinations, Stored<D, std::string>{system_code::kGetSources, system_code::kSetSources,
                                                         &D::sources, &UnknownSources});
  AddStored(table, kDestinations,
            Stored<D, std::string>{system_code::kGetInvertedSources, system_code::kSetInvertedSources,
                                   &D::inverted_sources, &UnknownSources});
  AddStored(table, kDestinations, Stored<D, std::string>{system_code::kGetDestinationPath,
                                                         system_code::kSetDestinationPath, &D::path});
  AddStored(table, kDestinations, Stored<D, std::int32_t>{system_code::kGetDriveMode, system_code::kSetDriveMode,
                                                          &D::drive_mode, &BadDriveMode});
  AddStored(table, kDestinations,
            Stored<D, bool>{system_code::kGetOrEnabled, system_code::kSetOrEnabled, &D::or_enabled});
  AddStored(table, kDestinations,
            Stored<D, bool>{system_code::kGetSoftwareState, system_code::kSetSoftwareState, &D::software_state,
                            &SourcesOverride});

  // Argument "%a1", reply "%4": a pulse on a line that no source list drives.
  table.Add(Scope::kSystem, system_code::kPulse, [](Call& call) {
    RouteDestination* d = Named(call, kDestinations);
    if (d == nullptr) return;
    if (!UnderSoftwareControl(*d)) {
      call.status = system_status::kNotUnderSoftwareControl;
      return;
    }
    ++d->pulses;
  });
  // Reply "%4": every line off.
  table.Add(Scope::kSystem, system_code::kDisableDestinations, [](Call& call) {
    for (auto& [name, d] : call.node_state.system->destinations) d.drive_mode = 1;
  });

  using S = RouteSource;
  AddStored(table, kSources,
            Stored<S, std::string>{system_code::kGetSourceEventId, system_code::kSetSourceEventId, &S::event_id});
  AddStored(table, kSources,
            Stored<S, std::string>{system_code::kGetSourceFilter, system_code::kSetSourceFilter, &S::filter});

  using A = RouteAlarm;
  AddStored(table, kAlarms,
            Stored<A, bool>{system_code::kGetAlarmEnabled, system_code::kSetAlarmEnabled, &A::enabled});
  AddStored(table, kAlarms, Stored<A, double>{system_code::kGetAlarmSeconds, system_code::kSetAlarmSeconds,
                                              &A::seconds, &BadSeconds});
  AddStored(table, kAlarms, Stored<A, double>{system_code::kGetAlarmFraction, system_code::kSetAlarmFraction,
                                              &A::fraction, &BadFraction});
  AddStored(table, kAlarms, Stored<A, double>{system_code::kGetAlarmPeriod, system_code::kSetAlarmPeriod,
                                              &A::period, &BadPeriod});
  AddStored(table, kAlarms, Stored<A, std::int32_t>{system_code::kGetAlarmRepeat, system_code::kSetAlarmRepeat,
                                                    &A::repeat_count, &CountWhileEnabled});
  // Reply "%4": every alarm disabled.
  table.Add(Scope::kSystem, system_code::kDisableAlarms, [](Call& call) {
    for (auto& [name, a] : call.node_state.system->alarms) a.enabled = false;
  });
}

}  // namespace sim
