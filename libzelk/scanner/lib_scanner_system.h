// The scanner's LXI system facade as the driver sees it: the chassis's arm, trigger, event log,
// time and LXI events in the scanner's terms. The backplane lines that pace a scan ("BPL0" to
// "BPL5") are the scanner's own and never show here; the scan's trigger input is chosen by source
// name, and its two outputs appear as the event sources "ScanStepComplete" and
// "ScanListComplete".
//
//   LibScannerSystem* system = scanner->System;
//   system->Trigger->put_TriggerSource("LXI3");                        // the scan steps on LXI3
//   system->Events->get_Item("LXI0")->put_Source("ScanListComplete");  // LXI0 marks the end
//   system->Arm->Sources->get_Item("Immediate")->put_Enabled(true);
//
// Every operation returns a status (0, or a positive warning); a negative status has already
// been raised as ZELKException by the session's error manager. get_Item, get_Name and
// GetNextEntry signal failure only by that exception: an unknown name or index is 0x80047065.
// The interfaces are written from the system sub-driver's lists of the member table
// (codegen/members/system.py), with the rows the scanner carries in their order: the driver
// relies on it. The children are owned by the implementation and never change while the facade
// lives.
#pragma once

// ---- LXI events ----
// Event: Configure sets the source, slope, destination path and drive mode, in that order; the
// first failure ends it. Slope: 0 rise, 1 fall. DriveMode: 0 driven, 1 off, 2 wired-OR.
// Events: DisableAll sets drive mode off on every event of the list, in list order; Name is
// 1-based, as in every collection below.

// ---- Arm and trigger alarms and sources ----
// TriggerAlarm: Configure keeps the alarm's enabled state. ArmSource: Configure enables (or
// disables), then fails: the detection is not supported. TriggerSource: Configure, Delay and
// Detection are not supported. ArmSources: DisableAll takes every source out of the arm (the
// scans are armed by the arm line, which lists none). ArmAlarms: DisableAll disables every alarm
// of the list, in list order. TriggerAlarms: DisableAll disables every time alarm of the chassis
// at once.

// ---- The event log and the time ----
// EventLog: GetNextEntry gives "" when the log has none; OverflowMode (no delegate): 1000 a full
// log stops, 1001 its newest entries overwrite the oldest. Time: GetSystemTime gives the
// instrument's 1588 time, whole seconds and the fraction of a second.

// ---- The arm, the trigger and the root, with their children ----
// Arm: ArmCount, the number of passes through the scan list, the scans' repeat count plus one; 0
// passes repeat until the scan is aborted. Trigger: TriggerCount is not supported; TriggerSource,
// what steps the scan on, "Immediate", "Software" or an LXI source name. The root:
// SystemInventory (no delegate), one entry per slot of the mainframe, joined by ",".

#include "libzelk/scanner/system_facade_interfaces.h"
