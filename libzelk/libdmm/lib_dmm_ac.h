// Three small groups of DMM settings: the expected signal voltage of frequency and period
// measurements, the signal bandwidth of AC measurements, and the advanced settings (the range in
// use, aperture time and its units, auto-zero, power-line frequency). Callers depend on the order
// of the operations.
#pragma once

#include <cstdint>

class LibDmmFrequency {
 public:
  virtual ~LibDmmFrequency() = default;

  // In volts RMS; negative: auto range.
  virtual std::int32_t get_VoltageRange(double* val) = 0;
  virtual std::int32_t put_VoltageRange(double val) = 0;
};

class LibDmmAC {
 public:
  virtual ~LibDmmAC() = default;

  // Sets the maximum, then the minimum frequency (hertz), stopping at the first refusal.
  virtual std::int32_t ConfigureBandwidth(double MinFreq, double MaxFreq) = 0;
  virtual std::int32_t get_FrequencyMax(double* val) = 0;
  virtual std::int32_t put_FrequencyMax(double val) = 0;
  virtual std::int32_t get_FrequencyMin(double* val) = 0;
  virtual std::int32_t put_FrequencyMin(double val) = 0;
};

class LibDmmAdvanced {
 public:
  virtual ~LibDmmAdvanced() = default;

  // The range in use; not cached.
  virtual std::int32_t get_ActualRange(double* val) = 0;
  // The module may coerce what it is given: read it back to see what it uses.
  virtual std::int32_t get_ApertureTime(double* val) = 0;
  virtual std::int32_t put_ApertureTime(double val) = 0;
  // 0 seconds, 1 power-line cycles.
  virtual std::int32_t get_ApertureTimeUnits(std::int32_t* val) = 0;
  // 0 off, 1 on, 2 once.
  virtual std::int32_t get_AutoZero(std::int32_t* val) = 0;
  virtual std::int32_t put_AutoZero(std::int32_t val) = 0;
  // In hertz.
  virtual std::int32_t get_PowerlineFrequency(double* val) = 0;
  virtual std::int32_t put_PowerlineFrequency(double val) = 0;
};
