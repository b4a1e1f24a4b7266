// The settings of the last initialise that every object of a library session reads back.
#pragma once

#include <cstdint>
#include <string>

// Module types as slots report them; kAnyModuleType selects every populated slot.
inline constexpr std::int32_t kMainframeModuleType = 0;
inline constexpr std::int32_t kSwitchModuleType = 1;
inline constexpr std::int32_t kDmmModuleType = 2;
inline constexpr std::int32_t kSystemModuleType = 3;
inline constexpr std::int32_t kAnyModuleType = -2;

struct SessionState {
  // The IVI cache setting.
  bool cache = true;
  // DriverSetup part of the last parsed option string, lower-cased and without blanks, as it
  // stood before its keys were taken out.
  std::string driver_setup;
  // Resource string of the last initialise, unchanged.
  std::string resource;
  bool interchange_check = false;
  // Enables the instrument status poll after every successful operation.
  bool query_instrument_status = false;
  bool range_check = true;
  bool record_coercions = false;
  // The "simulate" key of the last parsed option string.
  bool simulate_option = false;
  // The reset and idQuery arguments of the last inherent initialise.
  bool reset = false;
  bool id_query = false;
  // The slot number when the last parse selected exactly one slot, else -1.
  std::int32_t single_slot = -1;
  bool individual_relay_mode = false;
  // The module type the last parse selected slots for (kAnyModuleType for any), else -1.
  std::int32_t library_type = -1;

  // Sets the IVI settings alone to their defaults; the rest stays as it is. Runs on IVI reset.
  void ApplyDefaults();

  // The defaults, and no driver setup, resource, reset, id query, single slot or library type.
  void Clear();
};
