#include "libzelk/libdmm/imp_dmm_ac.h"

#include "libzelk/libdmm/dmm_property.h"

using namespace libdmm;
using namespace libdmm::request;

// clang-format off
ZELK_DMM_PROPERTY(ImpDmmFrequency, VoltageRange,       double,       kVoltageRange,       voltage_range_)
ZELK_DMM_PROPERTY(ImpDmmAC,        FrequencyMax,       double,       kFrequencyMax,       frequency_max_)
ZELK_DMM_PROPERTY(ImpDmmAC,        FrequencyMin,       double,       kFrequencyMin,       frequency_min_)
ZELK_DMM_PROPERTY(ImpDmmAdvanced,  ApertureTime,       double,       kApertureTime,       aperture_time_)
ZELK_DMM_PROPERTY(ImpDmmAdvanced,  AutoZero,           std::int32_t, kAutoZero,           auto_zero_)
ZELK_DMM_PROPERTY(ImpDmmAdvanced,  PowerlineFrequency, double,       kPowerlineFrequency, powerline_frequency_)
// clang-format on

std::int32_t ImpDmmAC::ConfigureBandwidth(double MinFreq, double MaxFreq) {
  DriverLog& log = link_.Log();
  // The maximum goes first.
  return link_.Series(
      "ConfigureBandwidth",
      {log.FormatDoubleArg("MinFreq", MinFreq), log.FormatDoubleArg("MaxFreq", MaxFreq)},
      {[&] { return put_FrequencyMax(MaxFreq); }, [&] { return put_FrequencyMin(MinFreq); }});
}

std::int32_t ImpDmmAdvanced::get_ApertureTimeUnits(std::int32_t* val) {
  return link_.Get(kApertureTimeUnits, val, aperture_time_units_);
}

std::int32_t ImpDmmAdvanced::get_ActualRange(double* val) {
  double range = link_.State().range;  // not kept
  return link_.Get(kActualRange, val, range);
}
