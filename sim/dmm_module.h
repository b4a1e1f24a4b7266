// The simulated DMM module's reading memory and acquisition, calibration store and platform
// readings. Its settings are stored properties of its node (dmm_handlers.cpp).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <tuple>

namespace sim {

// A calibration date as the module keeps it.
struct DmmDate {
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;

  bool operator==(const DmmDate&) const = default;
};

// Whether the date names a real day the module can store (years 2000 to 2099, leap days in
// their years only).
bool IsValidDmmDate(const DmmDate& date);

// The address of one calibration value: function, option, item and range, as the driver sends
// them.
using DmmCalibrationKey = std::tuple<std::int32_t, std::int32_t, std::int32_t, double>;

// The calibration that a data set saves and loads.
struct DmmCalibration {
  DmmDate date{2025, 6, 30};
  DmmDate due_date{2026, 6, 30};
  std::map<DmmCalibrationKey, float> data;
};

// Data set ids the module accepts.
inline constexpr std::int32_t kDmmDataSets = 4;

// Platform states: idle, and acquiring.
inline constexpr std::int32_t kDmmIdle = 1000;
inline constexpr std::int32_t kDmmAcquiring = 1001;

using DmmClock = std::chrono::steady_clock;

// One reading in the reading memory: its value, its time stamp, and when the acquisition takes
// it (it is in the memory from then on).
struct DmmReading {
  double value = 0;
  std::int32_t seconds = 0;
  std::int32_t nanoseconds = 0;
  DmmClock::time_point taken;
};

// The value every reading of a function and range has unless a test sets another.
inline constexpr double kDmmDefaultReading = 1.25;
// A fixed range reads NaN past this many times its value.
inline constexpr double kDmmOverRange = 1.2;
// The time stamps of the uptime profile start here.
inline constexpr std::int64_t kDmmUptimeStampStart = 1000;

struct DmmModule {
  // The calibration in use, and the saved data sets (each the factory calibration at first).
  DmmCalibration calibration;
  std::array<DmmCalibration, kDmmDataSets> data_sets;

  std::int32_t serial_number = 0;
  double internal_temperature = 31.25;

  // The reading memory, oldest first, with the readings the acquisition has still to take at its
  // end (ordered by when they are taken).
  std::deque<DmmReading> fifo;
  // An acquisition that runs: triggers still awaited from the software trigger, the readings per
  // trigger, and when the latest scheduled trigger's readings are all taken.
  bool acquiring = false;
  std::int32_t triggers_awaited = 0;
  std::int32_t samples_per_trigger = 0;
  DmmClock::time_point acquisition_start;
  DmmClock::time_point last_taken;
  // The value of the acquisition's readings, the stamp of its start and of its latest reading.
  double reading = kDmmDefaultReading;
  std::int64_t stamp_start_ns = 0;
  std::int64_t last_stamp_ns = 0;

  // Settable by tests: the reading of a function and range, and stamps in epoch seconds (else
  // seconds since the module came up, from kDmmUptimeStampStart).
  std::map<std::pair<std::int32_t, double>, double> readings;
  bool epoch_stamps = false;
  // Settable by tests: the clock that stamps readings reads this many nanoseconds when an
  // acquisition or a scan starts (instead of kDmmUptimeStampStart seconds or the epoch).
  std::optional<std::int64_t> stamp_clock_ns;

  // Settable by tests: what the self-test reports.
  std::int32_t self_test_result = 0;
  std::string self_test_message = "DMM self-test passed";
};

// How many readings of the memory are taken by `now`.
std::size_t DmmTakenCount(const DmmModule& dmm, DmmClock::time_point now);
// 1000 idle, or 1001 while an acquisition has readings still to take.
std::int32_t DmmPlatformState(const DmmModule& dmm, DmmClock::time_point now);

}  // namespace sim
