// The interfaces of the system module's LXI Sync arm and trigger stages: the arm (its count and
// delay) with its alarms and sources, and the trigger (its count and source) with its alarms and
// sources. Each alarm and source is an item of its collection, named as the instrument names it.
// The order of the operations and of the delegates is fixed.
//
// Every operation returns a status (0 success, negative error, positive warning) after handing
// it to the session's error manager, which throws a negative one as ZELKException; get_Item and
// get_Name signal failure only by that exception.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/session/property_delegate.h"

// ---- Alarms: a time event that fires at whole seconds plus a fraction, then every period for
// its repeat count (0: without end, unless the period is 0), while it is enabled. ----

class LibSystemArmAlarm {
 public:
  LibSystemArmAlarm() = default;
  virtual ~LibSystemArmAlarm() {}
  LibSystemArmAlarm(const LibSystemArmAlarm&) = delete;
  LibSystemArmAlarm& operator=(const LibSystemArmAlarm&) = delete;

  virtual std::int32_t Configure(bool enabled, double seconds, double fractionalSeconds,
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

  using Self = LibSystemArmAlarm;
  const PropertyDelegate<Self, double> TimeSeconds{this, &Self::get_TimeSeconds,
                                                   &Self::put_TimeSeconds};
  const PropertyDelegate<Self, double> TimeFraction{this, &Self::get_TimeFraction,
                                                    &Self::put_TimeFraction};
  const PropertyDelegate<Self, double> Period{this, &Self::get_Period, &Self::put_Period};
  const PropertyDelegate<Self, std::int32_t> RepeatCount{this, &Self::get_RepeatCount,
                                                         &Self::put_RepeatCount};
  const PropertyDelegate<Self, bool> Enabled{this, &Self::get_Enabled, &Self::put_Enabled};
};

class LibSystemTriggerAlarm {
 public:
  LibSystemTriggerAlarm() = default;
  virtual ~LibSystemTriggerAlarm() {}
  LibSystemTriggerAlarm(const LibSystemTriggerAlarm&) = delete;
  LibSystemTriggerAlarm& operator=(const LibSystemTriggerAlarm&) = delete;

  virtual std::int32_t Configure(double seconds, double fractionalSeconds, double period,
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

  using Self = LibSystemTriggerAlarm;
  const PropertyDelegate<Self, bool> Enabled{this, &Self::get_Enabled, &Self::put_Enabled};
  const PropertyDelegate<Self, double> TimeSeconds{this, &Self::get_TimeSeconds,
                                                   &Self::put_TimeSeconds};
  const PropertyDelegate<Self, double> TimeFraction{this, &Self::get_TimeFraction,
                                                    &Self::put_TimeFraction};
  const PropertyDelegate<Self, double> Period{this, &Self::get_Period, &Self::put_Period};
  const PropertyDelegate<Self, std::int32_t> RepeatCount{this, &Self::get_RepeatCount,
                                                         &Self::put_RepeatCount};
};

// ---- Sources: an LXI trigger line or LAN event feeding the arm or trigger logic. Detection:
// rising 0, falling 1, and for arm sources high 2 and low 3. ----

class LibSystemArmSource {
 public:
  LibSystemArmSource() = default;
  virtual ~LibSystemArmSource() {}
  LibSystemArmSource(const LibSystemArmSource&) = delete;
  LibSystemArmSource& operator=(const LibSystemArmSource&) = delete;

  virtual std::int32_t Configure(bool enabled, std::int32_t detection) = 0;
  virtual std::int32_t get_Enabled(bool* val) = 0;
  virtual std::int32_t put_Enabled(bool val) = 0;
  virtual std::int32_t get_Detection(std::int32_t* val) = 0;
  virtual std::int32_t put_Detection(std::int32_t val) = 0;
  virtual std::int32_t get_Filter(std::string* val) = 0;
  virtual std::int32_t put_Filter(const std::string& val) = 0;
  virtual std::int32_t get_EventId(std::string* val) = 0;
  virtual std::int32_t put_EventId(const std::string& val) = 0;

  using Self = LibSystemArmSource;
  const PropertyDelegate<Self, bool> Enabled{this, &Self::get_Enabled, &Self::put_Enabled};
  const PropertyDelegate<Self, std::int32_t> Detection{this, &Self::get_Detection,
                                                       &Self::put_Detection};
  const PropertyDelegate<Self, std::string> Filter{this, &Self::get_Filter, &Self::put_Filter};
  const PropertyDelegate<Self, std::string> EventId{this, &Self::get_EventId, &Self::put_EventId};
};

class LibSystemTriggerSource {
 public:
  LibSystemTriggerSource() = default;
  virtual ~LibSystemTriggerSource() {}
  LibSystemTriggerSource(const LibSystemTriggerSource&) = delete;
  LibSystemTriggerSource& operator=(const LibSystemTriggerSource&) = delete;

  virtual std::int32_t Configure(double delay, std::int32_t detection) = 0;
  virtual std::int32_t get_Delay(double* val) = 0;
  virtual std::int32_t put_Delay(double val) = 0;
  virtual std::int32_t get_Detection(std::int32_t* val) = 0;
  virtual std::int32_t put_Detection(std::int32_t val) = 0;
  virtual std::int32_t get_Filter(std::string* val) = 0;
  virtual std::int32_t put_Filter(const std::string& val) = 0;
  virtual std::int32_t get_EventId(std::string* val) = 0;
  virtual std::int32_t put_EventId(const std::string& val) = 0;

  using Self = LibSystemTriggerSource;
  const PropertyDelegate<Self, double> Delay{this, &Self::get_Delay, &Self::put_Delay};
  const PropertyDelegate<Self, std::int32_t> Detection{this, &Self::get_Detection,
                                                       &Self::put_Detection};
  const PropertyDelegate<Self, std::string> Filter{this, &Self::get_Filter, &Self::put_Filter};
  const PropertyDelegate<Self, std::string> EventId{this, &Self::get_EventId, &Self::put_EventId};
};

// ---- The collections. Add, Remove and the remove-all operations are refused: the instrument
// defines its sets. ----

class LibSystemArmAlarms {
 public:
  LibSystemArmAlarms() = default;
  virtual ~LibSystemArmAlarms() {}
  LibSystemArmAlarms(const LibSystemArmAlarms&) = delete;
  LibSystemArmAlarms& operator=(const LibSystemArmAlarms&) = delete;

  using ItemInterface = LibSystemArmAlarm;
  virtual std::int32_t RemoveAllCustomArmAlarms() = 0;
  virtual std::int32_t Remove(const std::string& name) = 0;
  virtual std::int32_t Add(const std::string& name) = 0;
  virtual std::int32_t DisableAll() = 0;
  virtual ItemInterface* get_Item(std::string name) = 0;
  virtual std::string get_Name(std::int32_t index) = 0;
  virtual std::int32_t get_Count(std::int32_t* val) = 0;
  virtual std::int32_t get_ListOfArmAlarms(std::string* val) = 0;

  using Self = LibSystemArmAlarms;
  const PropertyDelegate<Self, std::int32_t> Count{this, &Self::get_Count};
  const PropertyDelegate<Self, std::string> List{this, &Self::get_ListOfArmAlarms};
  const LookupDelegate<Self, std::string, ItemInterface*> Item{this, &Self::get_Item};
  const LookupDelegate<Self, std::int32_t, std::string> Name{this, &Self::get_Name};
};

class LibSystemArmSources {
 public:
  LibSystemArmSources() = default;
  virtual ~LibSystemArmSources() {}
  LibSystemArmSources(const LibSystemArmSources&) = delete;
  LibSystemArmSources& operator=(const LibSystemArmSources&) = delete;

  using ItemInterface = LibSystemArmSource;
  virtual std::int32_t Add(const std::string& name) = 0;
  virtual std::int32_t DisableAll() = 0;
  virtual std::int32_t Remove(const std::string& name) = 0;
  virtual std::int32_t RemoveAllCustomArmSources() = 0;
  virtual ItemInterface* get_Item(std::string name) = 0;
  virtual std::string get_Name(std::int32_t index) = 0;
  virtual std::int32_t get_Count(std::int32_t* val) = 0;
  virtual std::int32_t get_OrEnabled(bool* val) = 0;
  virtual std::int32_t put_OrEnabled(bool val) = 0;
  virtual std::int32_t get_ListOfArmSources(std::string* val) = 0;

  using Self = LibSystemArmSources;
  const PropertyDelegate<Self, std::int32_t> Count{this, &Self::get_Count};
  const PropertyDelegate<Self, bool> OrEnabled{this, &Self::get_OrEnabled, &Self::put_OrEnabled};
  const PropertyDelegate<Self, std::string> List{this, &Self::get_ListOfArmSources};
  const LookupDelegate<Self, std::string, ItemInterface*> Item{this, &Self::get_Item};
  const LookupDelegate<Self, std::int32_t, std::string> Name{this, &Self::get_Name};
};

class LibSystemTriggerAlarms {
 public:
  LibSystemTriggerAlarms() = default;
  virtual ~LibSystemTriggerAlarms() {}
  LibSystemTriggerAlarms(const LibSystemTriggerAlarms&) = delete;
  LibSystemTriggerAlarms& operator=(const LibSystemTriggerAlarms&) = delete;

  using ItemInterface = LibSystemTriggerAlarm;
  virtual std::int32_t RemoveAllTriggerAlarms() = 0;
  virtual std::int32_t Remove(const std::string& name) = 0;
  virtual std::int32_t DisableAll() = 0;
  virtual std::int32_t Add(const std::string& name) = 0;
  virtual ItemInterface* get_Item(std::string name) = 0;
  virtual std::string get_Name(std::int32_t index) = 0;
  virtual std::int32_t get_Count(std::int32_t* val) = 0;
  virtual std::int32_t get_ListOfTriggerAlarms(std::string* val) = 0;

  using Self = LibSystemTriggerAlarms;
  const PropertyDelegate<Self, std::int32_t> Count{this, &Self::get_Count};
  const PropertyDelegate<Self, std::string> List{this, &Self::get_ListOfTriggerAlarms};
  const LookupDelegate<Self, std::string, ItemInterface*> Item{this, &Self::get_Item};
  const LookupDelegate<Self, std::int32_t, std::string> Name{this, &Self::get_Name};
};

class LibSystemTriggerSources {
 public:
  LibSystemTriggerSources() = default;
  virtual ~LibSystemTriggerSources() {}
  LibSystemTriggerSources(const LibSystemTriggerSources&) = delete;
  LibSystemTriggerSources& operator=(const LibSystemTriggerSources&) = delete;

  using ItemInterface = LibSystemTriggerSource;
  virtual std::int32_t Add(const std::string& name) = 0;
  virtual std::int32_t Remove(const std::string& name) = 0;
  virtual std::int32_t RemoveAllCustomTriggerSources() = 0;
  virtual ItemInterface* get_Item(std::string name) = 0;
  virtual std::string get_Name(std::int32_t index) = 0;
  virtual std::int32_t get_Count(std::int32_t* val) = 0;
  virtual std::int32_t get_ListOfTriggerSources(std::string* val) = 0;

  using Self = LibSystemTriggerSources;
  const PropertyDelegate<Self, std::int32_t> Count{this, &Self::get_Count};
  const PropertyDelegate<Self, std::string> List{this, &Self::get_ListOfTriggerSources};
  const LookupDelegate<Self, std::string, ItemInterface*> Item{this, &Self::get_Item};
  const LookupDelegate<Self, std::int32_t, std::string> Name{this, &Self::get_Name};
};

// ---- The two stages ----

class LibSystemArm {
 public:
  LibSystemArm() = default;
  virtual ~LibSystemArm() {}
  LibSystemArm(const LibSystemArm&) = delete;
  LibSystemArm& operator=(const LibSystemArm&) = delete;

  virtual std::int32_t get_ArmCount(std::int32_t* val) = 0;
  virtual std::int32_t put_ArmCount(std::int32_t val) = 0;
  virtual std::int32_t get_Delay(double* val) = 0;
  virtual std::int32_t put_Delay(double val) = 0;

  using Self = LibSystemArm;
  const PropertyDelegate<Self, std::int32_t> ArmCount{this, &Self::get_ArmCount,
                                                      &Self::put_ArmCount};
  const PropertyDelegate<Self, double> Delay{this, &Self::get_Delay, &Self::put_Delay};
};

class LibSystemTrigger {
 public:
  LibSystemTrigger() = default;
  virtual ~LibSystemTrigger() {}
  LibSystemTrigger(const LibSystemTrigger&) = delete;
  LibSystemTrigger& operator=(const LibSystemTrigger&) = delete;

  virtual std::int32_t get_TriggerCount(std::int32_t* val) = 0;
  virtual std::int32_t put_TriggerCount(std::int32_t val) = 0;
  virtual std::int32_t get_TriggerSource(std::string* val) = 0;
  virtual std::int32_t put_TriggerSource(const std::string& val) = 0;

  using Self = LibSystemTrigger;
  const PropertyDelegate<Self, std::int32_t> TriggerCount{this, &Self::get_TriggerCount,
                                                          &Self::put_TriggerCount};
  const PropertyDelegate<Self, std::string> TriggerSource{this, &Self::get_TriggerSource,
                                                          &Self::put_TriggerSource};
};
