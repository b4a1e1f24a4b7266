// The requests of the system module, one row each: code, what it does, the format of its
// arguments and the format of its reply (status word first). Item requests carry the item's name
// first, as a NUL-terminated "%a1" text.
#pragma once

#include <cstdint>

namespace lxisys {

struct SystemRequest {
  std::uint32_t code;
  const char* name;
  const char* args;
  const char* reply;
};

namespace request {

// Route sources.
inline constexpr SystemRequest kRouteSourceList{0x3004A, "list route sources", "", "%4 %a1"};
inline constexpr SystemRequest kGetSourceEventId{0x3004B, "get source event id", "%a1", "%4 %a1"};
inline constexpr SystemRequest kSetSourceEventId{0x3004C, "set source event id", "%a1 %a1", "%4"};
inline constexpr SystemRequest kGetSourceFilter{0x3004D, "get source filter", "%a1", "%4 %a1"};
inline constexpr SystemRequest kSetSourceFilter{0x3004E, "set source filter", "%a1 %a1", "%4"};

// Route alarms.
inline constexpr SystemRequest kRouteAlarmList{0x3004F, "list route alarms", "", "%4 %a1"};
inline constexpr SystemRequest kGetAlarmEnabled{0x30050, "get alarm enabled", "%a1", "%4 %1"};
inline constexpr SystemRequest kSetAlarmEnabled{0x30051, "set alarm enabled", "%a1 %1", "%4"};
inline constexpr SystemRequest kGetAlarmSeconds{0x30052, "get alarm seconds", "%a1", "%4 %8"};
inline constexpr SystemRequest kSetAlarmSeconds{0x30053, "set alarm seconds", "%a1 %8", "%4"};
inline constexpr SystemRequest kGetAlarmFraction{0x30054, "get alarm fraction", "%a1", "%4 %8"};
inline constexpr SystemRequest kSetAlarmFraction{0x30055, "set alarm fraction", "%a1 %8", "%4"};
inline constexpr SystemRequest kGetAlarmPeriod{0x30056, "get alarm period", "%a1", "%4 %8"};
inline constexpr SystemRequest kSetAlarmPeriod{0x30057, "set alarm period", "%a1 %8", "%4"};
inline constexpr SystemRequest kGetAlarmRepeat{0x30058, "get alarm repeat count", "%a1", "%4 %4"};
inline constexpr SystemRequest kSetAlarmRepeat{0x30059, "set alarm repeat count", "%a1 %4", "%4"};
inline constexpr SystemRequest kDisableAlarms{0x3005A, "disable every alarm", "", "%4"};

// Route destinations (also the LXI events).
inline constexpr SystemRequest kRouteDestinationList{0x3005B, "list route destinations", "",
                                                     "%4 %a1"};
inline constexpr SystemRequest kSetSources{0x3005C, "set sources list", "%a1 %a1", "%4"};
inline constexpr SystemRequest kGetSources{0x3005D, "get sources list", "%a1", "%4 %a1"};
inline constexpr SystemRequest kSetInvertedSources{0x3005E, "set inverted sources list",
                                                   "%a1 %a1", "%4"};
inline constexpr SystemRequest kGetInvertedSources{0x3005F, "get inverted sources list", "%a1",
                                                   "%4 %a1"};
inline constexpr SystemRequest kSetDestinationPath{0x30060, "set destination path", "%a1 %a1",
                                                   "%4"};
inline constexpr SystemRequest kGetDestinationPath{0x30061, "get destination path", "%a1",
                                                   "%4 %a1"};
inline constexpr SystemRequest kSetDriveMode{0x30062, "set drive mode", "%a1 %4", "%4"};
inline constexpr SystemRequest kGetDriveMode{0x30063, "get drive mode", "%a1", "%4 %4"};
inline constexpr SystemRequest kSetOrEnabled{0x30064, "set OR enable", "%a1 %1", "%4"};
inline constexpr SystemRequest kGetOrEnabled{0x30065, "get OR enable", "%a1", "%4 %1"};
inline constexpr SystemRequest kSetSoftwareState{0x30066, "set software state", "%a1 %1", "%4"};
inline constexpr SystemRequest kGetSoftwareState{0x30067, "get software state", "%a1", "%4 %1"};
inline constexpr SystemRequest kPulse{0x30068, "pulse destination", "%a1", "%4"};
inline constexpr SystemRequest kDisableDestinations{0x30069, "disable every destination", "",
                                                    "%4"};

}  // namespace request

}  // namespace lxisys
