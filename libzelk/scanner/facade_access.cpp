/*
 * Gives the scanner's facades one place to reach the switch scan, the DMM scan and the system
 * items, with uniform error handling. Calls go through the scanner state, which says what is in
 * use at that moment, and then to the sub-driver concerned. Some of those calls raise their own
 * failures, so their status is discarded here; others only return one, and it must pass through
 * Check to be raised. Callers therefore have to expect exceptions even from methods that return a
 * plain value.
 */
#include "libzelk/scanner/facade_access.h"

#include <utility>

#include "libzelk/scanner/scan_routing.h"
#include "libzelk/scanner/scanner_state.h"
#include "libzelk/session/driver_log.h"
#include "libzelk/session/lib_session.h"
#include "libzelk/system/imp_system.h"

namespace scanner {

std::int32_t FacadeAccess::Check(std::int32_t status) const {
  return session_->GetErrorManager().Check(status);
}

std::int32_t FacadeAccess::Fail(std::int32_t code, std::string p0, std::string p1,
                                std::string p2) const {
  ErrorManager& errors = session_->GetErrorManager();
  // Report records the code with its inserts and hands back a status; Check then turns that status
  // into the exception.
  return errors.Check(errors.Report(code, std::move(p0), std::move(p1), std::move(p2)));
}

std::int32_t FacadeAccess::CheckOutput(const void* val,
                                       const session::OperationName& operation) const {
  if (val != nullptr) return kSuccess;
  return Fail(kErrNullPointer, operation, "val");
}

void FacadeAccess::Trace(const session::OperationName& operation) const {
  session::Entry(*session_, operation).Trace();
}

void FacadeAccess::Trace(const session::OperationName& operation, const char* argument,
                         std::int32_t value) const {
  // The entry is named because it is needed twice: its log formats the argument before the entry
  // writes the line.
  const session::Entry entry(*session_, operation);
  entry.Trace({entry.Log().FormatIntArg(argument, value)});
}

std::int32_t FacadeAccess::CheckInitialized() const {
  const std::int32_t status = state_->CheckInitialized();
  // Only a negative status goes to the error manager; a warning is returned without being handed
  // over, unlike in CheckNotScanning.
  return status < 0 ? Check(status) : status;
}

std::int32_t FacadeAccess::CheckNotScanning() const {
  const std::int32_t status = state_->CheckNotScanning();
  return status != kSuccess ? Check(status) : status;
}

bool FacadeAccess::SwitchInUse() const { return state_->IsSwitchInUse(); }

bool FacadeAccess::DmmInUse() const { return state_->IsDmmInUse(); }

bool FacadeAccess::SystemAbsent() const {
  // False before initialisation too, so a caller cannot take an uninitialised scanner for one with
  // empty collections. The state is asked directly, so nothing is raised here.
  return state_->CheckInitialized() == kSuccess && !state_->IsSystemInUse();
}

std::int32_t FacadeAccess::WriteScans(ScanRole role, std::int32_t value, ScanOrder order) const {
  std::int32_t status = kSuccess;
  // A failure is raised; a warning is what is left.
  const auto write_switch = [&] {
    // Each write replaces the status instead of merging it: a warning from the first scan followed
    // by 0 from the second returns 0.
    if (SwitchInUse()) status = WriteRole(state_->GetSwitchScan(), role, value);
  };
  const auto write_dmm = [&] {
    if (DmmInUse()) status = WriteRole(state_->GetDmmScan(), role, value);
  };
  // The order matters on failure: the first write leaves by exception, so the second scan is not
  // reached and keeps its old value.
  if (order == ScanOrder::kSwitchFirst) {
    write_switch();
    write_dmm();
  } else {
    write_dmm();
    write_switch();
  }
  return status;
}

std::int32_t FacadeAccess::ReadRepeat(std::int32_t* repeat) const {
  *repeat = 0;
  // The switch scan takes precedence when both are in use; the DMM scan's count is neither read
  // nor compared.
  if (SwitchInUse()) return state_->GetSwitchScan().get_Repeat(repeat);
  if (DmmInUse()) return state_->GetDmmScan().get_Repeat(repeat);
  return kSuccess;
}

std::int32_t FacadeAccess::WriteRepeat(std::int32_t repeat) const {
  // A failure here leaves before the DMM scan is written, so the two counts can then differ.
  // Warnings are not passed on: the return value is 0 whenever the method returns.
  if (SwitchInUse()) (void)state_->GetSwitchScan().put_Repeat(repeat);  // raised
  if (DmmInUse()) (void)state_->GetDmmScan().put_Repeat(repeat);        // raised
  return kSuccess;
}

std::string FacadeAccess::SignalLine(std::int32_t kind) const {
  std::string line;
  (void)state_->GetSignalLine(kind, &line);  // raised
  return line;
}

std::int32_t FacadeAccess::SignalTriggerId(std::int32_t kind) const {
  std::int32_t id = 0;
  (void)state_->GetSignalTriggerId(kind, &id);  // raised
  return id;
}

std::int32_t FacadeAccess::ScanSignal(std::int32_t kind) const {
  std::int32_t value = 0;
  const std::int32_t status = state_->GetScanSignal(kind, &value);
  // This query returns its failures without raising them all, so a negative status is raised here;
  // otherwise the caller would take the initial 0 for a real value.
  if (status < 0) (void)Check(status);  // an unknown kind is returned, not raised
  return value;
}

std::string FacadeAccess::LineInvertedSources(const std::string& line) const {
  std::string inverted;
  (void)state_->GetLineInvertedSources(line, &inverted);  // raised
  return inverted;
}

bool FacadeAccess::EventLineInUse(std::string_view scanner_event) const {
  bool in_use = false;
  (void)state_->GetEventLine(scanner_event, &in_use);  // raised
  return in_use;
}

ImpSystem& FacadeAccess::System() const { return state_->GetSystem(); }

namespace {

// The item of that name, raised as kErrUnknownName should the collection hand out none.
template <typename Collection>
auto& Named(const FacadeAccess& access, Collection& collection, const std::string& name) {
  auto* item = collection.Item.Get(name);  // the collection raises an unknown name
  // Fail throws for this negative code, so the dereference below is reached only with an item.
  if (item == nullptr) (void)access.Fail(kErrUnknownName);
  return *item;
}

}  // namespace

LibSystemInstrumentSpecificRouteDestination& FacadeAccess::Destination(
    const std::string& line) const {
  // The routing object and its collection are fetched anew on each call, so the reference is meant
  // for immediate use and not for keeping.
  return Named(*this, *System().Routing()->routeDestinations, line);
}

LibSystemInstrumentSpecificRouteSource& FacadeAccess::RouteSource(const std::string& name) const {
  return Named(*this, *System().Routing()->routeSources, name);
}

LibSystemInstrumentSpecificRouteAlarm& FacadeAccess::RouteAlarm(const std::string& name) const {
  return Named(*this, *System().Routing()->routeAlarms, name);
}

LibSystemEvent& FacadeAccess::Event(const std::string& name) const {
  // Events hang directly off the system sub-driver, while destinations, sources and alarms are
  // reached through its routing object.
  return Named(*this, *System().Events(), name);
}

}  // namespace scanner
