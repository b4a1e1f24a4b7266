// The interfaces of the system sub-driver besides its routing: LXI events, I/O ports, the event
// log, the instrument's time and saved configurations. The scanner reaches them through these
// interfaces and their delegates: the order of the operations and of the delegates is fixed.
//
// Every operation returns a status (0 success, negative error, positive warning) after handing
// it to the session's error manager, which throws a negative one as ZELKException; get_Item,
// get_Name and GetNextEntry signal failure only by that exception.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/session/property_delegate.h"

class LibSystemEvent {
 public:
  LibSystemEvent() = default;
  virtual ~LibSystemEvent() {}
  LibSystemEvent(const LibSystemEvent&) = delete;
  LibSystemEvent& operator=(const LibSystemEvent&) = delete;

  virtual std::int32_t Configure(std::int32_t driveMode, const std::string& source,
                                 const std::string& destinationPath, std::int32_t slope) = 0;
  virtual std::int32_t get_Source(std::string* val) = 0;
  virtual std::int32_t put_Source(const std::string& val) = 0;
  virtual std::int32_t get_DestinationPath(std::string* val) = 0;
  virtual std::int32_t put_DestinationPath(const std::string& val) = 0;
  virtual std::int32_t get_Slope(std::int32_t* val) = 0;
  virtual std::int32_t put_Slope(std::int32_t val) = 0;
  virtual std::int32_t get_DriveMode(std::int32_t* val) = 0;
  virtual std::int32_t put_DriveMode(std::int32_t val) = 0;

  using Self = LibSystemEvent;
  const PropertyDelegate<Self, std::string> Source{this, &Self::get_Source, &Self::put_Source};
  const PropertyDelegate<Self, std::string> DestinationPath{this, &Self::get_DestinationPath,
                                                            &Self::put_DestinationPath};
  const PropertyDelegate<Self, std::int32_t> Slope{this, &Self::get_Slope, &Self::put_Slope};
  const PropertyDelegate<Self, std::int32_t> DriveMode{this, &Self::get_DriveMode,
                                                       &Self::put_DriveMode};
};

class LibSystemEvents {
 public:
  LibSystemEvents() = default;
  virtual ~LibSystemEvents() {}
  LibSystemEvents(const LibSystemEvents&) = delete;
  LibSystemEvents& operator=(const LibSystemEvents&) = delete;

  using ItemInterface = LibSystemEvent;
  virtual std::int32_t RemoveAllCustomEvents() = 0;
  virtual std::int32_t Remove(const std::string& name) = 0;
  virtual std::int32_t Add(const std::string& name) = 0;
  virtual std::int32_t DisableAll() = 0;
  virtual ItemInterface* get_Item(std::string name) = 0;
  virtual std::string get_Name(std::int32_t index) = 0;
  virtual std::int32_t get_Count(std::int32_t* val) = 0;
  virtual std::int32_t get_WiredOrBiasMode(std::int32_t* val) = 0;
  virtual std::int32_t put_WiredOrBiasMode(std::int32_t val) = 0;
  virtual std::int32_t get_ListOfEvents(std::string* val) = 0;

  using Self = LibSystemEvents;
  const PropertyDelegate<Self, std::int32_t> Count{this, &Self::get_Count};
  const PropertyDelegate<Self, std::int32_t> WiredOrBiasMode{this, &Self::get_WiredOrBiasMode,
                                                             &Self::put_WiredOrBiasMode};
  const PropertyDelegate<Self, std::string> List{this, &Self::get_ListOfEvents};
  const LookupDelegate<Self, std::string, ItemInterface*> Item{this, &Self::get_Item};
  const LookupDelegate<Self, std::int32_t, std::string> Name{this, &Self::get_Name};
};

class LibSystemInstrumentSpecificIOPort {
 public:
  LibSystemInstrumentSpecificIOPort() = default;
  virtual ~LibSystemInstrumentSpecificIOPort() {}
  LibSystemInstrumentSpecificIOPort(const LibSystemInstrumentSpecificIOPort&) = delete;
  LibSystemInstrumentSpecificIOPort& operator=(const LibSystemInstrumentSpecificIOPort&) = delete;

  virtual std::int32_t get_InputState(std::int32_t* val) = 0;
  virtual std::int32_t get_DrivenState(std::int32_t* val) = 0;

  using Self = LibSystemInstrumentSpecificIOPort;
  const PropertyDelegate<Self, std::int32_t> InputState{this, &Self::get_InputState};
  const PropertyDelegate<Self, std::int32_t> DrivenState{this, &Self::get_DrivenState};
};

class LibSystemInstrumentSpecificIOPorts {
 public:
  LibSystemInstrumentSpecificIOPorts() = default;
  virtual ~LibSystemInstrumentSpecificIOPorts() {}
  LibSystemInstrumentSpecificIOPorts(const LibSystemInstrumentSpecificIOPorts&) = delete;
  LibSystemInstrumentSpecificIOPorts& operator=(const LibSystemInstrumentSpecificIOPorts&) = delete;

  using ItemInterface = LibSystemInstrumentSpecificIOPort;
  virtual std::int32_t get_ListOfIOPorts(std::string* val) = 0;
  virtual std::int32_t get_Count(std::int32_t* val) = 0;
  virtual std::string get_Name(std::int32_t index) = 0;
  virtual ItemInterface* get_Item(std::string name) = 0;

  using Self = LibSystemInstrumentSpecificIOPorts;
  const PropertyDelegate<Self, std::int32_t> Count{this, &Self::get_Count};
  const PropertyDelegate<Self, std::string> List{this, &Self::get_ListOfIOPorts};
  const LookupDelegate<Self, std::string, ItemInterface*> Item{this, &Self::get_Item};
  const LookupDelegate<Self, std::int32_t, std::string> Name{this, &Self::get_Name};
};

class LibSystemEventLog {
 public:
  LibSystemEventLog() = default;
  virtual ~LibSystemEventLog() {}
  LibSystemEventLog(const LibSystemEventLog&) = delete;
  LibSystemEventLog& operator=(const LibSystemEventLog&) = delete;

  virtual std::string GetNextEntry() = 0;
  virtual std::int32_t Clear() = 0;
  virtual std::int32_t get_EntryCount(std::int32_t* val) = 0;
  virtual std::int32_t get_Enabled(bool* val) = 0;
  virtual std::int32_t put_Enabled(bool val) = 0;

  using Self = LibSystemEventLog;
  const PropertyDelegate<Self, std::int32_t> EntryCount{this, &Self::get_EntryCount};
  const PropertyDelegate<Self, bool> Enabled{this, &Self::get_Enabled, &Self::put_Enabled};
};

class LibSystemTime {
 public:
  LibSystemTime() = default;
  virtual ~LibSystemTime() {}
  LibSystemTime(const LibSystemTime&) = delete;
  LibSystemTime& operator=(const LibSystemTime&) = delete;

  // Whole seconds and the fraction of a second of the instrument's 1588 time.
  virtual std::int32_t GetSystemTime(double* seconds, double* fraction) = 0;
  virtual std::int32_t get_IsMaster(bool* val) = 0;
  virtual std::int32_t get_IsSynchronized(bool* val) = 0;

  using Self = LibSystemTime;
  const PropertyDelegate<Self, bool> IsMaster{this, &Self::get_IsMaster};
  const PropertyDelegate<Self, bool> IsSynchronized{this, &Self::get_IsSynchronized};
};

class LibSystemConfiguration {
 public:
  LibSystemConfiguration() = default;
  virtual ~LibSystemConfiguration() {}
  LibSystemConfiguration(const LibSystemConfiguration&) = delete;
  LibSystemConfiguration& operator=(const LibSystemConfiguration&) = delete;

  virtual std::int32_t ClearSavedConfiguration() = 0;
  virtual std::int32_t LoadSavedConfiguration() = 0;
  virtual std::int32_t SaveConfiguration() = 0;
  virtual std::int32_t get_SavedConfigurationDigest(std::string* val) = 0;
  virtual std::int32_t get_CurrentConfigurationDigest(std::string* val) = 0;

  using Self = LibSystemConfiguration;
  const PropertyDelegate<Self, std::string> SavedConfigurationDigest{
      this, &Self::get_SavedConfigurationDigest};
  const PropertyDelegate<Self, std::string> CurrentConfigurationDigest{
      this, &Self::get_CurrentConfigurationDigest};
};
