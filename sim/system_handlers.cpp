// The system module: route destinations, sources and alarms kept in tables by name, the wired-OR
// bias, the event log, the 1588 time, the I/O ports, reset and a saved configuration. A plain
// property is one row of a stored-property table (its get and set codes, its field, what refuses
// a value and what the event log records of it); the rest is written out.
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "sim/system_module.h"

namespace sim {

namespace {

// The LXI trigger lines and LAN events: the arm and trigger sources.
constexpr const char* kLxiLanNames[] = {"LXI0", "LXI1", "LXI2", "LXI3", "LXI4", "LXI5",
                                        "LXI6", "LXI7", "LAN0", "LAN1", "LAN2", "LAN3",
                                        "LAN4", "LAN5", "LAN6", "LAN7"};
// The LXI and LAN names plus the backplane lines. SystemSettings makes a destination and a source
// for each name, and SystemModule joins the same names into its list texts, so a line added here
// reaches both.
constexpr const char* kLineNames[] = {"LXI0", "LXI1", "LXI2", "LXI3", "LXI4", "LXI5",
                                      "LXI6", "LXI7", "LAN0", "LAN1", "LAN2", "LAN3",
                                      "LAN4", "LAN5", "LAN6", "LAN7", "BPL0", "BPL1",
                                      "BPL2", "BPL3", "BPL4", "BPL5"};

// ---- values on the wire ----

template <typename T>
T ReadValue(Reader& r);
// The primary template has no body, so a stored field of a type without a specialization below
// does not build. Callers name T explicitly because nothing in the arguments gives it.
template <>
std::string ReadValue(Reader& r) { return r.Text(); }
// Any non-zero byte reads as true, though WriteValue sends true as 0xFF; a value put as 1
// therefore reads back as 0xFF.
template <>
bool ReadValue(Reader& r) { return r.U8() != 0; }
template <>
std::uint8_t ReadValue(Reader& r) { return r.U8(); }
template <>
std::int32_t ReadValue(Reader& r) { return r.I32(); }
template <>
double ReadValue(Reader& r) { return r.F64(); }

// The overload is picked by the field's type, which thus fixes the reply's format. Pass a
// std::string, never a bare char pointer: a pointer converts to bool before it converts to
// std::string.
void WriteValue(Writer& w, const std::string& v) { w.Text(v); }
void WriteValue(Writer& w, bool v) { w.U8(v ? 0xFF : 0x00); }
void WriteValue(Writer& w, std::uint8_t v) { w.U8(v); }
void WriteValue(Writer& w, std::int32_t v) { w.I32(v); }
void WriteValue(Writer& w, double v) { w.F64(v); }

// These texts go into the event log and into CanonicalText, so a change of format here also
// changes the configuration digests.
std::string ToText(const std::string& v) { return v; }
std::string ToText(bool v) { return v ? "on" : "off"; }
std::string ToText(std::int32_t v) { return std::to_string(v); }
// 17 significant digits tell any two different finite doubles apart, so a digest sees the smallest
// change; 0.1 becomes 0.10000000000000001. The longest such text has 24 characters and fits the
// buffer.
std::string ToText(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// For kSystem handlers only: the pointer is null on a node of another kind and is not tested here.
SystemModule& Module(Call& call) { return *call.node_state.system; }

// ---- the tables ----

template <typename Item>
struct Table {
  // A pointer to member names the map inside SystemSettings, not one module's map. One constant
  // therefore serves every system module and stays right when a reset or a load replaces the
  // settings.
  std::map<std::string, Item, std::less<>> SystemSettings::*items;
  std::int32_t unknown;  // the status for a name the table does not hold
};

// The constants below pair each map with its refusal. Route, arm and trigger alarms share an item
// type and a status but live in separate maps, so "ALARM0" names three different alarms.
constexpr Table<RouteDestination> kDestinations{&SystemSettings::destinations,
                                                system_status::kUnknownDestination};
constexpr Table<RouteSource> kSources{&SystemSettings::sources, system_status::kUnknownSource};
constexpr Table<RouteAlarm> kAlarms{&SystemSettings::alarms, system_status::kUnknownAlarm};
constexpr Table<RouteAlarm> kArmAlarms{&SystemSettings::arm_alarms,
                                      system_status::kUnknownAlarm};
constexpr Table<RouteAlarm> kTriggerAlarms{&SystemSettings::trigger_alarms,
                                          system_status::kUnknownAlarm};
constexpr Table<LxiSource> kArmSources{&SystemSettings::arm_sources,
                                       system_status::kUnknownSource};
constexpr Table<LxiSource> kTriggerSources{&SystemSettings::trigger_sources,
                                           system_status::kUnknownSource};

// The item the request names (its first argument, copied to `name`), or null with the table's
// refusal set.
template <typename Item>
Item* Named(Call& call, const Table<Item>& table, std::string* name) {
  *name = call.args.Text();
  // The name must be the first argument read, since the reader moves on and the value follows it.
  // The pointer returned points into the live settings map and is for use within this request.
  auto& items = Module(call).settings.*table.items;
  const auto it = items.find(*name);
  if (it == items.end()) {
    call.status = table.unknown;
    return nullptr;
  }
  return &it->second;
}

// A property kept in an item: read by one code, written by another. `refuse` gives the status of
// a value the module does not take (0 to take it; a positive warning takes it as well); `logged`
// names the change in the event log (null: not logged).
template <typename Item, typename T>
struct Stored {
  std::uint32_t get;
  std::uint32_t set;
  // The field's type decides both how the value travels and how it is logged.
  T Item::*field;
  // Called with the item as it stands before the change, so a rule can depend on the item's other
  // fields. Null takes every value.
  std::int32_t (*refuse)(const SystemSettings&, const Item&, const T&) = nullptr;
  const char* logged = nullptr;
};

template <typename Item, typename T>
void AddStored(HandlerTable& handlers, const Table<Item>& table, const Stored<Item, T>& p) {
  // The table and the row are captured by copy because the handler outlives this call and its
  // reference parameters.
  handlers.Add(Scope::kSystem, p.get, [table, p](Call& call) {
    std::string name;
    if (const Item* item = Named(call, table, &name)) WriteValue(call.out, item->*p.field);
  });
  handlers.Add(Scope::kSystem, p.set, [table, p](Call& call) {
    std::string name;
    Item* item = Named(call, table, &name);
    // Named has already set the refusal, and the value is left unread.
    if (item == nullptr) return;
    T value = ReadValue<T>(call.args);
    // A negative status leaves the item and the log untouched. A positive one stays in the reply
    // while the value is stored all the same.
    if (p.refuse != nullptr) call.status = p.refuse(Module(call).settings, *item, value);
    if (call.status < 0) return;
    // The entry has to be made before the value is moved into the item. A drive mode of 0 put on
    // LXI3 is logged as "drive mode LXI3 0".
    if (p.logged != nullptr) Module(call).Log(std::string(p.logged) + " " + name + " " + ToText(value));
    item->*p.field = std::move(value);
  });
}

// A value of the module itself: get "%4 <value>", set "<value>" -> "%4".
template <typename T>
void AddModuleValue(HandlerTable& handlers, std::uint32_t get, std::uint32_t set,
                    T SystemSettings::*field) {
  // T comes from the field, so changing the field's type in SystemSettings changes the format of
  // both requests. Such values have no refusal and leave no log entry.
  handlers.Add(Scope::kSystem, get,
               [field](Call& call) { WriteValue(call.out, Module(call).settings.*field); });
  handlers.Add(Scope::kSystem, set, [field](Call& call) {
    Module(call).settings.*field = ReadValue<T>(call.args);
  });
}

// ---- refusals ----

// Whether `pick` holds for a name of a source list ("LXI0,LXI2"); empty items (",LXI2", " ")
// are passed over.
template <typename Pick>
bool AnyListed(std::string_view list, Pick pick) {
  // Traced on "LXI0, LXI2": the first item is characters 0 to 3, start becomes 5, the second item
  // " LXI2" is trimmed to "LXI2", and start becomes 11, past the size of 10, which ends the loop.
  std::size_t start = 0;
  // Equality is allowed so that an empty list or one ending in a comma gives one last empty item.
  // substr accepts a start equal to the size but throws beyond it.
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view item = list.substr(start, end - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (!item.empty() && pick(item)) return true;
    start = end + 1;
  }
  return false;
}

// Every name of a source list must be a source.
// Every name of a source list must be a source or a time alarm.
std::int32_t UnknownSources(const SystemSettings& settings, const RouteDestination&,
                            const std::string& list) {
  // The test is turned round: AnyListed stops at the first name that is in neither map. An empty
  // list has no such name and is accepted, which is how a destination's sources are cleared. Of
  // the alarms, only the route alarms count here.
  const bool unknown = AnyListed(list, [&](std::string_view item) {
    return !settings.sources.contains(item) && !settings.alarms.contains(item);
  });
  return unknown ? system_status::kUnknownSource : 0;
}

std::int32_t BadDriveMode(const SystemSettings&, const RouteDestination&,
                          const std::int32_t& mode) {
  // Mode 0 is the one the rest of the code treats as driven (the driven state of a port,
  // FireRouteSource); "disable all" sets mode 1.
  return mode >= 0 && mode <= 2 ? 0 : system_status::kBadDriveMode;
}

bool UnderSoftwareControl(const RouteDestination& d) {
  // Both lists have to be empty: a single source in either one takes the line away from software.
  return d.sources.empty() && d.inverted_sources.empty();
}

std::int32_t SourcesOverride(const SystemSettings&, const RouteDestination& d, const bool&) {
  // The value itself does not matter: with a source list in place, switching the state off is
  // refused just like switching it on.
  return UnderSoftwareControl(d) ? 0 : system_status::kSourcesOverrideSoftware;
}

// The alarm's time, period and count stay while it is enabled.
std::int32_t WhileEnabled(const RouteAlarm& alarm, std::int32_t status) {
  // The enabled state wins over the value's own fault: a fraction of 1.5 put on an enabled alarm
  // gives kAlarmEnabled, and kBadFraction only once the alarm is disabled.
  return alarm.enabled ? system_status::kAlarmEnabled : status;
}

std::int32_t BadSeconds(const SystemSettings&, const RouteAlarm& a, const double& s) {
  // Whole seconds only, since the fraction is a property of its own: 12 is taken, 12.5 and -1 are
  // refused. NaN fails the first comparison and is refused too.
  return WhileEnabled(a, s >= 0 && std::floor(s) == s ? 0 : system_status::kBadSeconds);
}

std::int32_t BadFraction(const SystemSettings&, const RouteAlarm& a, const double& f) {
  // The range is half open: 0 is taken and 1 is refused, because a full second belongs in the
  // seconds.
  return WhileEnabled(a, f >= 0 && f < 1 ? 0 : system_status::kBadFraction);
}

std::int32_t BadPeriod(const SystemSettings&, const RouteAlarm& a, const double& p) {
  return WhileEnabled(a, p >= 0 ? 0 : system_status::kBadPeriod);
}

std::int32_t CountWhileEnabled(const SystemSettings&, const RouteAlarm& a, const std::int32_t&) {
  // Any count is taken, negative ones included, as long as the alarm is disabled.
  return WhileEnabled(a, 0);
}

// The requests of one kind of alarm (route, arm, trigger): get and set of each value.
struct AlarmCodes {
  // Filled by position from brace lists, and all members have the same type, so two codes in the
  // wrong order still compile and swap their requests. Keep get before set in each pair.
  std::uint32_t get_enabled, set_enabled, get_seconds, set_seconds, get_fraction, set_fraction,
      get_period, set_period, get_repeat, set_repeat;
};

// Every kind of alarm keeps its values under the same rules.
void AddAlarms(HandlerTable& handlers, const Table<RouteAlarm>& table, const AlarmCodes& c) {
  using A = RouteAlarm;
  // The one alarm value without a refusal. It must stay changeable while the alarm is enabled,
  // because disabling the alarm is what unlocks the other four.
  AddStored(handlers, table, Stored<A, bool>{c.get_enabled, c.set_enabled, &A::enabled});
  AddStored(handlers, table,
            Stored<A, double>{c.get_seconds, c.set_seconds, &A::seconds, &BadSeconds});
  AddStored(handlers, table,
            Stored<A, double>{c.get_fraction, c.set_fraction, &A::fraction, &BadFraction});
  AddStored(handlers, table,
            Stored<A, double>{c.get_period, c.set_period, &A::period, &BadPeriod});
  AddStored(handlers, table, Stored<A, std::int32_t>{c.get_repeat, c.set_repeat,
                                                     &A::repeat_count, &CountWhileEnabled});
}

// Reply "%4": every alarm of the table disabled.
void AddDisableAlarms(HandlerTable& handlers, std::uint32_t code, const Table<RouteAlarm>& table) {
  // Takes no arguments. Times, periods and counts are kept, and become writable again because the
  // alarms are now disabled.
  handlers.Add(Scope::kSystem, code, [table](Call& call) {
    for (auto& [name, a] : Module(call).settings.*table.items) a.enabled = false;
  });
}

// Detection: rising 0 and falling 1; arm sources also high 2 and low 3.
std::int32_t BadArmDetection(const SystemSettings&, const LxiSource&, const std::int32_t& d) {
  // The wider range is for arm sources; trigger sources use BadTriggerDetection, which refuses 2
  // and 3.
  return d >= 0 && d <= 3 ? 0 : system_status::kBadDetection;
}

std::int32_t BadTriggerDetection(const SystemSettings&, const LxiSource&, const std::int32_t& d) {
  return d == 0 || d == 1 ? 0 : system_status::kBadDetection;
}

std::int32_t BadDelay(const SystemSettings&, const LxiSource&, const double& delay) {
  // Zero is accepted; a negative delay or NaN is refused.
  return delay >= 0 ? 0 : system_status::kBadDelay;
}

// The requests of one kind of source (arm, trigger) common to both: detection, event id, filter.
struct SourceCodes {
  // Filled by position like AlarmCodes, with the same care needed about the order.
  std::uint32_t get_detection, set_detection, get_event_id, set_event_id, get_filter, set_filter;
};

// The detection rule is a parameter because it is the one thing that differs between arm and
// trigger sources here. Event id and filter take any text.
void AddSources(HandlerTable& handlers, const Table<LxiSource>& table, const SourceCodes& c,
                std::int32_t (*bad_detection)(const SystemSettings&, const LxiSource&,
                                              const std::int32_t&)) {
  using S = LxiSource;
  AddStored(handlers, table, Stored<S, std::int32_t>{c.get_detection, c.set_detection,
                                                     &S::detection, bad_detection});
  AddStored(handlers, table,
            Stored<S, std::string>{c.get_event_id, c.set_event_id, &S::event_id});
  AddStored(handlers, table, Stored<S, std::string>{c.get_filter, c.set_filter, &S::filter});
}

// ---- digests ----

// 16 hex digits of the 64-bit FNV-1a hash of the text.
std::string Digest(const std::string& text) {
  // FNV-1a starts from this fixed basis, so an empty text gives the basis itself as its digest.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  // The unsigned type matters: where char is signed, a byte such as 0xE9 would widen to a negative
  // number and change the upper bits of the hash.
  for (unsigned char c : text) {
    // The XOR comes before the multiplication; the other order is FNV-1, with different digests.
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  // Sixteen digits and the terminating NUL. The format pads with zeros, so the length does not
  // depend on the hash.
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016" PRIx64, hash);
  return digits;
}

// The host's real-time clock as whole seconds and the fraction of a second.
void Now(double* seconds, double* fraction) {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // The cast drops the part below a second, and the subtraction below recovers it: 12.25 s after
  // the epoch gives 12 and 0.25.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since - whole);
  *seconds = static_cast<double>(whole.count());
  *fraction = static_cast<double>(nanoseconds.count()) / 1e9;
}

// ---- the module: its lists, reset and the wired-OR bias ----

void AddListAndResetHandlers(HandlerTable& table) {
  using namespace system_code;

  // Reply "%4 %a1": the list text of the request.
  for (std::uint32_t list :
       {kRouteSourceList, kRouteAlarmList, kRouteDestinationList, kIOPortList, kArmAlarmList,
        kArmSourceList, kTriggerAlarmList, kTriggerSourceList}) {
    // One handler body serves all eight codes, because `lists` is keyed by the request code
    // itself. A code added to the loop also needs its text set in SystemModule's constructor.
    table.Add(Scope::kSystem, list,
              [](Call& call) { call.out.Text(Module(call).lists[call.code]); });
  }

  // Reply "%4": tables and scalars to power-on; the lists, the log and the saved
  // configuration stay.
  table.Add(Scope::kSystem, kReset, [](Call& call) { Module(call).settings = SystemSettings{}; });

  AddModuleValue(table, kGetWiredOrBias, kSetWiredOrBias, &SystemSettings::wired_or_bias);
}

// ---- route destinations ----

void AddRouteDestinationHandlers(HandlerTable& table) {
  using namespace system_code;

  using D = RouteDestination;
  // Normal and inverted sources are checked against the same names and by the same rule; either
  // one, when not empty, blocks the software state and the pulse.
  AddStored(table, kDestinations,
            Stored<D, std::string>{kGetSources, kSetSources, &D::sources, &UnknownSources});
  AddStored(table, kDestinations,
            Stored<D, std::string>{kGetInvertedSources, kSetInvertedSources, &D::inverted_sources,
                                   &UnknownSources});
  AddStored(table, kDestinations,
            Stored<D, std::string>{kGetDestinationPath, kSetDestinationPath, &D::path});
  AddStored(table, kDestinations,
            Stored<D, std::int32_t>{kGetDriveMode, kSetDriveMode, &D::drive_mode, &BadDriveMode,
                                    "drive mode"});
  AddStored(table, kDestinations, Stored<D, bool>{kGetOrEnabled, kSetOrEnabled, &D::or_enabled});
  AddStored(table, kDestinations,
            Stored<D, bool>{kGetSoftwareState, kSetSoftwareState, &D::software_state,
                            &SourcesOverride, "software state"});

  // Argument "%a1", reply "%4": a pulse on a line that no source list drives.
  table.Add(Scope::kSystem, kPulse, [](Call& call) {
    std::string name;
    RouteDestination* d = Named(call, kDestinations, &name);
    // From here on the name is known to exist, so the second refusal is about the line's sources
    // alone.
    if (d == nullptr) return;
    if (!UnderSoftwareControl(*d)) {
      call.status = system_status::kNotUnderSoftwareControl;
      return;
    }
    // The count is part of the settings, so a reset clears it and a saved configuration carries
    // it, but CanonicalText omits it: a pulse does not alter the digest.
    ++d->pulses;
    Module(call).Log("pulse " + name);
  });
  // Reply "%4": every line off.
  table.Add(Scope::kSystem, kDisableDestinations, [](Call& call) {
    // Only the drive mode changes. Source lists and software states stay, so putting mode 0 again
    // brings a line back as it was.
    for (auto& [name, d] : Module(call).settings.destinations) d.drive_mode = 1;
    Module(call).Log("disable all");
  });
}

// ---- route sources and alarms ----

void AddRouteSourceAndAlarmHandlers(HandlerTable& table) {
  using namespace system_code;

  using S = RouteSource;
  AddStored(table, kSources,
            Stored<S, std::string>{kGetSourceEventId, kSetSourceEventId, &S::event_id});
  AddStored(table, kSources,
            Stored<S, std::string>{kGetSourceFilter, kSetSourceFilter, &S::filter});

  AddAlarms(
      table, kAlarms,
      {kGetAlarmEnabled, kSetAlarmEnabled, kGetAlarmSeconds, kSetAlarmSeconds, kGetAlarmFraction,
       kSetAlarmFraction, kGetAlarmPeriod, kSetAlarmPeriod, kGetAlarmRepeat, kSetAlarmRepeat});
  AddDisableAlarms(table, kDisableAlarms, kAlarms);
}

// ---- LXI domain, arm and trigger ----

void AddArmAndTriggerHandlers(HandlerTable& table) {
  using namespace system_code;

  AddModuleValue(table, kGetLxiDomain, kSetLxiDomain, &SystemSettings::lxi_domain);
  AddModuleValue(table, kGetArmCount, kSetArmCount, &SystemSettings::arm_count);
  AddModuleValue(table, kGetArmSourcesOr, kSetArmSourcesOr, &SystemSettings::arm_sources_or);
  table.Add(Scope::kSystem, kGetArmDelay,
            [](Call& call) { WriteValue(call.out, Module(call).settings.arm_delay); });
  table.Add(Scope::kSystem, kSetArmDelay, [](Call& call) {
    const double delay = call.args.F64();
    // Written out because AddModuleValue has no refusal. The old delay stays when the new one is
    // negative.
    if (delay < 0) {
      call.status = system_status::kBadDelay;
      return;
    }
    Module(call).settings.arm_delay = delay;
  });
  // The trigger count is the scan list's length: it reads as 1 and cannot be set.
  table.Add(Scope::kSystem, kGetTriggerCount, [](Call& call) { call.out.I32(1); });
  // The argument is read and dropped, and even a count of 1 is refused.
  table.Add(Scope::kSystem, kSetTriggerCount, [](Call& call) {
    (void)call.args.I32();
    call.status = system_status::kTriggerCountFixed;
  });
  table.Add(Scope::kSystem, kGetTriggerSource,
            [](Call& call) { call.out.Text(Module(call).settings.trigger_source); });
  // "" or the name of a trigger source.
  table.Add(Scope::kSystem, kSetTriggerSource, [](Call& call) {
    std::string source = call.args.Text();
    SystemSettings& settings = Module(call).settings;
    // The name must match a trigger source exactly. "LAN3" is taken, while "BPL0" is refused: it
    // is a route source but not a trigger source.
    if (!source.empty() && !settings.trigger_sources.contains(source)) {
      call.status = system_status::kUnknownSource;
      return;
    }
    settings.trigger_source = std::move(source);
  });

  AddAlarms(table, kArmAlarms,
            {kGetArmAlarmEnabled, kSetArmAlarmEnabled, kGetArmAlarmSeconds, kSetArmAlarmSeconds,
             kGetArmAlarmFraction, kSetArmAlarmFraction, kGetArmAlarmPeriod, kSetArmAlarmPeriod,
             kGetArmAlarmRepeat, kSetArmAlarmRepeat});
  AddAlarms(table, kTriggerAlarms,
            {kGetTriggerAlarmEnabled, kSetTriggerAlarmEnabled, kGetTriggerAlarmSeconds,
             kSetTriggerAlarmSeconds, kGetTriggerAlarmFraction, kSetTriggerAlarmFraction,
             kGetTriggerAlarmPeriod, kSetTriggerAlarmPeriod, kGetTriggerAlarmRepeat,
             kSetTriggerAlarmRepeat});
  AddDisableAlarms(table, kDisableArmAlarms, kArmAlarms);
  AddDisableAlarms(table, kDisableTriggerAlarms, kTriggerAlarms);

  using L = LxiSource;
  AddSources(table, kArmSources,
             {kGetArmSourceDetection, kSetArmSourceDetection, kGetArmSourceEventId,
              kSetArmSourceEventId, kGetArmSourceFilter, kSetArmSourceFilter},
             &BadArmDetection);
  // Only arm sources get requests for the enabled flag, and only trigger sources get them for the
  // delay below, although both kinds share the LxiSource type.
  AddStored(table, kArmSources,
            Stored<L, bool>{kGetArmSourceEnabled, kSetArmSourceEnabled, &L::enabled});
  AddSources(table, kTriggerSources,
             {kGetTriggerSourceDetection, kSetTriggerSourceDetection, kGetTriggerSourceEventId,
              kSetTriggerSourceEventId, kGetTriggerSourceFilter, kSetTriggerSourceFilter},
             &BadTriggerDetection);
  AddStored(
      table, kTriggerSources,
      Stored<L, double>{kGetTriggerSourceDelay, kSetTriggerSourceDelay, &L::delay, &BadDelay});
  // Reply "%4": every arm source out of the arm logic.
  table.Add(Scope::kSystem, kDisableArmSources, [](Call& call) {
    // The flags alone are cleared; detection, event id and filter are kept for when a source is
    // enabled again.
    for (auto& [name, source] : Module(call).settings.arm_sources) source.enabled = false;
  });
}

// ---- event log and time ----

void AddEventLogAndTimeHandlers(HandlerTable& table) {
  using namespace system_code;

  AddModuleValue(table, kGetEventLogEnabled, kSetEventLogEnabled,
                 &SystemSettings::event_log_enabled);
  table.Add(Scope::kSystem, kEventLogEntryCount, [](Call& call) {
    call.out.I32(static_cast<std::int32_t>(Module(call).event_log.size()));
  });
  table.Add(Scope::kSystem, kClearEventLog, [](Call& call) { Module(call).event_log.clear(); });
  // "%4" and "%4" -> "%4": stop (1000) or overwrite the oldest (1001) when full.
  table.Add(Scope::kSystem, kGetEventLogOverflow,
            [](Call& call) { call.out.I32(Module(call).settings.event_log_overflow); });
  table.Add(Scope::kSystem, kSetEventLogOverflow, [](Call& call) {
    const std::int32_t mode = call.args.I32();
    // Just the two named modes are valid; Log relies on this when it treats everything but
    // kOverflowOverride as stop.
    if (mode != SystemSettings::kOverflowStop && mode != SystemSettings::kOverflowOverride) {
      call.status = system_status::kBadOverflowMode;
      return;
    }
    Module(call).settings.event_log_overflow = mode;
  });
  // Reply "%4 %a1": the oldest entry, taken off; "" when the log is empty.
  table.Add(Scope::kSystem, kNextEventLogEntry, [](Call& call) {
    std::deque<std::string>& log = Module(call).event_log;
    // The text must be written before the entry is popped. An empty log is no error: the status
    // stays OK and the empty text marks the end for a client that drains the log.
    call.out.Text(log.empty() ? "" : log.front());
    if (!log.empty()) log.pop_front();
  });
  // This flag and the next belong to the module and not to its settings, so neither a reset nor a
  // loaded configuration changes them.
  table.Add(Scope::kSystem, kIsMaster,
            [](Call& call) { WriteValue(call.out, Module(call).is_master); });
  table.Add(Scope::kSystem, kIsSynchronized,
            [](Call& call) { WriteValue(call.out, Module(call).is_synchronized); });
  // Reply "%4 %8 %8": whole seconds and the fraction of a second.
  table.Add(Scope::kSystem, kSystemTime, [](Call& call) {
    double seconds = 0, fraction = 0;
    Now(&seconds, &fraction);
    call.out.F64(seconds).F64(fraction);
  });
}

// ---- I/O ports ----

void AddIOPortHandlers(HandlerTable& table) {
  using namespace system_code;

  table.Add(Scope::kSystem, kIOPortInputState, [](Call& call) {
    const std::string name = call.args.Text();
    const auto& states = Module(call).input_states;
    const auto it = states.find(name);
    // An unknown port is answered with the status for an unknown source.
    if (it == states.end()) {
      call.status = system_status::kUnknownSource;
      return;
    }
    call.out.I32(it->second);
  });
  // Reply "%4 %4": for LXI, bit n for each driven LXIn line whose software state is on.
  table.Add(Scope::kSystem, kIOPortDrivenState, [](Call& call) {
    const std::string name = call.args.Text();
    // The input states double as the list of known ports. A known port other than LXI answers 0.
    if (!Module(call).input_states.contains(name)) {
      call.status = system_status::kUnknownSource;
      return;
    }
    std::int32_t driven = 0;
    if (name == "LXI") {
      for (int n = 0; n < 8; ++n) {
        // The subscript would insert a missing name, but SystemSettings creates LXI0 to LXI7 and
        // the handlers never remove them, so it just looks them up.
        const RouteDestination& d = Module(call).settings.destinations["LXI" + std::to_string(n)];
        // With LXI0 and LXI3 driven and on, the result is 1 + 8 = 9. A line in another drive mode
        // counts as 0 even when its software state is on.
        if (d.drive_mode == 0 && d.software_state) driven |= 1 << n;
      }
    }
    call.out.I32(driven);
  });
}

// ---- saved configuration ----

void AddSavedConfigurationHandlers(HandlerTable& table) {
  using namespace system_code;

  table.Add(Scope::kSystem, kSaveConfiguration, [](Call& call) {
    // A full copy, so later changes do not reach it. There is one saved configuration, and saving
    // again replaces it.
    Module(call).saved = Module(call).settings;
    Module(call).Log("save configuration");
  });
  table.Add(Scope::kSystem, kLoadConfiguration, [](Call& call) {
    SystemModule& m = Module(call);
    if (!m.saved) {
      call.status = system_status::kNoSavedConfiguration;
      return;
    }
    // Logged before the settings are replaced, so the event log switch and overflow mode in force
    // before the load decide whether the entry is kept.
    m.Log("restore configuration");
    // Copied, not moved: the saved configuration can be loaded again.
    m.settings = *m.saved;
  });
  table.Add(Scope::kSystem, kClearConfiguration, [](Call& call) { Module(call).saved.reset(); });
  // Replies "%4 %a1": "" with none saved.
  table.Add(Scope::kSystem, kSavedConfigurationDigest, [](Call& call) {
    // Both digests are made from the same kind of text, so a client can compare them: right after
    // a save or a load they are equal.
    const auto& saved = Module(call).saved;
    call.out.Text(saved ? Digest(saved->CanonicalText()) : "");
  });
  table.Add(Scope::kSystem, kCurrentConfigurationDigest,
            [](Call& call) { call.out.Text(Digest(Module(call).settings.CanonicalText())); });
}

}  // namespace

// Builds the power-on state, which the reset request gets by assigning a fresh object. The names
// put in here are the only valid ones, because the handlers look items up and refuse unknown names
// without adding any.
SystemSettings::SystemSettings() {
  for (const char* name : kLineNames) {
    destinations[name] = RouteDestination{};
    sources[name] = RouteSource{};
  }
  alarms["ALARM0"] = RouteAlarm{};
  arm_alarms["ALARM0"] = RouteAlarm{};
  trigger_alarms["ALARM0"] = RouteAlarm{};
  for (const char* name : kLxiLanNames) {
    arm_sources[name] = LxiSource{};
    trigger_sources[name] = LxiSource{};
  }
}

// The text behind the configuration digests, one line per item. The maps are ordered by name, so
// equal settings give equal text whatever the order of the puts. A new setting has to be added
// here, or changing it leaves the digest as it was.
std::string SystemSettings::CanonicalText() const {
  std::string text;
  for (const auto& [name, d] : destinations) {
    text += "destination " + name + "|" + d.sources + "|" + d.inverted_sources + "|" + d.path +
            "|" + ToText(d.drive_mode) + "|" + ToText(d.or_enabled) + "|" +
            ToText(d.software_state) + "\n";
  }
  for (const auto& [name, s] : sources) {
    text += "source " + name + "|" + s.event_id + "|" + s.filter + "\n";
  }
  for (const auto& [name, a] : alarms) {
    text += "alarm " + name + "|" + ToText(a.enabled) + "|" + ToText(a.seconds) + "|" +
            ToText(a.fraction) + "|" + ToText(a.period) + "|" + ToText(a.repeat_count) + "\n";
  }
  // The kind goes in front of the line because each alarm table has an "ALARM0"; without it, the
  // same change to an arm or a trigger alarm would look alike.
  const auto alarm_lines = [&text](const char* kind, const auto& alarms) {
    for (const auto& [name, a] : alarms) {
      text += std::string(kind) + " alarm " + name + "|" + ToText(a.enabled) + "|" +
              ToText(a.seconds) + "|" + ToText(a.fraction) + "|" + ToText(a.period) + "|" +
              ToText(a.repeat_count) + "\n";
    }
  };
  alarm_lines("arm", arm_alarms);
  alarm_lines("trigger", trigger_alarms);
  // Prints the enabled flag and the delay for both kinds of source, including the one that kind
  // has no put request for.
  const auto source_lines = [&text](const char* kind, const auto& sources) {
    for (const auto& [name, s] : sources) {
      text += std::string(kind) + " source " + name + "|" + ToText(s.enabled) + "|" +
              ToText(s.delay) + "|" + ToText(s.detection) + "|" + s.event_id + "|" + s.filter +
              "\n";
    }
  };
  source_lines("arm", arm_sources);
  source_lines("trigger", trigger_sources);
  text += "arm " + ToText(arm_count) + "|" + ToText(arm_delay) + "|" + ToText(arm_sources_or) +
          "\n";
  text += "trigger source " + trigger_source + "\n";
  text += "domain " + ToText(static_cast<std::int32_t>(lxi_domain)) + "\n";
  text += "bias " + ToText(static_cast<std::int32_t>(wired_or_bias)) + "\n";
  text += "log " + ToText(event_log_enabled) + " " + ToText(event_log_overflow) + "\n";
  return text;
}

// Builds the list texts from the same name arrays that fill the settings maps, so a name a client
// reads from a list is one the property requests accept.
SystemModule::SystemModule() {
  std::string names;
  for (const char* name : kLineNames) {
    // The comma goes before every name but the first, giving "LXI0,LXI1,..." with none at the end.
    if (!names.empty()) names += ',';
    names += name;
  }
  lists[system_code::kRouteDestinationList] = names;
  lists[system_code::kRouteSourceList] = names;
  lists[system_code::kRouteAlarmList] = "ALARM0";
  lists[system_code::kIOPortList] = "LXI,LAN";
  std::string lxi_lan;
  for (const char* name : kLxiLanNames) {
    if (!lxi_lan.empty()) lxi_lan += ',';
    lxi_lan += name;
  }
  lists[system_code::kArmAlarmList] = "ALARM0";
  lists[system_code::kTriggerAlarmList] = "ALARM0";
  lists[system_code::kArmSourceList] = lxi_lan;
  lists[system_code::kTriggerSourceList] = lxi_lan;
}

// Adds a time-stamped entry, or does nothing while logging is off. Handlers call it after their
// refusals, so refused requests leave no trace.
void SystemModule::Log(const std::string& what) {
  if (!settings.event_log_enabled) return;
  double seconds = 0, fraction = 0;
  Now(&seconds, &fraction);
  char stamp[48];
  // For 12.25 s the stamp is "12.250000000 ". Rounding down keeps the fraction below 1000000000,
  // and the zero padding keeps it nine digits wide.
  std::snprintf(stamp, sizeof stamp, "%.0f.%09.0f ", seconds, std::floor(fraction * 1e9));
  // Checked before the new entry goes in, so the log never grows past its capacity here. When
  // full, stop mode drops the new entry and override mode drops the oldest.
  if (event_log.size() >= kEventLogCapacity) {
    if (settings.event_log_overflow != SystemSettings::kOverflowOverride) return;
    event_log.pop_front();
  }
  event_log.push_back(stamp + what);
}

// Every handler added here has Scope::kSystem, which is what lets Module() use the node's system
// state without a test.
void AddSystemHandlers(HandlerTable& table) {
  AddListAndResetHandlers(table);
  AddRouteDestinationHandlers(table);
  AddRouteSourceAndAlarmHandlers(table);
  AddArmAndTriggerHandlers(table);
  AddEventLogAndTimeHandlers(table);
  AddIOPortHandlers(table);
  AddSavedConfigurationHandlers(table);
}

// Passes a source event on to the scan engines: each driven backplane line that lists the source
// is pulsed at time `at`. It changes shared instrument state, so the caller must hold the
// instrument's lock.
void FireRouteSource(Instrument& instrument, std::string_view source, ScanClock::time_point at) {
  // The engines are advanced to the same `at` before the first pulse and again after the last, so
  // the pulses meet engines already brought up to that moment.
  AdvanceScanEngines(instrument, at);
  constexpr std::string_view kBackplane = "BPL";
  for (const NodeState& node : instrument.nodes) {
    if (!node.system) continue;
    for (const auto& [name, d] : node.system->settings.destinations) {
      // Drive mode 0 is the driven one. LXI and LAN destinations are passed over even when they
      // list the source.
      if (!name.starts_with(kBackplane) || d.drive_mode != 0) continue;  // driven lines only
      auto named = [source](std::string_view item) { return item == source; };
      // A source in either list counts, and one in both still gives a single pulse. Names are
      // compared exactly, after AnyListed has trimmed the spaces.
      if (!AnyListed(d.sources, named) && !AnyListed(d.inverted_sources, named)) continue;
      int line = 0;
      const char* digits = name.data() + kBackplane.size();
      const auto [end, error] = std::from_chars(digits, name.data() + name.size(), line);
      if (error != std::errc{} || end != name.data() + name.size()) continue;
      PulseScanLine(instrument, kFirstLineRoute + line, at);
    }
  }
  AdvanceScanEngines(instrument, at);
}

}  // namespace sim
