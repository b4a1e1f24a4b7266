// The requests of the system module, one row each (net/request.h says how a row reads). Item
// requests carry the item's name first, as a NUL-terminated "%a1" text; a plain property of an
// item is one Property row of its get and put requests.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/net/request.h"

namespace lxi::request {

using net::In;
using net::Out;

// A value of a named item: get "%a1" -> "%4 <value>", put "%a1 <value>" -> "%4".
template <typename T>
using ItemProperty = net::Property<T, std::string>;
// A list of names: "" -> "%4 %a1".
using List = net::Request<In<>, Out<std::string>>;
// A command without arguments or results: "" -> "%4".
using Command = net::Request<In<>, Out<>>;

// The five values of a time alarm (a route, arm or trigger alarm), each read and written by the
// alarm's name.
struct AlarmRequests {
  ItemProperty<bool> enabled;
  ItemProperty<double> period;
  ItemProperty<std::int32_t> repeat_count;
  ItemProperty<double> fraction;
  ItemProperty<double> seconds;
};

// ---- The module ----

inline constexpr Command kReset{0x30001, "reset system module", "", "%4"};
// The wired-OR bias mode of the LXI lines, one byte.
inline constexpr net::Property<std::uint8_t> kWiredOrBiasMode{0x30005, 0x30006, "wired-OR bias",
                                                              "%1"};

// ---- LXI domain ----

// One byte.
inline constexpr net::Property<std::uint8_t> kLxiDomain{0x30003, 0x30002, "LXI domain", "%1"};

// ---- Arm and trigger alarms and sources ----

// The values of an arm or trigger source, each read and written by the source's name: its own
// first value (an arm source's Enabled, a trigger source's Delay), then the common three.
template <typename First>
struct SourceRequests {
  ItemProperty<First> first;
  ItemProperty<std::int32_t> detection;
  ItemProperty<std::string> event_id;
  ItemProperty<std::string> filter;
};

inline constexpr AlarmRequests kArmAlarm{
    {0x3000C, 0x3000D, "arm alarm enabled", "%1"},
    {0x3000E, 0x3000F, "arm alarm period", "%8"},
    {0x30010, 0x30011, "arm alarm repeat count", "%4"},
    {0x30012, 0x30013, "arm alarm fraction", "%8"},
    {0x30014, 0x30015, "arm alarm seconds", "%8"},
};
inline constexpr AlarmRequests kTriggerAlarm{
    {0x30028, 0x30029, "trigger alarm enabled", "%1"},
    {0x3002A, 0x3002B, "trigger alarm period", "%8"},
    {0x3002C, 0x3002D, "trigger alarm repeat count", "%4"},
    {0x3002E, 0x3002F, "trigger alarm fraction", "%8"},
    {0x30030, 0x30031, "trigger alarm seconds", "%8"},
};
inline constexpr SourceRequests<bool> kArmSource{
    {0x3001B, 0x3001C, "arm source enabled", "%1"},
    {0x30019, 0x3001A, "arm source detection", "%4"},
    {0x3001D, 0x3001E, "arm source event id", "%a1"},
    {0x3001F, 0x30020, "arm source filter", "%a1"},
};
inline constexpr SourceRequests<double> kTriggerSource{
    {0x30032, 0x30033, "trigger source delay", "%8"},
    {0x30035, 0x30036, "trigger source detection", "%4"},
    {0x30037, 0x30038, "trigger source event id", "%a1"},
    {0x30039, 0x3003A, "trigger source filter", "%a1"},
};

// ---- Arm ----

inline constexpr net::Property<std::int32_t> kArmCount{0x30009, 0x3000A, "arm count", "%4"};
inline constexpr List kArmAlarmList{0x3000B, "arm alarm list", "", "%4 %a1"};
inline constexpr net::Property<double> kArmDelay{0x30016, 0x30017, "arm delay", "%8"};
inline constexpr List kArmSourceList{0x30018, "arm source list", "", "%4 %a1"};
// Whether one enabled arm source arms (OR) rather than all of them (AND).
inline constexpr net::Property<bool> kArmSourcesOrEnabled{0x30021, 0x30022, "arm sources OR",
                                                          "%1"};
inline constexpr Command kDisableArmAlarms{0x30023, "disable every arm alarm", "", "%4"};
inline constexpr Command kDisableArmSources{0x30024, "disable every arm source", "", "%4"};

// ---- Trigger ----

inline constexpr net::Property<std::int32_t> kTriggerCount{0x30025, 0x30026, "trigger count",
                                                           "%4"};
inline constexpr List kTriggerAlarmList{0x30027, "trigger alarm list", "", "%4 %a1"};
inline constexpr List kTriggerSourceList{0x30034, "trigger source list", "", "%4 %a1"};
// The name of the trigger source that triggers the instrument.
inline constexpr net::Property<std::string> kTriggerSourceName{0x3003D, 0x3003C, "trigger source",
                                                               "%a1"};
inline constexpr Command kDisableTriggerAlarms{0x3003F, "disable every trigger alarm", "", "%4"};

// ---- Event log and time ----

inline constexpr net::Property<bool> kEventLogEnabled{0x30040, 0x30041, "event log enabled",
                                                      "%1"};
inline constexpr net::Request<In<>, Out<std::int32_t>> kEventLogEntryCount{
    0x30042, "event log entry count", "", "%4 %4"};
inline constexpr Command kClearEventLog{0x30043, "clear event log", "", "%4"};
inline constexpr net::Request<In<>, Out<std::string>> kNextEventLogEntry{
    0x30044, "next event log entry", "", "%4 %a1"};
inline constexpr net::Request<In<>, Out<bool>> kIsMaster{0x30047, "1588 master", "", "%4 %1"};
inline constexpr net::Request<In<>, Out<bool>> kIsSynchronized{0x30048, "1588 synchronized", "",
                                                               "%4 %1"};
// Whole seconds and the fraction of a second.
inline constexpr net::Request<In<>, Out<double, double>> kSystemTime{0x30049, "1588 time", "",
                                                                     "%4 %8 %8"};

// ---- Route sources ----

inline constexpr List kRouteSourceList{0x3004A, "route source list", "", "%4 %a1"};
inline constexpr ItemProperty<std::string> kSourceEventId{0x3004B, 0x3004C, "route source event id",
                                                          "%a1"};
inline constexpr ItemProperty<std::string> kSourceFilter{0x3004D, 0x3004E, "route source filter",
                                                         "%a1"};

// ---- Route alarms ----

inline constexpr List kRouteAlarmList{0x3004F, "route alarm list", "", "%4 %a1"};
inline constexpr AlarmRequests kRouteAlarm{
    {0x30050, 0x30051, "alarm enabled", "%1"},
    {0x30056, 0x30057, "alarm period", "%8"},
    {0x30058, 0x30059, "alarm repeat count", "%4"},
    {0x30054, 0x30055, "alarm fraction", "%8"},
    {0x30052, 0x30053, "alarm seconds", "%8"},
};
inline constexpr Command kDisableAlarms{0x3005A, "disable every route alarm", "", "%4"};

// ---- Route destinations (also the LXI events) ----

inline constexpr List kRouteDestinationList{0x3005B, "route destination list", "", "%4 %a1"};
inline constexpr ItemProperty<std::string> kSourcesList{0x3005D, 0x3005C, "sources list", "%a1"};
inline constexpr ItemProperty<std::string> kInvertedSourcesList{0x3005F, 0x3005E,
                                                                "inverted sources list", "%a1"};
inline constexpr ItemProperty<std::string> kDestinationPath{0x30061, 0x30060, "destination path",
                                                            "%a1"};
inline constexpr ItemProperty<std::int32_t> kDriveMode{0x30063, 0x30062, "drive mode", "%4"};
inline constexpr ItemProperty<bool> kOrEnabled{0x30065, 0x30064, "OR enable", "%1"};
inline constexpr ItemProperty<bool> kSoftwareState{0x30067, 0x30066, "software state", "%1"};
inline constexpr net::Request<In<std::string>, Out<>> kPulse{0x30068, "pulse", "%a1", "%4"};
inline constexpr Command kDisableDestinations{0x30069, "disable every route destination", "",
                                              "%4"};

// ---- I/O ports ----

inline constexpr List kIOPortList{0x3006A, "I/O port list", "", "%4 %a1"};
inline constexpr net::Request<In<std::string>, Out<std::int32_t>> kIOPortInputState{
    0x3006B, "I/O port input state", "%a1", "%4 %4"};
inline constexpr net::Request<In<std::string>, Out<std::int32_t>> kIOPortDrivenState{
    0x3006C, "I/O port driven state", "%a1", "%4 %4"};

// ---- Saved configuration ----

inline constexpr Command kSaveConfiguration{0x3006D, "save configuration", "", "%4"};
inline constexpr Command kLoadConfiguration{0x3006E, "restore saved configuration", "", "%4"};
inline constexpr Command kClearConfiguration{0x3006F, "clear saved configuration", "", "%4"};
inline constexpr net::Request<In<>, Out<std::string>> kSavedConfigurationDigest{
    0x30070, "saved configuration digest", "", "%4 %a1"};
inline constexpr net::Request<In<>, Out<std::string>> kCurrentConfigurationDigest{
    0x30071, "current configuration digest", "", "%4 %a1"};

// ---- Chassis ----

// The chassis's serial number, asked of the mainframe's own node.
inline constexpr net::Request<In<>, Out<std::string>> kSerialNumber{0x00000002,
                                                                    "chassis serial number", "",
                                                                    "%4 %a1"};
// What the event log does when full (1000 stop, 1001 overwrite the oldest).
inline constexpr net::Property<std::int32_t> kEventLogOverflowMode{
    0x30045, 0x30046, "event log overflow mode", "%4"};

}  // namespace lxi::request
