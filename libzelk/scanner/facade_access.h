// How the scanner's system facade reaches the sub-drivers, written once: through the scanner
// state at the moment of each call, never through a pointer kept from an earlier one.
//
// The switch scan and the DMM scan are written only while their sub-driver is in use. The
// system sub-driver's items are looked up by name on every call; an unknown name is raised
// there (0x80047065). Every failure is raised as ZELKException by the session's error manager,
// so a returned status is 0 or a warning.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "libzelk/scanner/scan_signals.h"
#include "libzelk/session/entry.h"

class LibSession;
class ImpScannerState;
class ImpSystem;
class LibSystemEvent;
class LibSystemInstrumentSpecificRouteAlarm;
class LibSystemInstrumentSpecificRouteDestination;
class LibSystemInstrumentSpecificRouteSource;

namespace scanner {

// Which scan a write to both scans reaches first.
enum class ScanOrder { kSwitchFirst, kDmmFirst };

class FacadeAccess {
 public:
  FacadeAccess(LibSession* session, ImpScannerState* state) : session_(session), state_(state) {}

  LibSession& Session() const { return *session_; }
  ImpScannerState& State() const { return *state_; }

  // Hands the status to the session's error manager, which raises a negative one.
  std::int32_t Check(std::int32_t status) const;
  // Reports the failure with its first inserts and raises it.
  std::int32_t Fail(std::int32_t code, std::string p0 = {}, std::string p1 = {},
                    std::string p2 = {}) const;
  // Raises 0x80047058 (the operation, "val") for a missing output; else 0.
  std::int32_t CheckOutput(const void* val, const session::OperationName& operation) const;
  // Writes the trace line of an operation, with its argument when one is named.
  void Trace(const session::OperationName& operation) const;
  void Trace(const session::OperationName& operation, const char* argument,
             std::int32_t value) const;

  // The scanner's initialised check (0x8004701D) and its scan check (0x8007400B while a scan
  // runs, or the failure of the query that would tell), each raised when negative. A warning of
  // the scan query is handed over (queued and logged) and returned: the caller goes on.
  std::int32_t CheckInitialized() const;
  std::int32_t CheckNotScanning() const;

  bool SwitchInUse() const;
  bool DmmInUse() const;
  // Whether the scanner is initialised without the system sub-driver in use: the scanner's system
  // collections then hold no item.
  bool SystemAbsent() const;
  // Writes one routing role to each scan in use, in the order given. The status of the last
  // write made (0 or a warning, which its scan has handed over already), 0 when none is.
  std::int32_t WriteScans(ScanRole role, std::int32_t value, ScanOrder order) const;
  // The repeat count of the switch scan when the switch is in use, else of the DMM scan when the
  // DMM is, else 0.
  std::int32_t ReadRepeat(std::int32_t* repeat) const;
  // Writes the repeat count to the switch scan, then the DMM scan, each in use.
  std::int32_t WriteRepeat(std::int32_t repeat) const;

  // The backplane line and trigger id of a scan signal kind, and the value the scans in use
  // agree on (0x80074005 when they differ, 0x80074007 when none is in use).
  std::string SignalLine(std::int32_t kind) const;
  std::int32_t SignalTriggerId(std::int32_t kind) const;
  std::int32_t ScanSignal(std::int32_t kind) const;
  // The inverted sources of a line whose sources list must be empty (else 0x80074005).
  std::string LineInvertedSources(const std::string& line) const;
  // Whether an LXI event still takes the line of the scanner event as its source.
  bool EventLineInUse(std::string_view scanner_event) const;

  ImpSystem& System() const;
  LibSystemInstrumentSpecificRouteDestination& Destination(const std::string& line) const;
  LibSystemInstrumentSpecificRouteSource& RouteSource(const std::string& name) const;
  LibSystemInstrumentSpecificRouteAlarm& RouteAlarm(const std::string& name) const;
  LibSystemEvent& Event(const std::string& name) const;

 private:
  LibSession* session_;
  ImpScannerState* state_;
};

}  // namespace scanner
