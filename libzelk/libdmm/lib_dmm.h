// The DMM sub-driver's top interface: the inherent life cycle, the five core measurement
// settings and Configure. Callers in other sub-drivers depend on the order of the operations and
// of the public members.
#pragma once

#include <cstdint>
#include <string_view>

#include "libzelk/session/lib_inherent.h"
#include "libzelk/session/property_delegate.h"

class ImpDmmInherentCapabilityUtility;
class ImpDmmInherentCapabilityDriverOperation;
class ImpDmmInherentCapabilityIdentity;
class ImpDmmAC;
class ImpDmmAdvanced;
class ImpDmmFrequency;
class ImpDmmMeasurement;
class ImpDmmTrigger;
class ImpDmmTemperature;
class ImpDmmPlatform;
class ImpDmmMath;
class ImpDmmLimit;
class ImpDmmConfiguration;
class ImpDmmCalibration;

class LibDmm : public LibInherent {
 public:
  ~LibDmm() override = default;

  std::int32_t Close() override = 0;
  std::int32_t Initialize(std::string_view resourceName, bool idQuery, bool reset) override = 0;
  std::int32_t Initialize(std::string_view resourceName, bool idQuery, bool reset,
                          std::string_view optionString) override = 0;
  std::int32_t get_Initialized(bool* val) override = 0;

  // Sets the function, then the range, then the resolution, stopping at the first refusal.
  virtual std::int32_t Configure(std::int32_t Function, double Range, double Resolution) = 0;
  // 1 DC volts, 2 AC volts, 3 DC current, 4 AC current, 5 2-wire resistance, 101 4-wire
  // resistance, 104 frequency, 105 period, 108 temperature.
  virtual std::int32_t get_Function(std::int32_t* val) = 0;
  virtual std::int32_t put_Function(std::int32_t val) = 0;
  // The largest expected reading in the function's units; -1 auto range on, -2 off, -3 once.
  virtual std::int32_t get_Range(double* val) = 0;
  virtual std::int32_t put_Range(double val) = 0;
  virtual std::int32_t get_Resolution(double* val) = 0;
  virtual std::int32_t put_Resolution(double val) = 0;
  // 1000-1002 AC filter low, medium, high; 1003/1004 DC external probe off, on; 1005/1006
  // resistance test current low, high; 1007 none.
  virtual std::int32_t get_FunctionOption(std::int32_t* val) = 0;
  virtual std::int32_t put_FunctionOption(std::int32_t val) = 0;
  // Seconds between measurements on one function at different ranges; negative: automatic.
  virtual std::int32_t get_RangeChangeDelay(double* val) = 0;
  virtual std::int32_t put_RangeChangeDelay(double val) = 0;

  // The DMM's inherent capabilities; set by the implementation, which owns them.
  ImpDmmInherentCapabilityUtility* Utility = nullptr;
  ImpDmmInherentCapabilityDriverOperation* DriverOperation = nullptr;
  ImpDmmInherentCapabilityIdentity* Identity = nullptr;

  // The core settings as delegates; bound by the implementation.
  PropertyDelegate<LibDmm, bool> Initialized;
  PropertyDelegate<LibDmm, std::int32_t> Function;
  PropertyDelegate<LibDmm, double> Range;
  PropertyDelegate<LibDmm, double> Resolution;
  PropertyDelegate<LibDmm, std::int32_t> FunctionOption;
  PropertyDelegate<LibDmm, double> RangeChangeDelay;

  // The DMM's parts; set by the implementation, which owns them.
  ImpDmmAC* AC = nullptr;
  ImpDmmAdvanced* Advanced = nullptr;
  ImpDmmFrequency* Frequency = nullptr;
  ImpDmmMeasurement* Measurement = nullptr;
  ImpDmmTrigger* Trigger = nullptr;
  ImpDmmTemperature* Temperature = nullptr;
  ImpDmmPlatform* Platform = nullptr;
  ImpDmmMath* Math = nullptr;
  ImpDmmLimit* Limit = nullptr;
  ImpDmmConfiguration* Configuration = nullptr;
  ImpDmmCalibration* Calibration = nullptr;
};
