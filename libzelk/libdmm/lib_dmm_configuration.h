// Named configurations of the DMM: complete DMM settings that the module keeps under a name, to
// load again by name or to name as the settings of a step of a DMM scan list. Callers depend on
// the order of the operations.
#pragma once

#include <cstdint>
#include <string>

class LibDmmConfiguration {
 public:
  virtual ~LibDmmConfiguration() = default;

  // Makes the named configuration the module's settings.
  virtual std::int32_t Load(const std::string& configName) = 0;
  // Saves the module's settings under a new name.
  virtual std::int32_t Save(const std::string& configName) = 0;
  virtual std::int32_t Delete(const std::string& configName) = 0;
  virtual std::int32_t DeleteAll() = 0;
  // The measurement function the named configuration holds (the values of the DMM's Function).
  virtual std::int32_t GetFunction(const std::string& configName) = 0;
  // Whether the module holds a configuration of that name; never raises.
  virtual bool Exists(const std::string& configName) = 0;
  virtual std::int32_t get_Count(std::int32_t* val) = 0;
  // The names as the module lists them, joined by commas.
  virtual std::int32_t get_List(std::string* val) = 0;
};
