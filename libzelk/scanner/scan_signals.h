// The fixed tables of the scanner: which trigger-routing roles of the switch and DMM scans carry
// each scan signal and on which backplane line, the routing values the scanner resets both scans
// to, the lines of the scanner's two events, and the DMM route channel that a measurement
// function goes through.
//
// A routing value 1000 + n means the backplane line "BPL" + n; for an input 1 means no line (the
// scan runs on its own), for an output 0 means no line.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace scanner {

// The six trigger-routing roles that the switch scan and the DMM scan each carry (kRoleAccess
// in scan_routing.h follows this order).
enum class ScanRole {
  kInitTrigger,
  kCompleteTrigger,
  kPrimaryInput,
  kPrimaryOutput,
  kSecondaryInput,
  kSecondaryOutput,
};

inline constexpr std::int32_t kLineBase = 1000;  // routing value of "BPL0"
inline constexpr std::int32_t kNoInput = 1;
inline constexpr std::int32_t kNoOutput = 0;

// One scan signal, by kind number: the roles whose values make it (both scans must agree on
// all of them), its backplane line and that line's trigger id.
struct ScanSignal {
  std::int32_t kind;
  std::array<ScanRole, 2> roles;
  std::int32_t role_count;
  std::string_view line;
  std::int32_t trigger_id;
};

inline constexpr std::array<ScanSignal, 6> kScanSignals = {{
    {1, {ScanRole::kInitTrigger}, 1, "BPL4", 1004},      // arm input
    {2, {ScanRole::kCompleteTrigger}, 1, "BPL5", 1005},  // list complete output
    {3, {ScanRole::kPrimaryInput}, 1, "BPL0", 1000},     // step input: must be no line
    {4, {ScanRole::kPrimaryOutput}, 1, "BPL0", 1000},    // step handshake between the scans
    {5, {ScanRole::kSecondaryInput}, 1, "BPL2", 1002},   // trigger input
    {6, {ScanRole::kPrimaryOutput, ScanRole::kSecondaryOutput}, 2, "BPL3", 1003},  // step complete
}};

// The row of a kind, or null for an unknown kind.
constexpr const ScanSignal* FindScanSignal(std::int32_t kind) {
  for (const ScanSignal& signal : kScanSignals) {
    if (signal.kind == kind) return &signal;
  }
  return nullptr;
}

// The routing both scans get at a reset, in the order it is written: the scans pace each other
// over "BPL0" and nothing else is routed.
struct RoleValue {
  ScanRole role;
  std::int32_t value;
};
inline constexpr std::array<RoleValue, 6> kResetRouting = {{
    {ScanRole::kPrimaryInput, kNoInput},
    {ScanRole::kPrimaryOutput, kLineBase},
    {ScanRole::kSecondaryInput, kNoInput},
    {ScanRole::kSecondaryOutput, kNoOutput},
    {ScanRole::kInitTrigger, kNoInput},
    {ScanRole::kCompleteTrigger, kNoOutput},
}};

// The backplane line of a scanner event ("ScanStepComplete" "BPL3", "ScanListComplete" "BPL5"),
// or "" for another name.
std::string_view ScannerEventLine(std::string_view event);

// Measurement functions of the DMM that the route tables name.
inline constexpr std::int32_t kFunctionTemperature = 108;

// The DMM route channel a configuration of `function` measures through: "DCV", "ACV", "DCI",
// "ACI", "2WOHM" or "4WOHM"; "" when the function has none. Temperature goes by transducer.
std::string_view DmmRouteOfFunction(std::int32_t function);
// The route channel of a temperature transducer type; "" when it has none.
std::string_view DmmRouteOfTransducer(std::int32_t transducer);

// The route of a function number alone: 1 "DCV", 2 "ACV", 3 "DCI", 4 "ACI", 108 "DCV", else "".
std::string_view GetFunctionRouteName(std::int32_t function);

// The integer that the run of digits and '-' signs right before the first "!" writes ("~12!X"
// gives 12); -1 when the text has no "!". An empty run gives 0; a value beyond the int range
// saturates.
std::int32_t ParseSlotNumber(std::string_view text);

}  // namespace scanner
