// The backplane-line routing of the scanner, over the scans and the system collections it is
// given: the common value of a scan signal across the scans in use, the reset routing written to
// a scan, the inverted sources of a line that must have no plain source, whether an LXI event
// listens to a scanner event's line, and the DMM route channel of a stored configuration. The
// scanner state applies these to its sub-drivers.
#pragma once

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

// The getter or setter of one trigger-routing role of a scan (ImpSwitchScan, ImpDmmScan).
template <typename Scan>
std::int32_t ReadRole(Scan& scan, ScanRole role, std::int32_t* val) {
  switch (role) {
    case ScanRole::kInitTrigger:
      return scan.get_InitTrigger(val);
    case ScanRole::kCompleteTrigger:
      return scan.get_CompleteTrigger(val);
    case ScanRole::kPrimaryInput:
      return scan.get_PrimaryInput(val);
    case ScanRole::kPrimaryOutput:
      return scan.get_PrimaryOutput(val);
    case ScanRole::kSecondaryInput:
      return scan.get_SecondaryInput(val);
    case ScanRole::kSecondaryOutput:
      return scan.get_SecondaryOutput(val);
  }
  return kErrUnknownError;
}

template <typename Scan>
std::int32_t WriteRole(Scan& scan, ScanRole role, std::int32_t val) {
  switch (role) {
    case ScanRole::kInitTrigger:
      return scan.put_InitTrigger(val);
    case ScanRole::kCompleteTrigger:
      return scan.put_CompleteTrigger(val);
    case ScanRole::kPrimaryInput:
      return scan.put_PrimaryInput(val);
    case ScanRole::kPrimaryOutput:
      return scan.put_PrimaryOutput(val);
    case ScanRole::kSecondaryInput:
      return scan.put_SecondaryInput(val);
    case ScanRole::kSecondaryOutput:
      return scan.put_SecondaryOutput(val);
  }
  return kErrUnknownError;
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
