// The scanner's LXI system facade (lib_scanner_system.h): the chassis facilities of the system
// sub-driver in the scanner's terms. Every object holds the session and the scanner state without
// owning them and reaches the sub-drivers through the state at each call (facade_access.h); the
// root owns every child.
//
// The scanner's collections (events, and the arm and trigger sources and alarms) each keep an
// item list: filled once, on first need, from a collection of the system sub-driver, and never
// refreshed, so members the instrument adds later are seen only by a new scanner object.
//
// Arming and triggering are routing values of the switch scan and the DMM scan: the arm is the
// InitTrigger (1 "Immediate", 3 "Software", 1004 the arm line "BPL4", whose route destination
// lists the enabled hardware sources and alarms), the trigger the SecondaryInput (1, 3, or 1002
// the line "BPL2", whose inverted sources list names the one LXI source).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "libzelk/scanner/facade_access.h"
#include "libzelk/scanner/item_list.h"
#include "libzelk/scanner/lib_scanner_system.h"
#include "libzelk/scanner/system_facades.h"

// ---- LXI events ----

class ImpScannerSystemEvent : public LibScannerSystemEvent {
 public:
  ImpScannerSystemEvent(std::string name, LibSession* session, ImpScannerState* state);

  // Configure: put_Source, put_Slope, put_DestinationPath, put_DriveMode; the slope is inverted
  // when the new source is a scanner event.
  // get_Source: "BPL3" reads as "ScanStepComplete", "BPL5" as "ScanListComplete"; another
  // backplane line is refused with 0x80074003.
  // put_Source: a scanner event routes the scans' output to its line and the event takes the line
  // as its source; a scan output that no event takes any more is turned off. A backplane line is
  // refused with 0x80074003 before anything changes.
  // Slope: inverted while the source is a scanner event: the scans' outputs are active low.
#include "libzelk/scanner/imp_scanner_system_event.inc"

  const std::string& Name() const { return name_; }

 private:
  LibSystemEvent& Target() const;
  bool OnScannerEvent();

  std::string name_;
  scanner::FacadeAccess access_;
};

class ImpScannerSystemEvents
    : public scanner::ItemCollection<LibScannerSystemEvents, ImpScannerSystemEvent> {
 public:
  ImpScannerSystemEvents(LibSession* session, ImpScannerState* state)
      : ItemCollection(session, state, scanner::NameSource::kEvents, false,
                       session::ClassName<ImpScannerSystemEvents>()) {}

  // Drive mode off on every event of the list, filled first, in list order; the first failure
  // ends it.
  std::int32_t DisableAll() override;
  std::int32_t get_WiredOrBiasMode(std::int32_t* val) override;
  std::int32_t put_WiredOrBiasMode(std::int32_t val) override;
};

// ---- The trigger, the event log and the time ----

class ImpScannerSystemTriggerAlarms;
class ImpScannerSystemTriggerSources;

// Trigger: TriggerCount is not supported, 0x80047011. get_TriggerSource: from the scans' common
// SecondaryInput: "Immediate", "Software", or the LXI source the line "BPL2" takes.
// put_TriggerSource: "Immediate" and "Software", in any case, leave "BPL2" alone; a backplane line
// is refused with 0x80030006; any other name becomes the one (inverted) source of "BPL2", driven.
// The classes of the trigger, the event log and the time (and of the arm) are written from the
// member table (system_facades.h); their bodies and constructors are scanner_system.cpp's.

// ---- The root ----

class ImpScannerSystemArm;
class ImpScannerSystemArmSources;
class ImpScannerSystemArmAlarms;

class ImpScannerSystem : public LibScannerSystem {
 public:
  // Builds the children; sends nothing. Throws ZELKException 0x80047056 when one cannot be made.
  ImpScannerSystem(LibSession* session, ImpScannerState* state);
  ~ImpScannerSystem() override;

#include "libzelk/scanner/imp_scanner_system.inc"

 private:
  scanner::FacadeAccess access_;
  std::unique_ptr<ImpScannerSystemArm> arm_;
  std::unique_ptr<ImpScannerSystemArmSources> arm_sources_;
  std::unique_ptr<ImpScannerSystemArmAlarms> arm_alarms_;
  std::unique_ptr<ImpScannerSystemEvents> events_;
  std::unique_ptr<ImpScannerSystemEventLog> event_log_;
  std::unique_ptr<ImpScannerSystemTime> time_;
  std::unique_ptr<ImpScannerSystemTrigger> trigger_;
  std::unique_ptr<ImpScannerSystemTriggerSources> trigger_sources_;
  std::unique_ptr<ImpScannerSystemTriggerAlarms> trigger_alarms_;
};
