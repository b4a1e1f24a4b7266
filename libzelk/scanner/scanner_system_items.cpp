/*
 * Controls what starts the scans, by changing the arm value of the switch scan and the DMM scan
 * and the source lists of the arm line. Whether a source is enabled is not stored in its item but
 * worked out from that value and those lists at each call. Enabling a source or an alarm first
 * reads the present arm and refuses a conflict before it writes anything. Sources and alarms share
 * the line's inverted list, so a change to one name starts from the list just read and keeps the
 * others. Trigger alarms pass their settings to the route alarm, and the arm count is kept as a
 * repeat count one lower.
 */
#include "libzelk/scanner/scanner_system_items.h"

#include <limits>
#include <string>
#include <utility>

#include "libzelk/scanner/source_lists.h"
#include "libzelk/session/entry.h"
#include "libzelk/system/imp_system.h"

namespace {

// The arm input of the scans (InitTrigger) and its line.
constexpr std::int32_t kArmKind = 1;

// The arm as it stands: the value the scans are armed with, and the arm line with its trigger id
// and its two source lists. Each failure is raised.
struct ArmState {
  // 1 for "Immediate", 3 for "Software", or line_id when the arm line is in force.
  std::int32_t armed;
  // A reference into the sub-driver, not a copy: what is put through it reaches the route
  // destination.
  LibSystemInstrumentSpecificRouteDestination& line;
  // The number that puts the scans on the arm line, 1004.
  std::int32_t line_id;
  // Both lists are copies taken at the time of reading; later writes to the line do not show in
  // them.
  std::string sources;
  std::string inverted;
};

// Only reads. The lists start empty and are filled afterwards through the reference, which has to
// be bound when the struct is made.
ArmState ReadArm(const scanner::FacadeAccess& access) {
  const std::int32_t armed = access.ScanSignal(kArmKind);
  ArmState arm{armed,
               access.Destination(access.SignalLine(kArmKind)),
               access.SignalTriggerId(kArmKind),
               {},
               {}};
  (void)arm.line.SourcesList.Get(&arm.sources);
  (void)arm.line.InvertedSourcesList.Get(&arm.inverted);
  return arm;
}

}  // namespace

// ---- Arm sources ----

std::int32_t ImpScannerSystemArmSource::Configure(bool enabled, std::int32_t detection) {
  (void)put_Enabled(enabled);      // a failure is raised
  (void)put_Detection(detection);  // raised: not supported
  return access_.Check(kSuccess);
}

// A fixed source is enabled when its number is the one in force. A hardware source counts as
// enabled when either list names it, whatever number the scans hold at that moment.
std::int32_t ImpScannerSystemArmSource::get_Enabled(bool* val) {
  (void)access_.CheckOutput(val, ZELK_OPERATION);                            // raised
  (void)access_.CheckInitialized();                                          // raised
  const ArmState arm = ReadArm(access_);
  if (const scanner::FixedSource* fixed = scanner::FindFixedSource(name_)) {
    *val = arm.armed == fixed->value;
  } else {
    *val = scanner::ListHasItem(arm.sources, name_) || scanner::ListHasItem(arm.inverted, name_);
  }
  return access_.Check(kSuccess);
}

// Reads the whole arm once, tests for conflicts and then writes, so a refusal changes nothing.
// Enabling "LXI2" with the scans on 1004 and both lists empty writes 1004 again, drives the line
// and leaves ",LXI2" in the inverted list.
std::int32_t ImpScannerSystemArmSource::put_Enabled(bool val) {
  (void)access_.CheckInitialized();  // raised
  (void)access_.CheckNotScanning();  // a failure is raised, a warning handed over
  const ArmState arm = ReadArm(access_);
  const std::int32_t armed = arm.armed;
  const std::string& sources = arm.sources;
  const std::string& inverted = arm.inverted;
  LibSystemInstrumentSpecificRouteDestination& line = arm.line;
  const scanner::FixedSource* fixed = scanner::FindFixedSource(name_);

  // "Immediate", "Software" and the hardware sources exclude one another.
  if (val) {
    bool refused = false;
    if (fixed != nullptr) {
      bool other_fixed_armed = false;
      for (const scanner::FixedSource& other : scanner::kFixedSources) {
        if (&other != fixed && other.value == armed) other_fixed_armed = true;
      }
      // Alarms stand in the inverted list too, so an enabled alarm blocks a fixed source just as a
      // hardware source does. With both lists empty, "Software" is accepted while the value is
      // 1004 but refused while it is 1; enabling the one already in force is allowed.
      refused = !sources.empty() || !inverted.empty() || other_fixed_armed;
    } else {
      // "Software" does not block a hardware source: arm_by_line below replaces the 3 with 1004.
      refused = armed == scanner::kFixedSources[0].value;  // armed "Immediate"
    }
    if (refused) return access_.Fail(kErrArmSourcesExclusive);
  }

  // Used when the fixed source in force is disabled and when a hardware source not yet listed is
  // enabled.
  const auto arm_by_line = [&] {
    (void)access_.WriteScans(scanner::ScanRole::kInitTrigger, arm.line_id,
                             scanner::ScanOrder::kDmmFirst);
    (void)line.DriveMode.Put(lxi::kDriveModeDriven);
  };
  if (fixed != nullptr) {
    if (val) {
      (void)access_.WriteScans(scanner::ScanRole::kInitTrigger, fixed->value,
                               scanner::ScanOrder::kDmmFirst);
    } else if (armed == fixed->value) {
      // Disabling the fixed source in force puts the scans on the line, for example from 3 to
      // 1004. Disabling one that is not in force writes nothing.
      arm_by_line();
    }
  } else if (scanner::ListHasItem(sources, name_)) {
    // The name is taken out of the list that holds it. Enabling a source already listed writes
    // nothing, which keeps duplicates out.
    if (!val) (void)line.SourcesList.Put(scanner::ListWithoutItem(sources, name_));
  } else if (scanner::ListHasItem(inverted, name_)) {
    if (!val) (void)line.InvertedSourcesList.Put(scanner::ListWithoutItem(inverted, name_));
  } else if (val) {
    // The scans move to the line before the name is added. The new list is built from the copy
    // read above, so names already there, alarms included, are kept.
    arm_by_line();
    (void)line.InvertedSourcesList.Put(scanner::ListWithItem(inverted, name_));
  }
  return access_.Check(kSuccess);
}

std::int32_t ImpScannerSystemArmSource::get_Detection(std::int32_t*) {
  return access_.Fail(kErrMethodNotSupported, ZELK_OPERATION);
}

std::int32_t ImpScannerSystemArmSource::put_Detection(std::int32_t) {
  return access_.Fail(kErrMethodNotSupported, ZELK_OPERATION);
}

// ---- Trigger sources ----

std::int32_t ImpScannerSystemTriggerSource::Configure(double, std::int32_t) {
  // The arguments are unnamed because none is looked at; the call is refused without touching the
  // route source.
  return access_.Fail(kErrMethodNotSupported, ZELK_OPERATION);
}

std::int32_t ImpScannerSystemTriggerSource::get_Delay(double*) {
  return access_.Fail(kErrMethodNotSupported, ZELK_OPERATION);
}

std::int32_t ImpScannerSystemTriggerSource::put_Delay(double) {
  return access_.Fail(kErrMethodNotSupported, ZELK_OPERATION);
}

std::int32_t ImpScannerSystemTriggerSource::get_Detection(std::int32_t*) {
  return access_.Fail(kErrMethodNotSupported, ZELK_OPERATION);
}

std::int32_t ImpScannerSystemTriggerSource::put_Detection(std::int32_t) {
  return access_.Fail(kErrMethodNotSupported, ZELK_OPERATION);
}

// ---- Arm alarms ----

std::int32_t ImpScannerSystemArmAlarm::Configure(bool enabled, double timeSeconds,
                                                 double timeFraction, double period,
                                                 std::int32_t repeatCount) {
  // The alarm takes its time while disabled. Each step raises its failure, which ends it.
  (void)put_Enabled(false);
  (void)put_RepeatCount(repeatCount);
  (void)put_TimeSeconds(timeSeconds);
  (void)put_TimeFraction(timeFraction);
  (void)put_Period(period);
  // Puts the alarm back on the arm line if asked. When "Immediate" or "Software" is in force,
  // enabling is refused only here, so the new times are already written and the alarm stays
  // disabled.
  return put_Enabled(enabled);
}

// Compares the alarm's own flag with the line's list. Listed, the flag is the answer, so a listed
// alarm can still read as disabled; not listed, only a cleared flag is consistent and gives false.
std::int32_t ImpScannerSystemArmAlarm::get_Enabled(bool* val) {
  (void)access_.CheckOutput(val, ZELK_OPERATION);                           // raised
  (void)access_.CheckInitialized();                                         // raised
  std::string inverted;
  (void)access_.Destination(access_.SignalLine(kArmKind)).InvertedSourcesList.Get(&inverted);
  bool enabled = false;
  const std::int32_t status = Target().Enabled.Get(&enabled);  // a failure is raised
  if (scanner::ListHasItem(inverted, name_)) {
    *val = enabled;
  } else if (enabled) {
    return access_.Fail(kErrScannerInconsistent);  // armed by the alarm behind the line's back
  } else {
    *val = false;
  }
  return status;
}

// Unlike a hardware source, an alarm does not move the scans to the line itself: with the value at
// 1 or 3 enabling is refused, and at 1004 it goes ahead. Disabling is allowed under any arm value.
// The flag is switched before the list is changed, so if that fails the list stays as it was.
std::int32_t ImpScannerSystemArmAlarm::put_Enabled(bool val) {
  (void)access_.CheckInitialized();  // raised
  (void)access_.CheckNotScanning();  // a failure is raised, a warning handed over
  LibSystemInstrumentSpecificRouteDestination& line =
      access_.Destination(access_.SignalLine(kArmKind));
  const std::int32_t line_id = access_.SignalTriggerId(kArmKind);
  const std::int32_t armed = access_.ScanSignal(kArmKind);
  // An alarm arms through the line only: not while "Immediate" or "Software" arms the scans.
  if (val && armed != line_id) return access_.Fail(kErrArmSourcesExclusive);
  std::string inverted;
  (void)line.InvertedSourcesList.Get(&inverted);  // each failure is raised
  (void)Target().Enabled.Put(val);
  // An alarm already listed is not added a second time.
  if (scanner::ListHasItem(inverted, name_)) {
    if (!val) (void)line.InvertedSourcesList.Put(scanner::ListWithoutItem(inverted, name_));
  } else if (val) {
    (void)line.InvertedSourcesList.Put(scanner::ListWithItem(inverted, name_));
  }
  return kSuccess;
}

// ---- Trigger alarms ----

std::int32_t ImpScannerSystemTriggerAlarm::Configure(double timeSeconds, double timeFraction,
                                                     double period, std::int32_t repeatCount) {
  // The route alarm's Configure also takes an enabled flag, which this call does not offer, so the
  // present one is read and handed back unchanged.
  LibSystemInstrumentSpecificRouteAlarm& alarm = Target();
  bool enabled = false;
  (void)alarm.Enabled.Get(&enabled);  // a failure is raised
  return alarm.Configure(enabled, timeSeconds, timeFraction, period, repeatCount);
}

// ---- Collections ----

std::int32_t ImpScannerSystemArmSources::DisableAll() {
  // Both lists are emptied before the scans are put on the line, so they do not switch to one that
  // still has sources. The value ends at 1004, so "Immediate" and "Software" read as disabled too.
  // Alarm names leave with the inverted list; the alarms' own flags are not written here.
  LibSystemInstrumentSpecificRouteDestination& line =
      access_.Destination(access_.SignalLine(kArmKind));
  (void)line.SourcesList.Put("");  // each failure is raised and ends it
  (void)line.InvertedSourcesList.Put("");
  (void)access_.WriteScans(scanner::ScanRole::kInitTrigger, access_.SignalTriggerId(kArmKind),
                           scanner::ScanOrder::kDmmFirst);
  (void)line.DriveMode.Put(lxi::kDriveModeDriven);
  return access_.Check(kSuccess);
}

std::int32_t ImpScannerSystemArmSources::get_OrEnabled(bool* val) {
  (void)access_.CheckOutput(val, ZELK_OPERATION);  // raised
  // Read into a local because the caller gets the opposite: true on the line is reported as false.
  bool or_enabled = false;
  const std::int32_t status =
      access_.Destination(access_.SignalLine(kArmKind)).OrEnabled.Get(&or_enabled);
  *val = !or_enabled;
  return status;
}

std::int32_t ImpScannerSystemArmSources::put_OrEnabled(bool val) {
  return access_.Destination(access_.SignalLine(kArmKind)).OrEnabled.Put(!val);
}

std::int32_t ImpScannerSystemArmAlarms::DisableAll() {
  // Each put_Enabled reads the line's list afresh, so the names go one at a time and hardware
  // sources stay: LXI2, ALARM0 and ALARM1 end as LXI2 alone.
  for (const auto& alarm : items_.Items()) {
    (void)alarm->put_Enabled(false);  // a failure is raised and ends it
  }
  return access_.Check(kSuccess);
}

// ---- The arm ----

ImpScannerSystemArm::ImpScannerSystemArm(LibSession* session, ImpScannerState* state)
    : access_(session, state) {}

std::int32_t ImpScannerSystemArm::get_ArmCount(std::int32_t* val) {
  access_.Trace(ZELK_OPERATION);
  (void)access_.CheckInitialized();                                     // raised
  (void)access_.CheckOutput(val, ZELK_OPERATION);                       // raised
  // A repeat of 4 reads as 5 passes and 0 as one. The largest 32-bit value is returned as it is,
  // because adding one would overflow.
  std::int32_t repeat = 0;
  (void)access_.ReadRepeat(&repeat);  // a failure is raised
  // Repeat -1 (until aborted) reads as 0 passes.
  *val = repeat == std::numeric_limits<std::int32_t>::max() ? repeat : repeat + 1;
  return access_.Check(kSuccess);
}

std::int32_t ImpScannerSystemArm::put_ArmCount(std::int32_t val) {
  access_.Trace(ZELK_OPERATION, "count", val);
  (void)access_.CheckInitialized();  // raised
  // Refusing negative counts also keeps the subtraction below in range. A count of 5 is written as
  // 4, 1 as 0, and 0 as -1, which repeats until aborted.
  if (val < 0) {
    return access_.Fail(kErrInvalidValue, std::to_string(val), ZELK_OPERATION, "count");
  }
  (void)access_.WriteRepeat(val - 1);  // a failure is raised
  return access_.Check(kSuccess);
}
