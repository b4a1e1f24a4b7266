/*
 * Turns calls made in the scanner's terms into calls on the system sub-driver and, where a scan is
 * involved, into routing values of the switch scan and the DMM scan. The events and the trigger do
 * the real translation: on writing, a scanner name becomes a backplane line plus a value for the
 * scans, and on reading the line becomes the name again. An event's slope depends on its source,
 * so the source has to be set before the slope. The event log, the time and the LXI domain are
 * passed straight on. The root builds the children, owns them and hands them out as plain
 * pointers.
 */
#include "libzelk/scanner/scanner_system.h"

#include <new>
#include <utility>

#include "libzelk/scanner/scanner_system_items.h"
#include "libzelk/scanner/source_lists.h"
#include "libzelk/session/entry.h"
#include "libzelk/session/error_text.h"
#include "libzelk/session/zelk_exception.h"
#include "libzelk/system/imp_system.h"
#include "libzelk/utils/string_utils.h"

namespace {

// The scan's two outputs as event sources: the signal kind whose line an LXI event takes as its
// source, and the routing role of the scans that drives that line. The order is the order in
// which an output that no event takes any more is turned off.
struct ScanOutput {
  // Compared exactly, including case, unlike the fixed trigger sources.
  std::string_view name;
  // Selects both the backplane line (SignalLine) and the number the scans are given for it
  // (SignalTriggerId), so the two stay in step.
  std::int32_t kind;
  scanner::ScanRole role;
};
// Kind 2 belongs to the line "BPL5" and kind 6 to "BPL3".
constexpr ScanOutput kScanOutputs[] = {
    {"ScanListComplete", 2, scanner::ScanRole::kCompleteTrigger},
    {"ScanStepComplete", 6, scanner::ScanRole::kSecondaryOutput},
};

// The result points into the static table and stays valid. Null is the normal answer for an
// ordinary LXI source, and callers use it to tell the two sorts of source apart.
const ScanOutput* FindScanOutput(std::string_view name) {
  for (const ScanOutput& output : kScanOutputs) {
    if (output.name == name) return &output;
  }
  return nullptr;
}

// The trigger input of the scans (SecondaryInput) and its line.
constexpr std::int32_t kTriggerKind = 5;

}  // namespace

// ---- LXI events ----

ImpScannerSystemEvent::ImpScannerSystemEvent(std::string name, LibSession* session,
                                             ImpScannerState* state)
    : name_(std::move(name)), access_(session, state) {}

// The event is looked up by name at each call, so no reference into the sub-driver is kept between
// calls.
LibSystemEvent& ImpScannerSystemEvent::Target() const { return access_.Event(name_); }

// The source goes first because put_Slope reads it back to decide whether to invert. With
// "ScanListComplete" as the new source, a slope of 1 reaches the event as 0; written before the
// source, it would be judged by the old one. The drive mode goes last, after the settings it puts
// to use.
std::int32_t ImpScannerSystemEvent::Configure(std::int32_t driveMode, const std::string& source,
                                              const std::string& destinationPath,
                                              std::int32_t slope) {
  // Each step raises its failure, which ends the sequence.
  (void)put_Source(source);
  (void)put_Slope(slope);
  (void)put_DestinationPath(destinationPath);
  (void)put_DriveMode(driveMode);
  return access_.Check(kSuccess);
}

std::int32_t ImpScannerSystemEvent::get_Source(std::string* val) {
  (void)access_.CheckOutput(val, ZELK_OPERATION);  // raised
  // Read into a local, so that *val stays untouched when the source is refused.
  std::string source;
  (void)Target().Source.Get(&source);  // a failure is raised
  for (const ScanOutput& output : kScanOutputs) {
    if (source == access_.SignalLine(output.kind)) {
      *val = std::string(output.name);
      return access_.Check(kSuccess);
    }
  }
  // This test has to follow the loop: the lines of the two scan outputs are backplane names as
  // well and would be refused here.
  if (scanner::IsBackplaneName(source)) return access_.Fail(kErrBackplaneSource);
  *val = std::move(source);
  return access_.Check(kSuccess);
}

// Works in three steps: route the scans' output to its line, give the event that line, then turn
// off outputs left without an event. For "ScanStepComplete" the scans get the trigger id of kind 6
// and the event gets "BPL3"; an ordinary LXI name goes to the event unchanged and no output is
// routed for it.
std::int32_t ImpScannerSystemEvent::put_Source(const std::string& val) {
  if (scanner::IsBackplaneName(val)) return access_.Fail(kErrBackplaneSource);
  std::string source = val;
  if (const ScanOutput* output = FindScanOutput(val)) {
    (void)access_.WriteScans(output->role, access_.SignalTriggerId(output->kind),
                             scanner::ScanOrder::kSwitchFirst);
    source = access_.SignalLine(output->kind);
  }
  (void)Target().Source.Put(source);  // a failure is raised
  // A scan output that no LXI event takes any more stops driving its line.
  for (const ScanOutput& output : kScanOutputs) {
    // The test runs after the new source is written, so the line this event has just left no
    // longer counts on its account. The output chosen now is skipped by name, without asking.
    if (output.name == val || access_.EventLineInUse(output.name)) continue;
    (void)access_.WriteScans(output.role, scanner::kNoOutput, scanner::ScanOrder::kSwitchFirst);
  }
  return access_.Check(kSuccess);
}

std::int32_t ImpScannerSystemEvent::get_DestinationPath(std::string* val) {
  return Target().DestinationPath.Get(val);
}

std::int32_t ImpScannerSystemEvent::put_DestinationPath(const std::string& val) {
  return Target().DestinationPath.Put(val);
}

// Relies on get_Source to turn the line back into a scanner name. When the event sits on another
// backplane line, get_Source fails, and so do the slope calls that ask here.
bool ImpScannerSystemEvent::OnScannerEvent() {
  std::string source;
  (void)get_Source(&source);  // a failure is raised
  return FindScanOutput(source) != nullptr;
}

namespace {
// Swaps 0 and 1, so applying it on both put and get returns the caller's value. Any other value
// also becomes 0.
std::int32_t InvertedSlope(std::int32_t slope) { return slope == 0 ? 1 : 0; }
}  // namespace

std::int32_t ImpScannerSystemEvent::get_Slope(std::int32_t* val) {
  (void)access_.CheckOutput(val, ZELK_OPERATION);  // raised
  std::int32_t slope = 0;
  (void)Target().Slope.Get(&slope);  // a failure is raised
  *val = OnScannerEvent() ? InvertedSlope(slope) : slope;
  return access_.Check(kSuccess);
}

// For a scanner event a slope of 0 is stored as 1, and get_Slope turns it back into 0. The stored
// slope is not adjusted when put_Source changes the source later, so the slope then has to be set
// again.
std::int32_t ImpScannerSystemEvent::put_Slope(std::int32_t val) {
  return Target().Slope.Put(OnScannerEvent() ? InvertedSlope(val) : val);
}

std::int32_t ImpScannerSystemEvent::get_DriveMode(std::int32_t* val) {
  return Target().DriveMode.Get(val);
}

std::int32_t ImpScannerSystemEvent::put_DriveMode(std::int32_t val) {
  return Target().DriveMode.Put(val);
}

// Each item goes through put_DriveMode; events after a failing one keep the mode they had.
std::int32_t ImpScannerSystemEvents::DisableAll() {
  for (const auto& event : items_.Items()) {
    (void)event->put_DriveMode(lxi::kDriveModeOff);  // a failure is raised and ends it
  }
  return access_.Check(kSuccess);
}

std::int32_t ImpScannerSystemEvents::get_WiredOrBiasMode(std::int32_t* val) {
  return access_.System().Events()->WiredOrBiasMode.Get(val);
}

std::int32_t ImpScannerSystemEvents::put_WiredOrBiasMode(std::int32_t val) {
  return access_.System().Events()->WiredOrBiasMode.Put(val);
}

// ---- The trigger ----

ImpScannerSystemTrigger::ImpScannerSystemTrigger(LibSession* session, ImpScannerState* state)
    : access_(session, state) {}

std::int32_t ImpScannerSystemTrigger::get_TriggerCount(std::int32_t*) {
  return access_.Fail(kErrMethodNotSupported, ZELK_OPERATION);
}

std::int32_t ImpScannerSystemTrigger::put_TriggerCount(std::int32_t) {
  return access_.Fail(kErrMethodNotSupported, ZELK_OPERATION);
}

// Works back from the number the scans take as their input: 1 gives "Immediate", 3 gives
// "Software", and 1002 means the line, whose inverted list then supplies the name.
std::int32_t ImpScannerSystemTrigger::get_TriggerSource(std::string* val) {
  (void)access_.CheckOutput(val, ZELK_OPERATION);  // raised
  const std::int32_t value = access_.ScanSignal(kTriggerKind);
  for (const scanner::FixedSource& source : scanner::kFixedSources) {
    if (source.value == value) {
      *val = std::string(source.name);
      return access_.Check(kSuccess);
    }
  }
  // Any other number, such as the arm line's 1004, has no name as a trigger source.
  if (value != access_.SignalTriggerId(kTriggerKind)) return access_.Fail(kErrScannerInconsistent);
  *val = access_.LineInvertedSources(access_.SignalLine(kTriggerKind));
  return access_.Check(kSuccess);
}

// "software" gives 3 and leaves the line untouched. "LXI1" first sets up "BPL2" with an empty
// plain list, "LXI1" as its inverted source and the driven mode, and only then are the scans given
// 1002, so they are not switched to a line that still carries its former source.
std::int32_t ImpScannerSystemTrigger::put_TriggerSource(const std::string& val) {
  (void)access_.CheckInitialized();  // raised
  std::int32_t value = 0;
  const scanner::FixedSource* fixed = nullptr;
  for (const scanner::FixedSource& source : scanner::kFixedSources) {
    if (utils::compareNoCase(val, source.name) == 0) fixed = &source;
  }
  if (fixed != nullptr) {
    value = fixed->value;
  } else if (scanner::IsBackplaneName(val)) {
    return access_.Fail(kErrInvalidEventSource);
  } else {
    // The LXI source drives the trigger line, which the scans take as their input.
    LibSystemInstrumentSpecificRouteDestination& line =
        access_.Destination(access_.SignalLine(kTriggerKind));
    (void)line.SourcesList.Put("");  // each failure is raised
    (void)line.InvertedSourcesList.Put(val);
    (void)line.DriveMode.Put(lxi::kDriveModeDriven);
    value = access_.SignalTriggerId(kTriggerKind);
  }
  // The DMM scan is written last: its warning is the result.
  const std::int32_t status = access_.WriteScans(scanner::ScanRole::kSecondaryInput, value,
                                                 scanner::ScanOrder::kSwitchFirst);
  // A positive status is handed on as it is, because the closing Check would not return this
  // particular warning.
  return status > 0 ? status : access_.Check(kSuccess);
}

// ---- The event log and the time ----

ImpScannerSystemEventLog::ImpScannerSystemEventLog(LibSession* session, ImpScannerState* state)
    : access_(session, state) {}

std::string ImpScannerSystemEventLog::GetNextEntry() {
  return access_.System().EventLog()->GetNextEntry();
}

std::int32_t ImpScannerSystemEventLog::Clear() { return access_.System().EventLog()->Clear(); }

std::int32_t ImpScannerSystemEventLog::get_EntryCount(std::int32_t* val) {
  return access_.System().EventLog()->EntryCount.Get(val);
}

std::int32_t ImpScannerSystemEventLog::get_Enabled(bool* val) {
  return access_.System().EventLog()->Enabled.Get(val);
}

std::int32_t ImpScannerSystemEventLog::put_Enabled(bool val) {
  return access_.System().EventLog()->Enabled.Put(val);
}

// The overflow mode is kept by the instrument-specific part of the system sub-driver, while the
// other members of this class use its event log.
std::int32_t ImpScannerSystemEventLog::get_OverflowMode(std::int32_t* val) {
  return access_.System().InstrumentSpecific()->get_EventLogOverflowMode(val);
}

std::int32_t ImpScannerSystemEventLog::put_OverflowMode(std::int32_t val) {
  return access_.System().InstrumentSpecific()->put_EventLogOverflowMode(val);
}

ImpScannerSystemTime::ImpScannerSystemTime(LibSession* session, ImpScannerState* state)
    : access_(session, state) {}

std::int32_t ImpScannerSystemTime::GetSystemTime(double* seconds, double* fraction) {
  return access_.System().Time()->GetSystemTime(seconds, fraction);
}

std::int32_t ImpScannerSystemTime::get_IsMaster(bool* val) {
  return access_.System().Time()->IsMaster.Get(val);
}

std::int32_t ImpScannerSystemTime::get_IsSynchronized(bool* val) {
  return access_.System().Time()->IsSynchronized.Get(val);
}

// ---- The root ----

ImpScannerSystem::ImpScannerSystem(LibSession* session, ImpScannerState* state)
    : access_(session, state) {
  // If an allocation fails, the children already made are released by their unique_ptr members;
  // the destructor body does not run for a half-built object.
  try {
    arm_ = std::make_unique<ImpScannerSystemArm>(session, state);
    arm_sources_ = std::make_unique<ImpScannerSystemArmSources>(session, state);
    arm_alarms_ = std::make_unique<ImpScannerSystemArmAlarms>(session, state);
    events_ = std::make_unique<ImpScannerSystemEvents>(session, state);
    event_log_ = std::make_unique<ImpScannerSystemEventLog>(session, state);
    time_ = std::make_unique<ImpScannerSystemTime>(session, state);
    trigger_ = std::make_unique<ImpScannerSystemTrigger>(session, state);
    trigger_sources_ = std::make_unique<ImpScannerSystemTriggerSources>(session, state);
    trigger_alarms_ = std::make_unique<ImpScannerSystemTriggerAlarms>(session, state);
  } catch (const std::bad_alloc&) {
    throw ZELKException(kErrOutOfMemory, FormatErrorMessage(kErrOutOfMemory, {}));
  }
  // Linked after the block, when all the children exist. These pointers own nothing and are valid
  // only as long as the root lives.
  arm_->Sources = arm_sources_.get();
  arm_->Alarms = arm_alarms_.get();
  trigger_->Alarms = trigger_alarms_.get();
  trigger_->Sources = trigger_sources_.get();
  Arm = arm_.get();
  Trigger = trigger_.get();
  EventLog = event_log_.get();
  Time = time_.get();
  Events = events_.get();
}

// Releases the children explicitly, close to the reverse of their construction, except that the
// events go before the event log. Pointers such as Arm and Trigger are not cleared and must not be
// used afterwards.
ImpScannerSystem::~ImpScannerSystem() {
  trigger_alarms_.reset();
  trigger_sources_.reset();
  trigger_.reset();
  time_.reset();
  events_.reset();
  event_log_.reset();
  arm_alarms_.reset();
  arm_sources_.reset();
  arm_.reset();
}

std::int32_t ImpScannerSystem::get_LXIDomain(std::int32_t* val) {
  return access_.System().LXIDomain.Get(val);
}

std::int32_t ImpScannerSystem::put_LXIDomain(std::int32_t val) {
  return access_.System().LXIDomain.Put(val);
}

std::int32_t ImpScannerSystem::get_SystemInventory(std::string* val) {
  return access_.System().InstrumentSpecific()->get_SystemInventory(val);
}
