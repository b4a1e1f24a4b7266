// The one state object of the LXI system sub-driver: where the system module sits, the cached
// value of every cached property, the default name lists of the collections and the value records
// of their items. Every object of the sub-driver holds a reference to it; none owns it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/session/state.h"
#include "libzelk/system/cached_value.h"

namespace lxisys {

// The lines the instrument lists by default as route destinations, route sources, LXI events and
// arm and trigger sources.
inline constexpr const char* kLxiLanNames =
    "LXI0,LXI1,LXI2,LXI3,LXI4,LXI5,LXI6,LXI7,LAN0,LAN1,LAN2,LAN3,LAN4,LAN5,LAN6,LAN7";
inline constexpr const char* kDefaultAlarmNames = "ALARM0";
inline constexpr const char* kDefaultIOPortNames = "LXI,LAN";

// Drive modes of a route destination or LXI event; other values pass through unchanged.
inline constexpr std::int32_t kDriveModeDriven = 0;
inline constexpr std::int32_t kDriveModeOff = 1;
inline constexpr std::int32_t kDriveModeWiredOr = 2;

// The values a route destination's operations last wrote, in this order.
struct RouteDestinationRecord {
  CachedValue<std::string> SourcesList;
  CachedValue<std::string> InvertedSourcesList;
  CachedValue<std::string> DestinationPath;
  CachedValue<std::int32_t> DriveMode;
  CachedValue<bool> OrEnabled;
  CachedValue<std::int32_t> SoftwareState;
};

struct RouteSourceRecord {
  CachedValue<std::string> EventId;
  CachedValue<std::string> Filter;
};

struct RouteAlarmRecord {
  CachedValue<bool> Enabled;
  CachedValue<double> TimeSeconds;
  CachedValue<double> TimeFraction;
  CachedValue<double> Period;
  CachedValue<std::int32_t> RepeatCount;
};

class ImpSystemState : public State {
 public:
  ImpSystemState() = default;

  // The system module's type.
  std::int32_t GetLibraryType() const override { return 3; }

  // Node of every system request, and of the mainframe's model query.
  std::int32_t slotIndex = 0;
  std::int32_t mainframeIndex = 0;

  // Default name lists: the result of a list read whose reply carries no list.
  CachedValue<std::string> armAlarmList{kDefaultAlarmNames, true};
  CachedValue<std::string> armSourceList{kLxiLanNames, true};
  CachedValue<std::string> triggerAlarmList{kDefaultAlarmNames, true};
  CachedValue<std::string> triggerSourceList{kLxiLanNames, true};
  CachedValue<std::string> eventList{kLxiLanNames, true};
  CachedValue<std::string> routeDestinationList{kLxiLanNames, true};
  CachedValue<std::string> routeSourceList{kLxiLanNames, true};
  CachedValue<std::string> routeAlarmList{kDefaultAlarmNames, true};
  CachedValue<std::string> ioPortList{kDefaultIOPortNames, false};

  CachedValue<double> armDelay{0.0, false};
  CachedValue<std::int32_t> armCount{0, false};
  CachedValue<bool> armSourcesOrEnabled{false, false};
  CachedValue<std::int32_t> triggerCount{0, false};
  CachedValue<std::string> triggerSource{"", false};
  CachedValue<std::int32_t> wiredOrBiasMode{0, false};

  // One record per item of each collection, in the collection's item order.
  std::vector<RouteDestinationRecord> routeDestinationRecords;
  std::vector<RouteAlarmRecord> routeAlarmRecords;
  std::vector<RouteSourceRecord> routeSourceRecords;

  CachedValue<bool> isMaster{true, false};
  CachedValue<bool> isSynchronized{true, false};
  CachedValue<bool> eventLogEnabled{false, false};
  CachedValue<std::int32_t> eventLogOverflowMode{0, false};
  CachedValue<std::string> serialNumber{"12345", true};
  CachedValue<std::uint8_t> lxiDomain{0, false};
  CachedValue<std::string> savedConfigurationDigest{"", false};
  CachedValue<std::string> currentConfigurationDigest{"", false};

  // Node of the instrument-specific requests; always equal to mainframeIndex.
  std::int32_t specificMainframeIndex = 0;
  // Resource name of the last stand-alone initialise.
  std::string resourceName;
};

}  // namespace lxisys
