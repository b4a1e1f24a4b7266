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
// The order of the operations and of the delegates is fixed: the driver relies on it. The
// children are owned by the implementation and never change while the facade lives.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/session/property_delegate.h"

// ---- LXI events ----

class LibScannerSystemEvent {
 public:
  LibScannerSystemEvent() = default;
  virtual ~LibScannerSystemEvent() {}
  // The delegates refer to this object.
  LibScannerSystemEvent(const LibScannerSystemEvent&) = delete;
  LibScannerSystemEvent& operator=(const LibScannerSystemEvent&) = delete;

  // Source, slope, destination path and drive mode, in that order; the first failure ends it.
  virtual std::int32_t Configure(std::int32_t driveMode, const std::string& source,
                                 const std::string& destinationPath, std::int32_t slope) = 0;
  virtual std::int32_t get_Source(std::string* val) = 0;
  virtual std::int32_t put_Source(const std::string& val) = 0;
  virtual std::int32_t get_DestinationPath(std::string* val) = 0;
  virtual std::int32_t put_DestinationPath(const std::string& val) = 0;
  // 0 rise, 1 fall.
  virtual std::int32_t get_Slope(std::int32_t* val) = 0;
  virtual std::int32_t put_Slope(std::int32_t val) = 0;
  // 0 driven, 1 off, 2 wired-OR.
  virtual std::int32_t get_DriveMode(std::int32_t* val) = 0;
  virtual std::int32_t put_DriveMode(std::int32_t val) = 0;

  using Self = LibScannerSystemEvent;
  const PropertyDelegate<Self, std::string> Source{this, &Self::get_Source, &Self::put_Source};
  const PropertyDelegate<Self, std::string> DestinationPath{this, &Self::get_DestinationPath,
                                                            &Self::put_DestinationPath};
  const PropertyDelegate<Self, std::int32_t> Slope{this, &Self::get_Slope, &Self::put_Slope};
  const PropertyDelegate<Self, std::int32_t> DriveMode{this, &Self::get_DriveMode,
                                                       &Self::put_DriveMode};
};

class LibScannerSystemEvents {
 public:
  LibScannerSystemEvents() = default;
  virtual ~LibScannerSystemEvents() {}
  LibScannerSystemEvents(const LibScannerSystemEvents&) = delete;
  LibScannerSystemEvents& operator=(const LibScannerSystemEvents&) = delete;

  using ItemInterface = LibScannerSystemEvent;
  // Drive mode off on every event of the list, in list order.
  virtual std::int32_t DisableAll() = 0;
  virtual ItemInterface* get_Item(std::string name) = 0;
  virtual std::string get_Name(std::int32_t index) = 0;  // 1-based
  virtual std::int32_t get_Count(std::int32_t* val) = 0;
  virtual std::int32_t get_WiredOrBiasMode(std::int32_t* val) = 0;
  virtual std::int32_t put_WiredOrBiasMode(std::int32_t val) = 0;

  using Self = LibScannerSystemEvents;
  const PropertyDelegate<Self, std::int32_t> Count{this, &Self::get_Count};
  const PropertyDelegate<Self, std::int32_t> WiredOrBiasMode{this, &Self::get_WiredOrBiasMode,
                                                             &Self::put_WiredOrBiasMode};
  const LookupDelegate<Self, std::string, ItemInterface*> Item{this, &Self::get_Item};
  const LookupDelegate<Self, std::int32_t, std::string> Name{this, &Self::get_Name};
};

// ---- Arm and trigger alarms and sources ----

class LibScannerSystemArmAlarm {
 public:
  LibScannerSystemArmAlarm() = default;
  virtual ~LibScannerSystemArmAlarm() {}
  LibScannerSystemArmAlarm(const LibScannerSystemArmAlarm&) = delete;
  LibScannerSystemArmAlarm& operator=(const LibScannerSystemArmAlarm&) = delete;

  virtual std::int32_t Configure(bool enabled, double timeSeconds, double timeFraction,
                                 double period, std::int32_t repeatCount) = 0;
  virtual std::int32_t get_TimeSeconds(double* val) = 0;
  virtual std::int32_t put_TimeSeconds(double val) = 0;
  virtual std::int32_t get_TimeFraction(double* val) = 0;
  virtual std::int32_t put_TimeFraction(double val) = 0;
  virtual std::int32_t get_Period(double* val) = 0;
  virtual std::int32_t put_Period(double val) = 0;
  virtual std::int32_t get_RepeatCount(std::int32_t* val) = 0;
  virtual std::int32_t put_RepeatCount(std::int32_t val) = 0;
  virtual std::int32_t get_Enabled(bool* val) = 0;
  virtual std::int32_t put_Enabled(bool val) = 0;

  using Self = LibScannerSystemArmAlarm;
  const PropertyDelegate<Self, double> TimeSeconds{this, &Self::get_TimeSeconds,
                                                   &Self::put_TimeSeconds};
  const PropertyDelegate<Self, double> TimeFraction{this, &Self::get_TimeFraction,
                                                    &Self::put_TimeFraction};
  const PropertyDelegate<Self, double> Period{this, &Self::get_Period, &Self::put_Period};
  const PropertyDelegate<Self, std::int32_t> RepeatCount{this, &Self::get_RepeatCount,
                                                         &Self::put_RepeatCount};
  const PropertyDelegate<Self, bool> Enabled{this, &Self::get_Enabled, &Self::put_Enabled};
};

class LibScannerSystemTriggerAlarm {
 public:
  LibScannerSystemTriggerAlarm() = default;
  virtual ~LibScannerSystemTriggerAlarm() {}
  LibScannerSystemTriggerAlarm(const LibScannerSystemTriggerAlarm&) = delete;
  LibScannerSystemTriggerAlarm& operator=(const LibScannerSystemTriggerAlarm&) = delete;

  // Keeps the alarm's enabled state.
  virtual std::int32_t Configure(double timeSeconds, double timeFraction, double period,
                                 std::int32_t repeatCount) = 0;
  virtual std::int32_t get_Period(double* val) = 0;
  virtual std::int32_t put_Period(double val) = 0;
  virtual std::int32_t get_TimeSeconds(double* val) = 0;
  virtual std::int32_t put_TimeSeconds(double val) = 0;
  virtual std::int32_t get_TimeFraction(double* val) = 0;
  virtual std::int32_t put_TimeFraction(double val) = 0;
  virtual std::int32_t get_RepeatCount(std::int32_t* val) = 0;
  virtual std::int32_t put_RepeatCount(std::int32_t val) = 0;
  virtual std::int32_t get_Enabled(bool* val) = 0;
  virtual std::int32_t put_Enabled(bool val) = 0;

  using Self = LibScannerSystemTriggerAlarm;
  const PropertyDelegate<Self, double> Period{this, &Self::get_Period, &Self::put_Period};
  const PropertyDelegate<Self, double> TimeSeconds{this, &Self::get_TimeSeconds,
                                                   &Self::put_TimeSeconds};
  const PropertyDelegate<Self, double> TimeFraction{this, &Self::get_TimeFraction,
                                                    &Self::put_TimeFraction};
  const PropertyDelegate<Self, std::int32_t> RepeatCount{this, &Self::get_RepeatCount,
                                                         &Self::put_RepeatCount};
  const PropertyDelegate<Self, bool> Enabled{this, &Self::get_Enabled, &Self::put_Enabled};
};

class LibScannerSystemArmSource {
 public:
  LibScannerSystemArmSource() = default;
  virtual ~LibScannerSystemArmSource() {}
  LibScannerSystemArmSource(const LibScannerSystemArmSource&) = delete;
  LibScannerSystemArmSource& operator=(const LibScannerSystemArmSource&) = delete;

  // Enables (or disables), then fails: the detection is not supported.
  virtual std::int32_t Configure(bool enabled, std::int32_t detection) = 0;
  virtual std::int32_t get_Enabled(bool* val) = 0;
  virtual std::int32_t put_Enabled(bool val) = 0;
  virtual std::int32_t get_Detection(std::int32_t* val) = 0;
  virtual std::int32_t put_Detection(std::int32_t val) = 0;
  virtual std::int32_t get_Filter(std::string* val) = 0;
  virtual std::int32_t put_Filter(const std::string& val) = 0;
  virtual std::int32_t get_EventId(std::string* val) = 0;
  virtual std::int32_t put_EventId(const std::string& val) = 0;

  using Self = LibScannerSystemArmSource;
  const PropertyDelegate<Self, bool> Enabled{this, &Self::get_Enabled, &Self::put_Enabled};
  const PropertyDelegate<Self, std::int32_t> Detection{this, &Self::get_Detection,
                                                       &Self::put_Detection};
  const PropertyDelegate<Self, std::string> Filter{this, &Self::get_Filter, &Self::put_Filter};
  const PropertyDelegate<Self, std::string> EventId{this, &Self::get_EventId, &Self::put_EventId};
};

class LibScannerSystemTriggerSource {
 public:
  LibScannerSystemTriggerSource() = default;
  virtual ~LibScannerSystemTriggerSource() {}
  LibScannerSystemTriggerSource(const LibScannerSystemTriggerSource&) = delete;
  LibScannerSystemTriggerSource& operator=(const LibScannerSystemTriggerSource&) = delete;

  // Configure, Delay and Detection are not supported.
  virtual std::int32_t Configure(double delay, std::int32_t detection) = 0;
  virtual std::int32_t get_Delay(double* val) = 0;
  virtual std::int32_t put_Delay(double val) = 0;
  virtual std::int32_t get_Detection(std::int32_t* val) = 0;
  virtual std::int32_t put_Detection(std::int32_t val) = 0;
  virtual std::int32_t get_Filter(std::string* val) = 0;
  virtual std::int32_t put_Filter(const std::string& val) = 0;
  virtual std::int32_t get_EventId(std::string* val) = 0;
  virtual std::int32_t put_EventId(const std::string& val) = 0;

  using Self = LibScannerSystemTriggerSource;
  const PropertyDelegate<Self, double> Delay{this, &Self::get_Delay, &Self::put_Delay};
  const PropertyDelegate<Self, std::int32_t> Detection{this, &Self::get_Detection,
                                                       &Self::put_Detection};
  const PropertyDelegate<Self, std::string> Filter{this, &Self::get_Filter, &Self::put_Filter};
  const PropertyDelegate<Self, std::string> EventId{this, &Self::get_EventId, &Self::put_EventId};
};

class LibScannerSystemArmSources {
 public:
  LibScannerSystemArmSources() = default;
  virtual ~LibScannerSystemArmSources() {}
  LibScannerSystemArmSources(const LibScannerSystemArmSources&) = delete;
  LibScannerSystemArmSources& operator=(const LibScannerSystemArmSources&) = delete;

  using ItemInterface = LibScannerSystemArmSource;
  // Takes every source out of the arm: the scans are armed by the arm line, which lists none.
  virtual std::int32_t DisableAll() = 0;
  virtual ItemInterface* get_Item(std::string name) = 0;
  virtual std::string get_Name(std::int32_t index) = 0;  // 1-based
  virtual std::int32_t get_Count(std::int32_t* val) = 0;
  virtual std::int32_t get_OrEnabled(bool* val) = 0;
  virtual std::int32_t put_OrEnabled(bool val) = 0;

  using Self = LibScannerSystemArmSources;
  const PropertyDelegate<Self, std::int32_t> Count{this, &Self::get_Count};
  const PropertyDelegate<Self, bool> OrEnabled{this, &Self::get_OrEnabled, &Self::put_OrEnabled};
  const LookupDelegate<Self, std::string, ItemInterface*> Item{this, &Self::get_Item};
  const LookupDelegate<Self, std::int32_t, std::string> Name{this, &Self::get_Name};
};

class LibScannerSystemArmAlarms {
 public:
  LibScannerSystemArmAlarms() = default;
  virtual ~LibScannerSystemArmAlarms() {}
  LibScannerSystemArmAlarms(const LibScannerSystemArmAlarms&) = delete;
  LibScannerSystemArmAlarms& operator=(const LibScannerSystemArmAlarms&) = delete;

  using ItemInterface = LibScannerSystemArmAlarm;
  // Disables every alarm of the list, in list order.
  virtual std::int32_t DisableAll() = 0;
  virtual ItemInterface* get_Item(std::string name) = 0;
  virtual std::string get_Name(std::int32_t index) = 0;  // 1-based
  virtual std::int32_t get_Count(std::int32_t* val) = 0;

  using Self = LibScannerSystemArmAlarms;
  const PropertyDelegate<Self, std::int32_t> Count{this, &Self::get_Count};
  const LookupDelegate<Self, std::string, ItemInterface*> Item{this, &Self::get_Item};
  const LookupDelegate<Self, std::int32_t, std::string> Name{this, &Self::get_Name};
};

class LibScannerSystemTriggerAlarms {
 public:
  LibScannerSystemTriggerAlarms() = default;
  virtual ~LibScannerSystemTriggerAlarms() {}
  LibScannerSystemTriggerAlarms(const LibScannerSystemTriggerAlarms&) = delete;
  LibScannerSystemTriggerAlarms& operator=(const LibScannerSystemTriggerAlarms&) = delete;

  using ItemInterface = LibScannerSystemTriggerAlarm;
  // Disables every time alarm of the chassis at once.
  virtual std::int32_t DisableAll() = 0;
  virtual ItemInterface* get_Item(std::string name) = 0;
  virtual std::string get_Name(std::int32_t index) = 0;  // 1-based
  virtual std::int32_t get_Count(std::int32_t* val) = 0;

  using Self = LibScannerSystemTriggerAlarms;
  const PropertyDelegate<Self, std::int32_t> Count{this, &Self::get_Count};
  const LookupDelegate<Self, std::string, ItemInterface*> Item{this, &Self::get_Item};
  const LookupDelegate<Self, std::int32_t, std::string> Name{this, &Self::get_Name};
};

class LibScannerSystemTriggerSources {
 public:
  LibScannerSystemTriggerSources() = default;
  virtual ~LibScannerSystemTriggerSources() {}
  LibScannerSystemTriggerSources(const LibScannerSystemTriggerSources&) = delete;
  LibScannerSystemTriggerSources& operator=(const LibScannerSystemTriggerSources&) = delete;

  using ItemInterface = LibScannerSystemTriggerSource;
  virtual ItemInterface* get_Item(std::string name) = 0;
  virtual std::string get_Name(std::int32_t index) = 0;  // 1-based
  virtual std::int32_t get_Count(std::int32_t* val) = 0;

  using Self = LibScannerSystemTriggerSources;
  const PropertyDelegate<Self, std::int32_t> Count{this, &Self::get_Count};
  const LookupDelegate<Self, std::string, ItemInterface*> Item{this, &Self::get_Item};
  const LookupDelegate<Self, std::int32_t, std::string> Name{this, &Self::get_Name};
};

// ---- The arm, the trigger, the event log and the time ----

class LibScannerSystemArm {
 public:
  LibScannerSystemArm() = default;
  virtual ~LibScannerSystemArm() {}
  LibScannerSystemArm(const LibScannerSystemArm&) = delete;
  LibScannerSystemArm& operator=(const LibScannerSystemArm&) = delete;

  // The number of passes through the scan list: the scans' repeat count plus one; 0 passes
  // repeat until the scan is aborted.
  virtual std::int32_t get_ArmCount(std::int32_t* val) = 0;
  virtual std::int32_t put_ArmCount(std::int32_t val) = 0;

  using Self = LibScannerSystemArm;
  const PropertyDelegate<Self, std::int32_t> ArmCount{this, &Self::get_ArmCount,
                                                      &Self::put_ArmCount};

  LibScannerSystemArmSources* Sources = nullptr;
  LibScannerSystemArmAlarms* Alarms = nullptr;
};

class LibScannerSystemTrigger {
 public:
  LibScannerSystemTrigger() = default;
  virtual ~LibScannerSystemTrigger() {}
  LibScannerSystemTrigger(const LibScannerSystemTrigger&) = delete;
  LibScannerSystemTrigger& operator=(const LibScannerSystemTrigger&) = delete;

  // Not supported.
  virtual std::int32_t get_TriggerCount(std::int32_t* val) = 0;
  virtual std::int32_t put_TriggerCount(std::int32_t val) = 0;
  // What steps the scan on: "Immediate", "Software" or an LXI source name.
  virtual std::int32_t get_TriggerSource(std::string* val) = 0;
  virtual std::int32_t put_TriggerSource(const std::string& val) = 0;

  using Self = LibScannerSystemTrigger;
  const PropertyDelegate<Self, std::int32_t> TriggerCount{this, &Self::get_TriggerCount,
                                                          &Self::put_TriggerCount};
  const PropertyDelegate<Self, std::string> TriggerSource{this, &Self::get_TriggerSource,
                                                          &Self::put_TriggerSource};

  LibScannerSystemTriggerAlarms* Alarms = nullptr;
  LibScannerSystemTriggerSources* Sources = nullptr;
};

class LibScannerSystemEventLog {
 public:
  LibScannerSystemEventLog() = default;
  virtual ~LibScannerSystemEventLog() {}
  LibScannerSystemEventLog(const LibScannerSystemEventLog&) = delete;
  LibScannerSystemEventLog& operator=(const LibScannerSystemEventLog&) = delete;

  // The next entry; "" when the log has none.
  virtual std::string GetNextEntry() = 0;
  virtual std::int32_t Clear() = 0;
  virtual std::int32_t get_EntryCount(std::int32_t* val) = 0;
  virtual std::int32_t get_Enabled(bool* val) = 0;
  virtual std::int32_t put_Enabled(bool val) = 0;
  // 1000 a full log stops, 1001 its newest entries overwrite the oldest. No delegate.
  virtual std::int32_t get_OverflowMode(std::int32_t* val) = 0;
  virtual std::int32_t put_OverflowMode(std::int32_t val) = 0;

  using Self = LibScannerSystemEventLog;
  const PropertyDelegate<Self, std::int32_t> EntryCount{this, &Self::get_EntryCount};
  const PropertyDelegate<Self, bool> Enabled{this, &Self::get_Enabled, &Self::put_Enabled};
};

class LibScannerSystemTime {
 public:
  LibScannerSystemTime() = default;
  virtual ~LibScannerSystemTime() {}
  LibScannerSystemTime(const LibScannerSystemTime&) = delete;
  LibScannerSystemTime& operator=(const LibScannerSystemTime&) = delete;

  // The instrument's 1588 time: whole seconds and the fraction of a second.
  virtual std::int32_t GetSystemTime(double* seconds, double* fraction) = 0;
  virtual std::int32_t get_IsMaster(bool* val) = 0;
  virtual std::int32_t get_IsSynchronized(bool* val) = 0;

  using Self = LibScannerSystemTime;
  const PropertyDelegate<Self, bool> IsMaster{this, &Self::get_IsMaster};
  const PropertyDelegate<Self, bool> IsSynchronized{this, &Self::get_IsSynchronized};
};

// ---- The root ----

class LibScannerSystem {
 public:
  LibScannerSystem() = default;
  virtual ~LibScannerSystem() {}
  LibScannerSystem(const LibScannerSystem&) = delete;
  LibScannerSystem& operator=(const LibScannerSystem&) = delete;

  virtual std::int32_t get_LXIDomain(std::int32_t* val) = 0;
  virtual std::int32_t put_LXIDomain(std::int32_t val) = 0;
  // One entry per slot of the mainframe, joined by ",". No delegate.
  virtual std::int32_t get_SystemInventory(std::string* val) = 0;

  using Self = LibScannerSystem;
  const PropertyDelegate<Self, std::int32_t> LXIDomain{this, &Self::get_LXIDomain,
                                                       &Self::put_LXIDomain};

  LibScannerSystemArm* Arm = nullptr;
  LibScannerSystemTrigger* Trigger = nullptr;
  LibScannerSystemEventLog* EventLog = nullptr;
  LibScannerSystemTime* Time = nullptr;
  LibScannerSystemEvents* Events = nullptr;
};
