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

// ---- The module ----

inline constexpr Command kReset{0x30001, "reset system module", "", "%4"};
// The wired-OR bias mode of the LXI lines, one byte.
inline constexpr net::Property<std::uint8_t> kWiredOrBiasMode{0x30005, 0x30006, "wired-OR bias",
                                                              "%1"};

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
inline constexpr ItemProperty<bool> kAlarmEnabled{0x30050, 0x30051, "alarm enabled", "%1"};
inline constexpr ItemProperty<double> kAlarmSeconds{0x30052, 0x30053, "alarm seconds", "%8"};
inline constexpr ItemProperty<double> kAlarmFraction{0x30054, 0x30055, "alarm fraction", "%8"};
inline constexpr ItemProperty<double> kAlarmPeriod{0x30056, 0x30057, "alarm period", "%8"};
inline constexpr ItemProperty<std::int32_t> kAlarmRepeatCount{0x30058, 0x30059,
                                                              "alarm repeat count", "%4"};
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
