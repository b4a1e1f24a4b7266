// The backplane-line routing of the scanner, over the scans and the system collections it is
// given: the common value of a scan signal across the scans in use, the reset routing written to
// a scan, the inverted sources of a line that must have no plain source, whether an LXI event
// listens to a scanner event's line, and the DMM route channel of a stored configuration. The
// scanner state applies these to its sub-drivers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "libzelk/scanner/scan_signals.h"
#include "libzelk/status/status.h"

class LibSystemInstrumentSpecificRouteDestinations;
class LibSystemEvents;

namespace scanner {

// The getter and setter of each trigger-routing role of a scan class (ImpSwitchScan,
// ImpDmmScan), in the order of ScanRole.
template <typename Scan>
struct RoleAccess {
  std::int32_t (Scan::*get)(std::int32_t*);
  std::int32_t (Scan::*put)(std::int32_t);
};
template <typename Scan>
inline constexpr std::array<RoleAccess<Scan>, 6> kRoleAccess = {{
    {&Scan::get_InitTrigger, &Scan::put_InitTrigger},
    {&Scan::get_CompleteTrigger, &Scan::put_CompleteTrigger},
    {&Scan::get_PrimaryInput, &Scan::put_PrimaryInput},
    {&Scan::get_PrimaryOutput, &Scan::put_PrimaryOutput},
    {&Scan::get_SecondaryInput, &Scan::put_SecondaryInput},
    {&Scan::get_SecondaryOutput, &Scan::put_SecondaryOutput},
}};

template <typename Scan>
std::int32_t ReadRole(Scan& scan, ScanRole role, std::int32_t* val) {
  return (scan.*kRoleAccess<Scan>[static_cast<std::size_t>(role)].get)(val);
}

template <typename Scan>
std::int32_t WriteRole(Scan& scan, ScanRole role, std::int32_t val) {
  return (scan.*kRoleAccess<Scan>[static_cast<std::size_t>(role)].put)(val);
}

// Reads one role of one scan in use.
using RoleReader = std::function<std::int32_t(ScanRole, std::int32_t*)>;

// The value the scans in use (switch first, then DMM) agree on for a signal kind: every role of
// the kind, of every scan, must hold the first value read. kErrUnknownError (value 0) for an
// unknown kind, kErrNoAddInCard when no scan is in use, kErrScannerInconsistent when they differ;
// a reader's failure is returned as it is.
[[nodiscard]] std::int32_t CommonScanSignal(std::int32_t kind, std::span<const RoleReader> scans,
                                            std::int32_t* value);

// Writes the reset routing (kResetRouting) to one scan, in order. The setters raise their own
// failures; a returned failure stops the writing.
template <typename Scan>
[[nodiscard]] std::int32_t WriteResetRouting(Scan& scan) {
  for (const RoleValue& row : kResetRouting) {
    const std::int32_t status = WriteRole(scan, row.role, row.value);
    if (status < 0) return status;
  }
  return 0;
}

// The inverted sources of a backplane line's route destination, which must have no plain
// sources (kErrScannerInconsistent otherwise). An unknown line raises there.
[[nodiscard]] std::int32_t LineInvertedSources(
    LibSystemInstrumentSpecificRouteDestinations& destinations, std::string_view line,
    std::string* inverted);

// Whether an LXI event (not a backplane line itself) takes the line of the scanner event as its
// source. kErrUnknownError for a name other than "ScanStepComplete" and "ScanListComplete".
[[nodiscard]] std::int32_t EventLineInUse(LibSystemEvents& events, std::string_view event,
                                          bool* in_use);

// The DMM route channel of a stored configuration, from its function (and transducer for
// temperature) as the lookups give them. kErrFunctionInvalid for a function without a route; a
// ZELKException of a lookup is caught and its code returned.
using ConfigurationLookup = std::function<std::int32_t(const std::string&)>;
[[nodiscard]] std::int32_t DmmRouteName(const ConfigurationLookup& function_of,
                                        const ConfigurationLookup& transducer_of,
                                        const std::string& configuration, std::string* route);

}  // namespace scanner
