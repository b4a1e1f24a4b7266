/*
 * Answers routing questions over the scans and collections the caller passes in, and keeps no
 * state between calls. Signal kinds, event names and measurement functions are first turned into
 * roles, lines or route names by the tables of scan_signals; a key those tables do not know
 * becomes an error code here. A negative status from a reader or a collection ends the work and is
 * passed back as it came.
 */
#include "libzelk/scanner/scan_routing.h"

#include <optional>

#include "libzelk/session/zelk_exception.h"
#include "libzelk/status/status.h"
#include "libzelk/system/system_interfaces.h"

namespace scanner {

std::int32_t CommonScanSignal(std::int32_t kind, std::span<const RoleReader> scans,
                              std::int32_t* value) {
  const ScanSignal* signal = FindScanSignal(kind);
  if (signal == nullptr) {
    *value = 0;
    return kErrUnknownError;
  }
  // Optional, so that a role value of 0 (kNoOutput) still counts as a value read. For kind 6 with
  // both scans in use, four reads must agree, for example 1003 each time.
  std::optional<std::int32_t> common;
  for (const RoleReader& read : scans) {
    // Bounded by role_count, not by the array size: a one-role row leaves its second slot at
    // kInitTrigger, which would otherwise be compared as well.
    for (std::int32_t i = 0; i < signal->role_count; ++i) {
      std::int32_t role_value = 0;
      const std::int32_t status = read(signal->roles[static_cast<std::size_t>(i)], &role_value);
      if (status < 0) return status;
      if (!common) {
        common = role_value;
      } else if (*common != role_value) {
        return kErrScannerInconsistent;
      }
    }
  }
  // Each table row has at least one role, so nothing read means that `scans` was empty.
  if (!common) return kErrNoAddInCard;
  *value = *common;
  return kSuccess;
}

std::int32_t LineInvertedSources(LibSystemInstrumentSpecificRouteDestinations& destinations,
                                 std::string_view line, std::string* inverted) {
  LibSystemInstrumentSpecificRouteDestination* item = destinations.get_Item(std::string(line));
  if (item == nullptr) return kErrUnknownName;
  std::string sources;
  std::int32_t status = item->SourcesList.Get(&sources);
  if (status < 0) return status;
  if (!sources.empty()) return kErrScannerInconsistent;
  return item->InvertedSourcesList.Get(inverted);
}

std::int32_t EventLineInUse(LibSystemEvents& events, std::string_view event, bool* in_use) {
  const std::string_view line = ScannerEventLine(event);
  if (line.empty()) return kErrUnknownError;
  *in_use = false;
  std::int32_t count = 0;
  std::int32_t status = events.Count.Get(&count);
  if (status < 0) return status;
  // The collection counts from 1, so `count` itself is a valid index.
  for (std::int32_t index = 1; index <= count; ++index) {
    const std::string name = events.get_Name(index);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. It skips the entries of the backplane lines themselves.
    if (name.rfind("BPL", 0) == 0) continue;
    LibSystemEvent* item = events.get_Item(name);
    if (item == nullptr) continue;
    std::string source;
    status = item->Source.Get(&source);
    if (status < 0) return status;
    // The loop goes on after a match, so a failing source read further on still fails the call.
    if (source == line) *in_use = true;
  }
  return kSuccess;
}

std::int32_t DmmRouteName(const ConfigurationLookup& function_of,
                          const ConfigurationLookup& transducer_of,
                          const std::string& configuration, std::string* route) {
  try {
    const std::int32_t function = function_of(configuration);
    // The transducer is looked up only for temperature. Both lookups may throw, so both stay
    // inside the try.
    const std::string_view found = function == kFunctionTemperature
                                       ? DmmRouteOfTransducer(transducer_of(configuration))
                                       : DmmRouteOfFunction(function);
    if (found.empty()) return kErrFunctionInvalid;
    *route = std::string(found);
    return kSuccess;
  } catch (const ZELKException& e) {
    return e.GetCode();
  }
}

}  // namespace scanner
