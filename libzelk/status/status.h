// Status codes: the named constants and the text lookups, all made from the one status table,
// status.def beside this header. A status is a 32-bit signed value written as its bit pattern
// (0x80047058 is negative): 0 success, negative an error, positive a warning.
//
// The texts form two lookup tables, as the system reports them: the driver table (success, the
// IVI codes and the switch, DMM and LXI system class codes), whose codes are reported bare, and
// the library table (the library's own codes, the transport's, the sub-drivers' and the
// instrument's), whose codes are wrapped as "Driver error code 0x... : ..." (see
// FormatErrorMessage). A code is in at most one of them.
//
// To add a code, add its row to status.def; the constant and both lookups follow.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The status whose bit pattern is `bits` (0x80047058 -> -2147192744).
constexpr std::int32_t ToStatus(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }

// One constant per named code: kSuccess, kErrNullPointer, kNetTimeout, ...
#define ZELK_STATUS(family, name, code, text) inline constexpr std::int32_t name = ToStatus(code);
#define ZELK_TEXT(family, code, text)
#define ZELK_CODE(family, name, code) inline constexpr std::int32_t name = ToStatus(code);
#include "libzelk/status/status.def"
#undef ZELK_STATUS
#undef ZELK_TEXT
#undef ZELK_CODE

namespace status {

// The component a code belongs to.
enum class Family : std::uint8_t {
  kIvi,          // IVI driver codes, success among them
  kSwitchClass,  // switch class codes
  kDmmClass,     // DMM class codes
  kSystemClass,  // LXI system class codes
  kLibrary,      // the library's own codes
  kTransport,    // the remote-call transport
  kSwitch,       // the switch sub-driver and routing
  kDmm,          // the DMM sub-driver
  kSystem,       // the LXI system sub-driver
  kScanner,      // the scanner sub-driver
  kInstrument,   // the instrument's firmware and module drivers this one never addresses
};

// Whether the family's codes are in the driver table (reported bare) rather than the library's.
constexpr bool InDriverTable(Family family) {
  return family == Family::kIvi || family == Family::kSwitchClass ||
         family == Family::kDmmClass || family == Family::kSystemClass;
}

struct Row {
  Family family;
  std::string_view name;  // the constant's name; empty for a code known only by its text
  std::int32_t code;
  std::string_view text;  // the message template; each "%s" takes one insert
};

// Every row, in the order of status.def.
std::span<const Row> Rows() noexcept;

// The code of every row, for checks at compile time (a ZELK_CODE is no row).
inline constexpr std::int32_t kRowCodes[] = {
#define ZELK_STATUS(family, name, code, text) ToStatus(code),
#define ZELK_TEXT(family, code, text) ToStatus(code),
#define ZELK_CODE(family, name, code)
#include "libzelk/status/status.def"
#undef ZELK_STATUS
#undef ZELK_TEXT
#undef ZELK_CODE
};

// Whether the table has a row for the code: a code the library raises has a text to raise it
// with. For compile-time checks of the tables that map the library's codes.
constexpr bool HasRow(std::int32_t code) {
  for (std::int32_t row_code : kRowCodes) {
    if (row_code == code) return true;
  }
  return false;
}

// The row a code's text comes from (the first row with the code), or null for an unknown code.
const Row* Find(std::int32_t code) noexcept;

}  // namespace status

// The template of a code: library table first, then the driver table, else "(undefined error)".
std::string_view LookupErrorText(std::int32_t code) noexcept;

// The template from the driver table alone, else "(undefined error)".
std::string_view LookupDriverErrorText(std::int32_t code) noexcept;

// Whether the driver table has a row for the code.
bool IsDriverErrorCode(std::int32_t code) noexcept;
