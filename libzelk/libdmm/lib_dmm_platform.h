// The DMM module's platform: its state, internal temperature and serial number, and the library's
// driver log. Callers depend on the order of the operations.
#pragma once

#include <cstdint>
#include <string>

class LibDmmPlatform {
 public:
  virtual ~LibDmmPlatform() = default;

  // Closes the driver log; succeeds also when none is open.
  virtual std::int32_t CloseLogFile() = 0;
  // Opens the driver log with the mode "w" (truncate) or "a" (append); needs no connection.
  virtual std::int32_t OpenLogFile(const std::string& fileName, const std::string& accessMode) = 0;
  virtual std::int32_t get_InternalTemperature(double* val) = 0;
  virtual std::int32_t get_SerialNumber(std::string* val) = 0;
  // 1000 while idle; other codes are the instrument's.
  virtual std::int32_t get_State(std::int32_t* val) = 0;
};
