// The DMM's frequency, AC and advanced settings, each one cached request pair (see dmm_link.h),
// except the range in use, which is read every time.
#pragma once

#include <cstdint>

#include "libzelk/libdmm/dmm_link.h"
#include "libzelk/libdmm/lib_dmm_ac.h"
#include "libzelk/session/property_delegate.h"

class ImpDmmFrequency : public LibDmmFrequency {
 public:
  // The voltage range starts as the DMM state's range at this moment.
  ImpDmmFrequency(LibSession* session, ImpDmmState* state)
      : link_(session, state, "ImpDmmFrequency"), voltage_range_(state->range) {}

  std::int32_t get_VoltageRange(double* val) override;
  std::int32_t put_VoltageRange(double val) override;

  PropertyDelegate<LibDmmFrequency, double> VoltageRange{
      this, &LibDmmFrequency::get_VoltageRange, &LibDmmFrequency::put_VoltageRange};

 private:
  libdmm::DmmLink link_;
  double voltage_range_;
};

class ImpDmmAC : public LibDmmAC {
 public:
  ImpDmmAC(LibSession* session, ImpDmmState* state) : link_(session, state, "ImpDmmAC") {}

  std::int32_t ConfigureBandwidth(double MinFreq, double MaxFreq) override;
  std::int32_t get_FrequencyMax(double* val) override;
  std::int32_t put_FrequencyMax(double val) override;
  std::int32_t get_FrequencyMin(double* val) override;
  std::int32_t put_FrequencyMin(double val) override;

  using Self = LibDmmAC;
  PropertyDelegate<Self, double> FrequencyMax{this, &Self::get_FrequencyMax,
                                              &Self::put_FrequencyMax};
  PropertyDelegate<Self, double> FrequencyMin{this, &Self::get_FrequencyMin,
                                              &Self::put_FrequencyMin};

 private:
  libdmm::DmmLink link_;
  double frequency_max_ = 300000.0;
  double frequency_min_ = 20.0;
};

class ImpDmmAdvanced : public LibDmmAdvanced {
 public:
  ImpDmmAdvanced(LibSession* session, ImpDmmState* state)
      : link_(session, state, "ImpDmmAdvanced") {}

  // A reply without payload gives the DMM state's range; what is read is not kept.
  std::int32_t get_ActualRange(double* val) override;
  std::int32_t get_ApertureTime(double* val) override;
  std::int32_t put_ApertureTime(double val) override;
  std::int32_t get_ApertureTimeUnits(std::int32_t* val) override;
  std::int32_t get_AutoZero(std::int32_t* val) override;
  std::int32_t put_AutoZero(std::int32_t val) override;
  std::int32_t get_PowerlineFrequency(double* val) override;
  std::int32_t put_PowerlineFrequency(double val) override;

  using Self = LibDmmAdvanced;
  PropertyDelegate<Self, double> ActualRange{this, &Self::get_ActualRange};
  PropertyDelegate<Self, double> ApertureTime{this, &Self::get_ApertureTime,
                                              &Self::put_ApertureTime};
  PropertyDelegate<Self, std::int32_t> ApertureTimeUnits{this, &Self::get_ApertureTimeUnits};
  PropertyDelegate<Self, std::int32_t> AutoZero{this, &Self::get_AutoZero, &Self::put_AutoZero};
  PropertyDelegate<Self, double> PowerlineFrequency{this, &Self::get_PowerlineFrequency,
                                                    &Self::put_PowerlineFrequency};

 private:
  libdmm::DmmLink link_;
  double aperture_time_ = 1.0 / 6.0;
  std::int32_t aperture_time_units_ = 0;  // seconds
  std::int32_t auto_zero_ = 1;            // on
  double powerline_frequency_ = 60.0;
};
