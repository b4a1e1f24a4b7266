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

}  // namespace lxi::request
