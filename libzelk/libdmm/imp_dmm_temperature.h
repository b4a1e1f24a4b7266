// The DMM's temperature settings, each one cached request pair (see dmm_link.h). The temperature
// object owns the three transducer objects; whether the sensor is a reference-junction sensor is
// not cached: a reply without payload gives the caller's own value back.
#pragma once

#include <cstdint>
#include <memory>

#include "libzelk/libdmm/dmm_link.h"
#include "libzelk/libdmm/dmm_property.h"
#include "libzelk/libdmm/lib_dmm_temperature.h"

ZELK_DMM_IMPLEMENTATION(ImpDmmThermocouple, LibDmmThermocouple, ZELK_DMM_ROWS_THERMOCOUPLE)
ZELK_DMM_IMPLEMENTATION(ImpDmmThermistor, LibDmmThermistor, ZELK_DMM_ROWS_THERMISTOR)
ZELK_DMM_IMPLEMENTATION(ImpDmmRTD, LibDmmRTD, ZELK_DMM_ROWS_RTD)

class ImpDmmTemperature : public LibDmmTemperature {
 public:
  // Creates the RTD, thermistor and thermocouple objects, in this order.
  ImpDmmTemperature(LibSession* session, ImpDmmState* state);
  ~ImpDmmTemperature() override;

  ZELK_DMM_ROWS_TEMPERATURE(ZELK_LIB, (ZELK_ROW_OVERRIDE, ImpDmmTemperature))

 private:
  libdmm::DmmLink link_;
  ZELK_DMM_ROWS_TEMPERATURE(ZELK_LIB, (ZELK_DMM_CACHE, ImpDmmTemperature))
  std::unique_ptr<ImpDmmRTD> rtd_;
  std::unique_ptr<ImpDmmThermistor> thermistor_;
  std::unique_ptr<ImpDmmThermocouple> thermocouple_;

 public:
  ImpDmmRTD* const RTD;
  ImpDmmThermistor* const Thermistor;
  ImpDmmThermocouple* const Thermocouple;
};
