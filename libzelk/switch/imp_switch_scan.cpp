/*
 * Runs scans on the switch modules: it stores the scan list, mode, delay and trigger roles, starts
 * and stops the scan, and polls the slots for its progress. The settings live in the scanSettings
 * of the shared switch state, so the setters only change that object, and InitiateScan later
 * compiles the stored list into routes and starts the engines. The setters need an idle switch,
 * while a software trigger needs a running scan; the getters for the stored settings work in both.
 * Operations trace their call first, then check the state, do the work and in general end in
 * Finish, where the error manager turns a failure into an exception.
 */
#include "libzelk/switch/imp_switch_scan.h"

#include <vector>

#include "libzelk/session/entry.h"
#include "libzelk/session/lib_session.h"
#include "libzelk/status/status.h"
#include "libzelk/switch/switch_requests.h"
#include "libzelk/switch/switch_scan_compiler.h"
#include "libzelk/switch/switch_state.h"
#include "libzelk/utils/kept_status.h"
#include "libzelk/utils/scan_control.h"
#include "libzelk/utils/string_utils.h"

namespace req = switching::request;

namespace {

// The compilation modes put_Mode accepts.
constexpr std::int32_t kFirstMode = 300;
// Both ends are accepted: 300, 301 and 302 pass, 299 and 303 are refused.
constexpr std::int32_t kLastMode = 302;

}  // namespace

// Keeps plain pointers and owns neither object. ImpSwitch declares its state before this part, so
// the state is destroyed after it.
ImpSwitchScan::ImpSwitchScan(LibSession& session, ImpSwitchState& state)
    : session_(&session), state_(&state) {}

// ---- Shapes ----

std::int32_t ImpSwitchScan::Checks(Scan scan) {
  // The order decides which code the caller sees: the first non-zero result skips the later
  // checks, so an uninitialised driver is reported as such and is not asked for its relay mode or
  // scan. Scan::kAny leaves the scanning check out; kRunning demands a scan in progress and kIdle
  // demands none.
  std::int32_t status = state_->CheckInitialized();
  if (status == 0) status = state_->CheckRelayMode(false);
  if (status == 0 && scan != Scan::kAny) status = state_->CheckScanning(scan == Scan::kRunning);
  return status;
}

void ImpSwitchScan::Trace(const session::OperationName& operation) {
  TraceCall(session_->GetDriverLog(), operation);
}

// The log object formats the argument itself, so the trace shows the value as the caller passed
// it, before a check or range test can refuse it.
void ImpSwitchScan::TraceInt(const session::OperationName& operation, const char* name,
                             std::int32_t value) {
  DriverLog& log = session_->GetDriverLog();
  TraceCall(log, operation, {log.FormatIntArg(name, value)});
}

// The parameter name is fixed, so this suits only operations whose output argument is called val.
std::int32_t ImpSwitchScan::NullOutput(const session::OperationName& operation) {
  return session_->GetErrorManager().Report(kErrNullPointer, operation, "val");
}

// The common exit. A failure leaves here as an exception; other statuses are returned, so code
// after a call that ends in Finish runs only when that call did not fail.
std::int32_t ImpSwitchScan::Finish(std::int32_t status) {
  return session_->GetErrorManager().Check(status);
}

// For operations made of several setters: it reports a bad state once, before the first setter
// runs. A zero status returns without going through the error manager.
std::int32_t ImpSwitchScan::ReportedIdleCheck() {
  const std::int32_t status = Checks(Scan::kIdle);
  return status != 0 ? Finish(status) : status;
}

// Bundles the state checks, the output argument and the body for session::Entry, so a getter
// supplies only the part that fills the value. The template is defined in this source file, so it
// can be instantiated only here; a use from another source file would not link.
template <typename T, typename Body>
std::int32_t ImpSwitchScan::Getter(const session::OperationName& operation, Scan scan, T* val,
                                   Body body) {
  return session::Entry(*session_, operation)
      .Run(
          {}, [&] { return Checks(scan); }, session::Outputs("val", val),
          [&] { return body(val); });
}

// ---- The list ----

std::int32_t ImpSwitchScan::put_List(const std::string& val) {
  DriverLog& log = session_->GetDriverLog();
  TraceCall(log, ZELK_OPERATION, {log.FormatStringArg("val", val)});
  std::int32_t status = Checks(Scan::kIdle);
  // Testing for >= 0 rather than 0 lets a warning from the checks through: the list is still
  // stored and the warning is kept as the result unless SetList fails.
  if (status >= 0) utils::Keep(&status, state_->scanSettings.SetList(*state_, val));
  return Finish(status);
}

std::int32_t ImpSwitchScan::get_List(std::string* val) {
  return Getter(ZELK_OPERATION, Scan::kAny, val, [&](std::string* out) {
    *out = state_->scanSettings.list;
    return kSuccess;
  });
}

std::int32_t ImpSwitchScan::ConfigureList(const std::string& List, std::int32_t mode) {
  DriverLog& log = session_->GetDriverLog();
  TraceCall(log, ZELK_OPERATION,
            {log.FormatStringArg("List", List), log.FormatIntArg("mode", mode)});
  // Checked before either setter, although both check again, so a running scan is reported under
  // this operation and leaves the list and mode unchanged.
  const std::int32_t checked = ReportedIdleCheck();
  if (checked < 0) return checked;
  // Each ends with the error manager's check, which throws a failure.
  const std::int32_t status = put_List(List);
  if (status < 0) return status;
  // The mode is set only once the list is accepted. With a good list and mode 303 the new list
  // stays stored, the old mode stays too, and put_Mode reports the failure. Otherwise a warning
  // from the check or the list survives as the result.
  return utils::KeptStatus(utils::KeptStatus(checked, status), put_Mode(mode));
}

std::int32_t ImpSwitchScan::Initiate() {
  Trace(ZELK_OPERATION);
  // The plain start uses no start mask and asks for no extra clearing, so the mode alone decides
  // whether standing connections are dropped.
  return InitiateScan(0, false);
}

// Steps in order: check, clear the old lists on the modules, drop standing connections, compile,
// start, and only then commit the images. Each step needs the earlier ones to have succeeded, and
// the commanded images are replaced only after the modules have accepted the start.
std::int32_t ImpSwitchScan::InitiateScan(std::int32_t startMask, bool clearConnections) {
  SwitchScanSettings& settings = state_->scanSettings;
  // A module's warning on the way (the scanning query, the clear, the trigger routes, the start)
  // lets the start go on and is what it reports, unless a failure comes after it.
  std::int32_t status = Checks(Scan::kIdle);
  if (status >= 0 && settings.entries.empty()) status = kErrNoScanList;
  if (status < 0) return Finish(status);

  // A list left on a module would run on into the new one: a failed clear ends the start.
  utils::Keep(&status, settings.ClearScan());
  if (status < 0) return Finish(status);

  // Only mode 302 without clearConnections keeps the standing routes. Modes 300 and 301, or
  // clearConnections in whatever mode, disconnect everything first, and this must come before the
  // compilation is built on the state.
  if (settings.Mode != 302 || clearConnections) {
    utils::Keep(&status, state_->routeTable.DisconnectAll(state_->moduleStore.CommandedImages()));
  }
  // Built even when the disconnect failed, because the failure branch below needs the object.
  // Compile is then skipped, so there are no routes of its own to release.
  switching::ScanCompilation compilation(*state_, clearConnections);
  if (status >= 0) utils::Keep(&status, compilation.Compile());
  if (status >= 0) utils::Keep(&status, settings.StartScan(startMask));
  if (status >= 0) {
    // The relay state the list leaves is now the switch model's state.
    state_->moduleStore.CommandedImages() = std::move(compilation.WorkingImages());
  } else {
    // The routes the compilation made go again; the images stay as they were.
    (void)compilation.ReleaseMade();  // the compilation's failure is the one to report
  }
  return Finish(status);
}

// ---- Settings ----

std::int32_t ImpSwitchScan::get_Continuous(bool* val) {
  return Getter(ZELK_OPERATION, Scan::kAny, val, [&](bool* out) {
    *out = state_->scanSettings.Continuous;
    return kSuccess;
  });
}

std::int32_t ImpSwitchScan::put_Continuous(bool val) {
  DriverLog& log = session_->GetDriverLog();
  TraceCall(log, ZELK_OPERATION, {log.FormatBoolArg("val", val ? 1 : 0)});
  // A change is refused while a scan runs, so the stored settings keep describing the scan that
  // was started. The value is only stored; no request goes to a module here.
  const std::int32_t status = Checks(Scan::kIdle);
  if (status >= 0) state_->scanSettings.Continuous = val;
  return Finish(status);
}

std::int32_t ImpSwitchScan::get_Repeat(std::int32_t* val) {
  return Getter(ZELK_OPERATION, Scan::kAny, val, [&](std::int32_t* out) {
    *out = state_->scanSettings.Repeat;
    return kSuccess;
  });
}

std::int32_t ImpSwitchScan::put_Repeat(std::int32_t val) {
  TraceInt(ZELK_OPERATION, "val", val);
  const std::int32_t status = Checks(Scan::kIdle);
  if (status >= 0) state_->scanSettings.Repeat = val;
  return Finish(status);
}

std::int32_t ImpSwitchScan::get_Delay(double* val) {
  return Getter(ZELK_OPERATION, Scan::kAny, val, [&](double* out) {
    *out = state_->scanSettings.Delay;
    return kSuccess;
  });
}

std::int32_t ImpSwitchScan::put_Delay(double val) {
  DriverLog& log = session_->GetDriverLog();
  TraceCall(log, ZELK_OPERATION, {log.FormatDoubleArg("val", val)});
  std::int32_t status = Checks(Scan::kIdle);
  // Not a number, infinite or too long for the start request's seconds: refused like a negative
  // delay.
  if (status >= 0 && !utils::IsValidScanDelay(val)) {
    // The inserts follow the message template of kErrInvalidValue: the value as text, the
    // operation name, then the parameter name.
    status = session_->GetErrorManager().Report(kErrInvalidValue, utils::doubleToString(val),
                                                ZELK_OPERATION, "val");
  }
  // A refused delay has made status negative by now, so the previous delay stays in force.
  if (status >= 0) state_->scanSettings.Delay = val;
  return Finish(status);
}

std::int32_t ImpSwitchScan::get_Mode(std::int32_t* val) {
  return Getter(ZELK_OPERATION, Scan::kAny, val, [&](std::int32_t* out) {
    *out = state_->scanSettings.Mode;
    return kSuccess;
  });
}

std::int32_t ImpSwitchScan::put_Mode(std::int32_t val) {
  TraceInt(ZELK_OPERATION, "val", val);
  std::int32_t status = Checks(Scan::kIdle);
  // The range is tested whatever the checks gave: mode 303 during a running scan yields
  // kErrInvalidValue, not the scanning error. A valid mode is stored only when the checks passed.
  if (val < kFirstMode || val > kLastMode) {
    // Reported also after a failed check, whose code it replaces.
    status = session_->GetErrorManager().Report(kErrInvalidValue, utils::intToString(val),
                                                ZELK_OPERATION, "val");
  } else if (status >= 0) {
    state_->scanSettings.Mode = val;
  }
  return Finish(status);
}

// Asks only for initialisation, not for the relay mode, so the dimensions can be read where the
// Getter-based calls would be refused. The same holds for the row count.
std::int32_t ImpSwitchScan::get_NumberOfColumns(std::int32_t* val) {
  return session::Entry(*session_, ZELK_OPERATION)
      .Run(
          {}, [&] { return state_->CheckInitialized(); }, session::Outputs("val", val),
          [&] {
            *val = state_->scanSettings.NumberOfColumns;
            return kSuccess;
          });
}

std::int32_t ImpSwitchScan::get_NumberOfRows(std::int32_t* val) {
  return session::Entry(*session_, ZELK_OPERATION)
      .Run(
          {}, [&] { return state_->CheckInitialized(); }, session::Outputs("val", val),
          [&] {
            *val = state_->scanSettings.NumberOfRows;
            return kSuccess;
          });
}

// Does not use Getter, because the result must not pass through Finish and the relay mode is not
// checked. The null test comes before the query, which gets val to write its answer to.
std::int32_t ImpSwitchScan::get_IsScanning(bool* val) {
  Trace(ZELK_OPERATION);
  std::int32_t status = state_->CheckInitialized();
  if (status == 0 && val == nullptr) return NullOutput(ZELK_OPERATION);
  if (status == 0) status = state_->scanSettings.IsScanning(val);
  // Never thrown: the caller polls.
  return status;
}

// ---- Trigger roles ----

std::int32_t ImpSwitchScan::GetRole(const session::OperationName& operation, std::int32_t role,
                                    std::int32_t* val) {
  return Getter(operation, Scan::kAny, val,
                [&](std::int32_t* out) { return state_->scanSettings.GetRole(role, out); });
}

std::int32_t ImpSwitchScan::PutRole(const session::OperationName& operation, std::int32_t role,
                                    std::int32_t val) {
  TraceInt(operation, "val", val);
  std::int32_t status = Checks(Scan::kIdle);
  if (status >= 0) utils::Keep(&status, state_->scanSettings.SetRole(role, val));
  return Finish(status);
}

// Sets a group of three roles so that only the third carries val; the first two get the neutral
// value of their kind, immediate for inputs and none for outputs. For example put_Input(5) makes
// the init trigger and the secondary input immediate and then the primary input 5. A failure stops
// the sequence, and roles already set keep their new values.
std::int32_t ImpSwitchScan::SetRoles(const session::OperationName& operation, std::int32_t val,
                                     std::int32_t first, std::int32_t second, std::int32_t third) {
  TraceInt(operation, "val", val);
  SwitchScanSettings& settings = state_->scanSettings;
  std::int32_t status = Checks(Scan::kIdle);
  const bool input = utils::IsInputRole(third);
  const std::int32_t others = input ? utils::kRoleImmediate : utils::kRoleNone;
  if (status >= 0) utils::Keep(&status, settings.SetRole(first, others));
  if (status >= 0) utils::Keep(&status, settings.SetRole(second, others));
  if (status >= 0) utils::Keep(&status, settings.SetRole(third, val));
  return Finish(status);
}

std::int32_t ImpSwitchScan::put_Input(std::int32_t val) {
  return SetRoles(ZELK_OPERATION, val, utils::kInitTrigger, utils::kSecondaryInput,
                  utils::kPrimaryInput);
}

std::int32_t ImpSwitchScan::put_AdvancedOutput(std::int32_t val) {
  return SetRoles(ZELK_OPERATION, val, utils::kCompleteTrigger, utils::kSecondaryOutput,
                  utils::kPrimaryOutput);
}

// The reverse of SetRoles: the wanted role is a valid answer only while the two others still hold
// the neutral value. If one was set separately to something else, the single value would
// misdescribe the group, so kErrTriggersInconsistent is returned and the output is not written.
std::int32_t ImpSwitchScan::PairedRole(const session::OperationName& operation, std::int32_t* val,
                                       std::int32_t wanted, std::int32_t other1,
                                       std::int32_t other2, std::int32_t others) {
  return Getter(operation, Scan::kAny, val, [&](std::int32_t* out) {
    const SwitchScanSettings& settings = state_->scanSettings;
    std::int32_t value = 0, first = 0, second = 0;
    std::int32_t status = settings.GetRole(wanted, &value);
    if (status == 0) status = settings.GetRole(other1, &first);
    if (status == 0) status = settings.GetRole(other2, &second);
    if (status != 0) return status;
    if (first != others || second != others) return kErrTriggersInconsistent;
    *out = value;
    return kSuccess;
  });
}

std::int32_t ImpSwitchScan::get_Input(std::int32_t* val) {
  return PairedRole(ZELK_OPERATION, val, utils::kPrimaryInput, utils::kSecondaryInput,
                    utils::kInitTrigger, utils::kRoleImmediate);
}

std::int32_t ImpSwitchScan::get_AdvancedOutput(std::int32_t* val) {
  return PairedRole(ZELK_OPERATION, val, utils::kPrimaryOutput, utils::kSecondaryOutput,
                    utils::kCompleteTrigger, utils::kRoleNone);
}

// Applies delay, input and output in that order and stops at the first failure. A refused delay
// leaves the roles untouched, while a refused output leaves the new delay and input stored. Finish
// is not needed at the end, since each setter has already gone through it.
std::int32_t ImpSwitchScan::ConfigureTrigger(double ScanDelay, std::int32_t TriggerInput,
                                             std::int32_t AdvancedOutput) {
  DriverLog& log = session_->GetDriverLog();
  TraceCall(
      log, ZELK_OPERATION,
      {log.FormatDoubleArg("ScanDelay", ScanDelay), log.FormatIntArg("TriggerInput", TriggerInput),
       log.FormatIntArg("AdvancedOutput", AdvancedOutput)});
  std::int32_t status = ReportedIdleCheck();
  if (status < 0) return status;
  // Each ends with the error manager's check, which throws a failure.
  utils::Keep(&status, put_Delay(ScanDelay));
  if (status >= 0) utils::Keep(&status, put_Input(TriggerInput));
  if (status >= 0) utils::Keep(&status, put_AdvancedOutput(AdvancedOutput));
  return status;
}

// ---- Running scans ----

std::int32_t ImpSwitchScan::SendSoftwareTrigger() {
  Trace(ZELK_OPERATION);
  std::int32_t status = Checks(Scan::kRunning);
  if (status >= 0) utils::Keep(&status, state_->scanSettings.SendSoftwareTrigger());
  return Finish(status);
}

std::int32_t ImpSwitchScan::Abort() {
  Trace(ZELK_OPERATION);
  // The relay mode is not checked, unlike in Checks, so it cannot add an error of its own to an
  // abort. With no scan running, the failed check is still the result after a successful abort.
  std::int32_t status = state_->CheckInitialized();
  if (status == 0) status = state_->CheckScanning(true);
  // The engines are stopped and their lists cleared whatever the checks found. The abort's
  // failure wins over the check's; a warning never hides a failure of either.
  const std::int32_t aborted = state_->scanSettings.AbortScan();
  return Finish(utils::KeptStatus(status, aborted));
}

std::int32_t ImpSwitchScan::WaitForScanComplete(std::int32_t MaxTimeMilliseconds) {
  TraceInt(ZELK_OPERATION, "MaxTimeMilliseconds", MaxTimeMilliseconds);
  std::int32_t status = Checks(Scan::kAny);
  // The wait takes its time budget through a pointer, so it gets a local copy; what is left of it
  // is dropped here.
  std::int32_t remaining = MaxTimeMilliseconds;
  if (status == 0) status = WaitUntilIdle(&remaining);
  return Finish(status);
}

std::int32_t ImpSwitchScan::WaitUntilIdle(std::int32_t* remainingMilliseconds) {
  const std::vector<std::int32_t> slots = state_->SwitchSlots();
  return utils::WaitUntilIdle(session_->GetConnectionManager().GetClient(0), slots,
                              remainingMilliseconds, kErrMaxTimeExceeded);
}

// Works in two passes: it first sends the request to the slots, then collects the replies and
// picks one slot's answer for the outputs. The slots can thus prepare their replies at the same
// time, and the answers lie close together in time.
std::int32_t ImpSwitchScan::GetScanStatus(bool* scanning, std::int32_t* scanState,
                                          std::int32_t* currentStep, std::int32_t* armCount) {
  std::int32_t status = Checks(Scan::kAny);
  if (status != 0) return Finish(status);
  const std::vector<std::int32_t> slots = state_->SwitchSlots();
  NetClient* client = session_->GetConnectionManager().GetClient(0);
  // Counts the requests that went out. If sending to the third slot fails, asked is 2 and the
  // second pass still reads the replies of the first two, so none stays unread on the link.
  std::size_t asked = 0;
  while (asked < slots.size()) {
    const std::int32_t rc = net::Send({client, slots[asked]}, req::kScanStatus);
    if (rc != 0) {
      status = rc;
      break;
    }
    ++asked;
  }
  // Error first, then scanning, then the lowest step: the slot that tells most about the scan.
  bool chosen = false;
  utils::ScanStatus best;
  for (std::size_t i = 0; i < asked; ++i) {
    utils::ScanStatus reply;
    const std::int32_t rc = utils::ReceiveScanStatus({client, slots[i]}, &reply);
    // The first failure stays; a warned reply is an answer and takes part in the choice.
    if (status >= 0) utils::Keep(&status, rc);
    // A failed reply has no usable fields, but the loop goes on because the later slots have been
    // asked too and their replies must be read.
    if (rc < 0) continue;
    const bool sameError = (reply.scanError == 0) == (best.scanError == 0);
    // Example: a scanning slot at step 7 is replaced by one at step 4, and that by a slot with a
    // scan error at step 9. An error-free slot at step 1 no longer displaces it. On a full tie the
    // earlier slot stays.
    const bool better =
        !chosen || (reply.scanError != 0 && best.scanError == 0) ||
        (sameError && ((reply.scanning && !best.scanning) ||
                       (reply.scanning == best.scanning && reply.step < best.step)));
    if (better) {
      chosen = true;
      best = reply;
    }
  }
  // Without a usable reply the outputs are left as they were. A caller may pass null for a value
  // it does not want.
  if (chosen) {
    if (scanning != nullptr) *scanning = best.scanning;
    if (scanState != nullptr) *scanState = best.state;
    if (currentStep != nullptr) *currentStep = best.step;
    if (armCount != nullptr) *armCount = best.armCount;
    // The scan's own error becomes the result only if the communication did not fail. The outputs
    // are already written by then, so they hold the step and state even when Finish throws.
    if (status >= 0) utils::Keep(&status, best.scanError);
  }
  return Finish(status);
}

std::int32_t ImpSwitchScan::CheckScanErrors() {
  std::int32_t status = state_->CheckInitialized();
  if (status != 0) return Finish(status);
  NetClient* client = session_->GetConnectionManager().GetClient(0);
  // Unlike GetScanStatus, each slot is asked and read before the next one, so stopping early
  // leaves no reply of a later slot waiting.
  for (std::int32_t slot : state_->SwitchSlots()) {
    std::int32_t rc = net::Send({client, slot}, req::kScanStatus);
    utils::ScanStatus reply;
    if (rc == 0) rc = utils::ReceiveScanStatus({client, slot}, &reply);
    // A warned reply's scan error counts, and the slots after it are asked.
    if (rc >= 0 && reply.scanError < 0) rc = reply.scanError;
    utils::Keep(&status, rc);
    // The first failing slot in slot order gives the result; a warning is kept and the remaining
    // slots are still asked.
    if (status < 0) break;
  }
  return Finish(status);
}
