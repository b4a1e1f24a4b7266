// The routing interfaces of the system sub-driver: route destinations (the trigger and event
// lines the chassis drives), route sources (its inputs) and route alarms (time alarms), each a
// collection of named items. The scanner reaches them through these interfaces and their
// delegates: the order of the operations and of the delegates is fixed.
//
// Every operation returns a status (0 success, negative error, positive warning) after handing
// it to the session's error manager, which throws a negative one as ZELKException; get_Item and
// get_Name signal failure only by that exception.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/session/property_delegate.h"

class LibSystemInstrumentSpecificRouteDestination {
 public:
  LibSystemInstrumentSpecificRouteDestination() = default;
  virtual ~LibSystemInstrumentSpecificRouteDestination() {}
  // The delegates refer to this object.
  LibSystemInstrumentSpecificRouteDestination(const LibSystemInstrumentSpecificRouteDestination&) =
      delete;
  LibSystemInstrumentSpecificRouteDestination& operator=(
      const LibSystemInstrumentSpecificRouteDestination&) = delete;

  virtual std::int32_t Pulse() = 0;
  virtual std::int32_t Configure(const std::string& sources, const std::string& invSources,
                                 bool enabled, std::int32_t mode, const std::string& path) = 0;
  virtual std::int32_t get_SourcesList(std::string* val) = 0;
  virtual std::int32_t put_SourcesList(const std::string& val) = 0;
  virtual std::int32_t get_InvertedSourcesList(std::string* val) = 0;
  virtual std::int32_t put_InvertedSourcesList(const std::string& val) = 0;
  virtual std::int32_t get_DestinationPath(std::string* val) = 0;
  virtual std::int32_t put_DestinationPath(const std::string& val) = 0;
  virtual std::int32_t get_DriveMode(std::int32_t* val) = 0;
  virtual std::int32_t put_DriveMode(std::int32_t val) = 0;
  virtual std::int32_t get_OrEnabled(bool* val) = 0;
  virtual std::int32_t put_OrEnabled(bool val) = 0;
  virtual std::int32_t get_SoftwareState(std::int32_t* val) = 0;
  virtual std::int32_t put_SoftwareState(std::int32_t val) = 0;

  using Self = LibSystemInstrumentSpecificRouteDestination;
  using Text = PropertyDelegate<Self, std::string>;
  using Number = PropertyDelegate<Self, std::int32_t>;
  using Flag = PropertyDelegate<Self, bool>;

  const Text SourcesList{this, &Self::get_SourcesList, &Self::put_SourcesList};
  const Text InvertedSourcesList{this, &Self::get_InvertedSourcesList,
                                 &Self::put_InvertedSourcesList};
  const Text DestinationPath{this, &Self::get_DestinationPath, &Self::put_DestinationPath};
  const Number DriveMode{this, &Self::get_DriveMode, &Self::put_DriveMode};
  const Flag OrEnabled{this, &Self::get_OrEnabled, &Self::put_OrEnabled};
  const Number SoftwareState{this, &Self::get_SoftwareState, &Self::put_SoftwareState};
};

class LibSystemInstrumentSpecificRouteDestinations {
 public:
  LibSystemInstrumentSpecificRouteDestinations() = default;
  virtual ~LibSystemInstrumentSpecificRouteDestinations() {}
  LibSystemInstrumentSpecificRouteDestinations(const LibSystemInstrumentSpecificRouteDestinations&) =
      delete;
  LibSystemInstrumentSpecificRouteDestinations& operator=(
      const LibSystemInstrumentSpecificRouteDestinations&) = delete;

  using ItemInterface = LibSystemInstrumentSpecificRouteDestination;
  virtual ItemInterface* get_Item(std::string name) = 0;
  virtual std::string get_Name(std::int32_t index) = 0;
  virtual std::int32_t get_Count(std::int32_t* val) = 0;
  virtual std::int32_t get_ListOfRouteDestinations(std::string* val) = 0;
  virtual std::int32_t Add(const std::string& name) = 0;
  virtual std::int32_t Remove(const std::string& name) = 0;
  virtual std::int32_t RemoveAllCustomRouteDestinations() = 0;
  virtual std::int32_t DisableAll() = 0;

  using Self = LibSystemInstrumentSpecificRouteDestinations;
  const PropertyDelegate<Self, std::int32_t> Count{this, &Self::get_Count};
  const PropertyDelegate<Self, std::string> List{this, &Self::get_ListOfRouteDestinations};
  const LookupDelegate<Self, std::string, ItemInterface*> Item{this, &Self::get_Item};
  const LookupDelegate<Self, std::int32_t, std::string> Name{this, &Self::get_Name};
};

class LibSystemInstrumentSpecificRouteSource {
 public:
  LibSystemInstrumentSpecificRouteSource() = default;
  virtual ~LibSystemInstrumentSpecificRouteSource() {}
  LibSystemInstrumentSpecificRouteSource(const LibSystemInstrumentSpecificRouteSource&) = delete;
  LibSystemInstrumentSpecificRouteSource& operator=(const LibSystemInstrumentSpecificRouteSource&) =
      delete;

  virtual std::int32_t get_Filter(std::string* val) = 0;
  virtual std::int32_t put_Filter(const std::string& val) = 0;
  virtual std::int32_t get_EventId(std::string* val) = 0;
  virtual std::int32_t put_EventId(const std::string& val) = 0;

  using Self = LibSystemInstrumentSpecificRouteSource;
  const PropertyDelegate<Self, std::string> Filter{this, &Self::get_Filter, &Self::put_Filter};
  const PropertyDelegate<Self, std::string> EventId{this, &Self::get_EventId, &Self::put_EventId};
};

class LibSystemInstrumentSpecificRouteSources {
 public:
  LibSystemInstrumentSpecificRouteSources() = default;
  virtual ~LibSystemInstrumentSpecificRouteSources() {}
  LibSystemInstrumentSpecificRouteSources(const LibSystemInstrumentSpecificRouteSources&) = delete;
  LibSystemInstrumentSpecificRouteSources& operator=(
      const LibSystemInstrumentSpecificRouteSources&) = delete;

  using ItemInterface = LibSystemInstrumentSpecificRouteSource;
  virtual ItemInterface* get_Item(std::string name) = 0;
  virtual std::string get_Name(std::int32_t index) = 0;
  virtual std::int32_t get_Count(std::int32_t* val) = 0;
  virtual std::int32_t get_ListOfRouteSources(std::string* val) = 0;
  virtual std::int32_t Add(const std::string& name) = 0;
  virtual std::int32_t Remove(const std::string& name) = 0;
  virtual std::int32_t RemoveAllCustomRouteSources() = 0;

  using Self = LibSystemInstrumentSpecificRouteSources;
  const PropertyDelegate<Self, std::int32_t> Count{this, &Self::get_Count};
  const PropertyDelegate<Self, std::string> List{this, &Self::get_ListOfRouteSources};
  const LookupDelegate<Self, std::string, ItemInterface*> Item{this, &Self::get_Item};
  const LookupDelegate<Self, std::int32_t, std::string> Name{this, &Self::get_Name};
};

class LibSystemInstrumentSpecificRouteAlarm {
 public:
  LibSystemInstrumentSpecificRouteAlarm() = default;
  virtual ~LibSystemInstrumentSpecificRouteAlarm() {}
  LibSystemInstrumentSpecificRouteAlarm(const LibSystemInstrumentSpecificRouteAlarm&) = delete;
  LibSystemInstrumentSpecificRouteAlarm& operator=(const LibSystemInstrumentSpecificRouteAlarm&) =
      delete;

  virtual std::int32_t Configure(bool enabled, double seconds, double fractionalSeconds,
                                 double period, std::int32_t repeatCount) = 0;
  virtual std::int32_t get_Enabled(bool* val) = 0;
  virtual std::int32_t put_Enabled(bool val) = 0;
  virtual std::int32_t get_TimeSeconds(double* val) = 0;
  virtual std::int32_t put_TimeSeconds(double val) = 0;
  virtual std::int32_t get_TimeFraction(double* val) = 0;
  virtual std::int32_t put_TimeFraction(double val) = 0;
  virtual std::int32_t get_Period(double* val) = 0;
  virtual std::int32_t put_Period(double val) = 0;
  virtual std::int32_t get_RepeatCount(std::int32_t* val) = 0;
  virtual std::int32_t put_RepeatCount(std::int32_t val) = 0;

  using Self = LibSystemInstrumentSpecificRouteAlarm;
  using Seconds = PropertyDelegate<Self, double>;
  const PropertyDelegate<Self, bool> Enabled{this, &Self::get_Enabled, &Self::put_Enabled};
  const Seconds TimeSeconds{this, &Self::get_TimeSeconds, &Self::put_TimeSeconds};
  const Seconds TimeFraction{this, &Self::get_TimeFraction, &Self::put_TimeFraction};
  const Seconds Period{this, &Self::get_Period, &Self::put_Period};
  const PropertyDelegate<Self, std::int32_t> RepeatCount{this, &Self::get_RepeatCount,
                                                         &Self::put_RepeatCount};
};

class LibSystemInstrumentSpecificRouteAlarms {
 public:
  LibSystemInstrumentSpecificRouteAlarms() = default;
  virtual ~LibSystemInstrumentSpecificRouteAlarms() {}
  LibSystemInstrumentSpecificRouteAlarms(const LibSystemInstrumentSpecificRouteAlarms&) = delete;
  LibSystemInstrumentSpecificRouteAlarms& operator=(const LibSystemInstrumentSpecificRouteAlarms&) =
      delete;

  using ItemInterface = LibSystemInstrumentSpecificRouteAlarm;
  virtual ItemInterface* get_Item(std::string name) = 0;
  virtual std::string get_Name(std::int32_t index) = 0;
  virtual std::int32_t get_Count(std::int32_t* val) = 0;
  virtual std::int32_t get_ListOfRouteAlarms(std::string* val) = 0;
  virtual std::int32_t Add(const std::string& name) = 0;
  virtual std::int32_t Remove(const std::string& name) = 0;
  virtual std::int32_t RemoveAllCustomRouteAlarms() = 0;
  virtual std::int32_t DisableAll() = 0;

  using Self = LibSystemInstrumentSpecificRouteAlarms;
  const PropertyDelegate<Self, std::int32_t> Count{this, &Self::get_Count};
  const PropertyDelegate<Self, std::string> List{this, &Self::get_ListOfRouteAlarms};
  const LookupDelegate<Self, std::string, ItemInterface*> Item{this, &Self::get_Item};
  const LookupDelegate<Self, std::int32_t, std::string> Name{this, &Self::get_Name};
};
