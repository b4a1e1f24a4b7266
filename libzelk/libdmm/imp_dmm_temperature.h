// The DMM's temperature settings, each one cached request pair (see dmm_link.h). The temperature
// object owns the three transducer objects; whether the sensor is a reference-junction sensor is
// not cached: a reply without payload gives the caller's own value back.
#pragma once

#include <cstdint>
#include <memory>

#include "libzelk/libdmm/dmm_implementations.h"
#include "libzelk/libdmm/dmm_link.h"

class ImpDmmTemperature : public LibDmmTemperature {
 public:
  // Creates the RTD, thermistor and thermocouple objects, in this order.
  ImpDmmTemperature(LibSession* session, ImpDmmState* state);
  ~ImpDmmTemperature() override;

#include "libzelk/libdmm/imp_dmm_temperature.inc"

 private:
  libdmm::DmmLink link_;
#include "libzelk/libdmm/imp_dmm_temperature_caches.inc"
  std::unique_ptr<ImpDmmRTD> rtd_;
  std::unique_ptr<ImpDmmThermistor> thermistor_;
  std::unique_ptr<ImpDmmThermocouple> thermocouple_;

 public:
  ImpDmmRTD* const RTD;
  ImpDmmThermistor* const Thermistor;
  ImpDmmThermocouple* const Thermocouple;
};
