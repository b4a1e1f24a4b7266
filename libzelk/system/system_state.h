// The one state object of the LXI system sub-driver: where the system module sits, the cached
// value of every cached property, the default name lists of the collections and the value records
// of their items. Every object of the sub-driver holds a reference to it; none owns it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/session/state.h"
#include "libzelk/system/cached_value.h"

namespace lxi {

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

// The values of a time alarm: a route alarm, an arm alarm or a trigger alarm.
struct AlarmRecord {
  CachedValue<bool> Enabled;
  CachedValue<double> TimeSeconds;
  CachedValue<double> TimeFraction;
  CachedValue<double> Period;
  CachedValue<std::int32_t> RepeatCount;
};
using RouteAlarmRecord = AlarmRecord;

// The values of an arm source and of a trigger source: an arm source is switched in and out of
// the arm logic, a trigger source has a delay of its own.
struct ArmSourceRecord {
  CachedValue<std::int32_t> Detection;
  CachedValue<bool> Enabled;
  CachedValue<std::string> EventId;
  CachedValue<std::string> Filter;
};

struct TriggerSourceRecord {
  CachedValue<double> Delay;
  CachedValue<std::int32_t> Detection;
  CachedValue<std::string> EventId;
  CachedValue<std::string> Filter;
};

struct IOPortRecord {
  CachedValue<std::int32_t> InputState;
  CachedValue<std::int32_t> DrivenState;
};

// An LXI event is a route destination seen through one source and its slope.
struct EventRecord {
  CachedValue<std::string> DestinationPath;
  CachedValue<std::int32_t> DriveMode;
  CachedValue<std::int32_t> Slope;  // 0 rise, 1 fall; kept only while simulating
  CachedValue<std::string> SourcesList;
  CachedValue<std::string> InvertedSourcesList;
};

}  // namespace lxi

class ImpSystemState : public State {
 public:
  ImpSystemState() = default;

  // The system module's type.
  std::int32_t GetLibraryType() const override { return 3; }

  // Node of every system request, and of the mainframe's model query.
  std::int32_t slotIndex = 0;
  std::int32_t mainframeIndex = 0;

  // Default name lists: the result of a list read whose reply carries no list.
  lxi::CachedValue<std::string> armAlarmList{lxi::kDefaultAlarmNames, true};
  lxi::CachedValue<std::string> armSourceList{lxi::kLxiLanNames, true};
  lxi::CachedValue<std::string> triggerAlarmList{lxi::kDefaultAlarmNames, true};
  lxi::CachedValue<std::string> triggerSourceList{lxi::kLxiLanNames, true};
  lxi::CachedValue<std::string> eventList{lxi::kLxiLanNames, true};
  lxi::CachedValue<std::string> routeDestinationList{lxi::kLxiLanNames, true};
  lxi::CachedValue<std::string> routeSourceList{lxi::kLxiLanNames, true};
  lxi::CachedValue<std::string> routeAlarmList{lxi::kDefaultAlarmNames, true};
  lxi::CachedValue<std::string> ioPortList{lxi::kDefaultIOPortNames, false};

  lxi::CachedValue<double> armDelay{0.0, false};
  lxi::CachedValue<std::int32_t> armCount{0, false};
  lxi::CachedValue<bool> armSourcesOrEnabled{false, false};
  lxi::CachedValue<std::int32_t> triggerCount{0, false};
  lxi::CachedValue<std::string> triggerSource{"", false};
  lxi::CachedValue<std::int32_t> wiredOrBiasMode{0, false};

  // One record per item of each collection, in the collection's item order.
  std::vector<lxi::EventRecord> eventRecords;
  std::vector<lxi::RouteDestinationRecord> routeDestinationRecords;
  std::vector<lxi::RouteAlarmRecord> routeAlarmRecords;
  std::vector<lxi::RouteSourceRecord> routeSourceRecords;
  std::vector<lxi::IOPortRecord> ioPortRecords;
  std::vector<lxi::AlarmRecord> armAlarmRecords;
  std::vector<lxi::ArmSourceRecord> armSourceRecords;
  std::vector<lxi::AlarmRecord> triggerAlarmRecords;
  std::vector<lxi::TriggerSourceRecord> triggerSourceRecords;

  lxi::CachedValue<bool> isMaster{true, false};
  lxi::CachedValue<bool> isSynchronized{true, false};
  lxi::CachedValue<bool> eventLogEnabled{false, false};
  lxi::CachedValue<std::int32_t> eventLogOverflowMode{0, false};
  lxi::CachedValue<std::string> serialNumber{"12345", true};
  lxi::CachedValue<std::uint8_t> lxiDomain{0, false};
  lxi::CachedValue<std::string> savedConfigurationDigest{"", false};
  lxi::CachedValue<std::string> currentConfigurationDigest{"", false};

  // Node of the instrument-specific requests; always equal to mainframeIndex.
  std::int32_t specificMainframeIndex = 0;
  // Resource name of the last stand-alone initialise.
  std::string resourceName;
};
