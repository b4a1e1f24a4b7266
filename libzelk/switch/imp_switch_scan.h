// The switch sub-driver's scan object. Its settings live in the switch state's SwitchScanSettings;
// each operation traces, checks the sub-driver's state, works on the settings or the modules'
// scan engines and ends with the error manager's check. The scanner reaches the start, the wait,
// the status and the trigger roles through the operations that are not part of the interface.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/session/entry.h"
#include "libzelk/session/property_delegate.h"
#include "libzelk/switch/switch_interfaces.h"
#include "libzelk/utils/scan_control.h"

class LibSession;
class ImpSwitchState;

class ImpSwitchScan : public LibSwitchScan {
 public:
  ImpSwitchScan(LibSession& session, ImpSwitchState& state);

#include "libzelk/switch/imp_switch_scan.inc"

  // ---- For the scanner ----

  // Compiles the list into every switch slot's scan list, uploads it and starts the scans with
  // the start mask (ANDed with the inputs that wait). With clearConnections every route is
  // released first, and a step's end ";" does not make it wait for its input. On success the
  // relay state the list leaves becomes the commanded images; on failure the routes the
  // compilation made are released and the images stay. A module's warning is a success for the
  // steps after it (a warned start did start) and is the result unless a failure follows.
  std::int32_t InitiateScan(std::int32_t startMask, bool clearConnections);
  // Waits for every switch slot's scan to end within *remainingMilliseconds (negative: the
  // longest budget), which then holds what is left of it. Neither traced nor checked; the status
  // is returned as it is.
  std::int32_t WaitUntilIdle(std::int32_t* remainingMilliseconds);
  // The status of every switch slot's engine merged: a slot with a scan error wins over a clean
  // one, a scanning one over an idle one, then the lowest step; a reply that warned takes part.
  // The first failure is the result, else the chosen slot's scan error, else the last warning.
  std::int32_t GetScanStatus(bool* scanning, std::int32_t* scanState, std::int32_t* currentStep,
                             std::int32_t* armCount);
  // The first failure or negative scan error of the switch slots, in slot order, else the last
  // warning: a warned reply's scan error counts and the slots after it are asked.
  std::int32_t CheckScanErrors();

  std::int32_t get_Repeat(std::int32_t* val);
  std::int32_t put_Repeat(std::int32_t val);

  const PropertyDelegate<ImpSwitchScan, std::int32_t> Repeat{this, &ImpSwitchScan::get_Repeat,
                                                             &ImpSwitchScan::put_Repeat};
  // The six trigger roles, their getters, setters and delegates (written from the member table).
#include "libzelk/switch/imp_switch_scan_roles.inc"

 private:
  // The checks of the operation table, in order: I initialised, R relay mode off, then N not
  // scanning or S scanning when asked.
  enum class Scan { kAny, kIdle, kRunning };
  std::int32_t Checks(Scan scan);
  // Trace line with no argument, or with one named value.
  void Trace(const session::OperationName& operation);
  void TraceInt(const session::OperationName& operation, const char* name, std::int32_t value);
  // The shape of the plain getters and setters: trace, checks, then the body.
  template <typename T, typename Body>
  std::int32_t Getter(const session::OperationName& operation, Scan scan, T* val, Body body);
  // The getter and setter of the trigger role `role` (1 to 6), under the role's own operation.
  std::int32_t GetRole(const session::OperationName& operation, std::int32_t role,
                       std::int32_t* val);
  std::int32_t PutRole(const session::OperationName& operation, std::int32_t role,
                       std::int32_t val);
  // Sets three roles in order, stopping at the first failure.
  std::int32_t SetRoles(const session::OperationName& operation, std::int32_t val,
                        std::int32_t first, std::int32_t second, std::int32_t third);
  // The value of `wanted` when the two others hold `others`, else kErrTriggersInconsistent.
  std::int32_t PairedRole(const session::OperationName& operation, std::int32_t* val,
                          std::int32_t wanted, std::int32_t other1, std::int32_t other2,
                          std::int32_t others);
  std::int32_t NullOutput(const session::OperationName& operation);
  std::int32_t Finish(std::int32_t status);
  // The checks of an operation whose steps report their own statuses: not scanning, a failure
  // raised, a warning of the scanning query reported here and returned, so the steps go on.
  std::int32_t ReportedIdleCheck();

  LibSession* session_;
  ImpSwitchState* state_;
};
