// The simulated system module: the chassis's trigger routing as named tables of route
// destinations, route sources and route alarms, the wired-OR bias, the event log, the 1588 time,
// the I/O ports and a saved configuration, and the list text it answers for each list request.
// Tests change its state through Simulator::Modify.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "sim/handlers.h"

namespace sim {

// The system module's refusals; the software-state one is a warning: the state is taken.
namespace system_status {
inline constexpr std::int32_t kUnknownSource = static_cast<std::int32_t>(0x80038005);
inline constexpr std::int32_t kUnknownDestination = static_cast<std::int32_t>(0x80038006);
inline constexpr std::int32_t kUnknownAlarm = static_cast<std::int32_t>(0x80038007);
inline constexpr std::int32_t kBadDriveMode = static_cast<std::int32_t>(0x80038009);
inline constexpr std::int32_t kBadSeconds = static_cast<std::int32_t>(0x8003800B);
inline constexpr std::int32_t kBadFraction = static_cast<std::int32_t>(0x8003800C);
inline constexpr std::int32_t kBadPeriod = static_cast<std::int32_t>(0x8003800D);
inline constexpr std::int32_t kNotUnderSoftwareControl = static_cast<std::int32_t>(0x8003800E);
inline constexpr std::int32_t kAlarmEnabled = static_cast<std::int32_t>(0x80038011);
inline constexpr std::int32_t kNoSavedConfiguration = static_cast<std::int32_t>(0x8003801D);
inline constexpr std::int32_t kBadOverflowMode = static_cast<std::int32_t>(0x80038010);
inline constexpr std::int32_t kSourcesOverrideSoftware = 0x00038001;
}  // namespace system_status

struct RouteDestination {
  std::string sources;
  std::string inverted_sources;
  std::string path;
  std::int32_t drive_mode = 1;  // 0 driven, 1 off, 2 wired-OR
  bool or_enabled = false;
  bool software_state = false;
  std::int32_t pulses = 0;  // pulses taken so far
};

struct RouteSource {
  std::string event_id;
  std::string filter;
};

struct RouteAlarm {
  bool enabled = false;
  double seconds = 0;
  double fraction = 0;
  double period = 0;
  std::int32_t repeat_count = 1;
};

// The arm and trigger stages' refusals.
namespace system_status {
inline constexpr std::int32_t kBadDetection = static_cast<std::int32_t>(0x80038013);
inline constexpr std::int32_t kBadDelay = static_cast<std::int32_t>(0x80038014);
inline constexpr std::int32_t kTriggerCountFixed = static_cast<std::int32_t>(0x80038015);
}  // namespace system_status

// An arm or trigger source: an arm source is switched in and out of the arm logic, a trigger
// source has a delay.
struct LxiSource {
  bool enabled = false;
  double delay = 0;
  std::int32_t detection = 0;  // 0 rising, 1 falling; arm sources also 2 high, 3 low
  std::string event_id;
  std::string filter;
};

// What a reset returns to its power-on values and a saved configuration keeps.
struct SystemSettings {
  // The power-on state: destinations and sources LXI0-7, LAN0-7 and BPL0-5, one alarm ALARM0,
  // bias 0, the event log off and stopping when full.
  SystemSettings();

  std::map<std::string, RouteDestination, std::less<>> destinations;
  std::map<std::string, RouteSource, std::less<>> sources;
  std::map<std::string, RouteAlarm, std::less<>> alarms;
  std::uint8_t lxi_domain = 0;
  // The arm and trigger stages: alarms ALARM0, sources LXI0-7 and LAN0-7.
  std::map<std::string, RouteAlarm, std::less<>> arm_alarms;
  std::map<std::string, RouteAlarm, std::less<>> trigger_alarms;
  std::map<std::string, LxiSource, std::less<>> arm_sources;
  std::map<std::string, LxiSource, std::less<>> trigger_sources;
  std::int32_t arm_count = 1;
  double arm_delay = 0;
  bool arm_sources_or = false;
  std::string trigger_source;  // "" or a trigger source's name
  std::uint8_t wired_or_bias = 0;
  bool event_log_enabled = false;
  // What a full event log does: kOverflowStop takes no new entry, kOverflowOverride drops the
  // oldest.
  std::int32_t event_log_overflow = kOverflowStop;
  static constexpr std::int32_t kOverflowStop = 1000;
  static constexpr std::int32_t kOverflowOverride = 1001;

  // One line per value, in a fixed order: what the configuration digests are computed from.
  std::string CanonicalText() const;
};

struct SystemModule {
  SystemModule();

  SystemSettings settings;
  // The text each list request answers, verbatim; by default the names of the tables, and
  // "LXI,LAN" for the I/O ports.
  std::map<std::uint32_t, std::string> lists;
  // "<seconds>.<nanoseconds> <what>", oldest first, at most kEventLogCapacity.
  std::deque<std::string> event_log;
  static constexpr std::size_t kEventLogCapacity = 100;
  std::optional<SystemSettings> saved;
  bool is_master = true;
  bool is_synchronized = true;
  // The input state of each I/O port.
  std::map<std::string, std::int32_t, std::less<>> input_states{{"LXI", 0}, {"LAN", 0}};

  // Appends an entry while the log is on; a full log keeps to its overflow mode.
  void Log(const std::string& what);
};

// A route source fires at `at` ("LXI0": a test's stand-in for the trigger line): every backplane
// line BPLn whose destination is Driven (drive mode 0) and names the source in its sources or
// inverted sources pulses, and reaches the scan engines as route value 1000 + n.
void FireRouteSource(Instrument& instrument, std::string_view source, ScanClock::time_point at);

}  // namespace sim
