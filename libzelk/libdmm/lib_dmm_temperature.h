// The DMM's temperature settings: which transducer it measures with and the settings of each
// transducer kind (thermocouple, thermistor, resistance temperature device). Enumerated values are
// the instrument's, passed through unchanged. Callers depend on the order of the operations.
#pragma once

#include <cstdint>

#include "libzelk/libdmm/dmm_facades.def"
#include "libzelk/session/facade_rows.h"

// clang-format off
ZELK_LIB_INTERFACE(LibDmmTemperature, ZELK_DMM_ROWS_TEMPERATURE)
ZELK_LIB_INTERFACE(LibDmmThermocouple, ZELK_DMM_ROWS_THERMOCOUPLE)
ZELK_LIB_INTERFACE(LibDmmThermistor, ZELK_DMM_ROWS_THERMISTOR)
ZELK_LIB_INTERFACE(LibDmmRTD, ZELK_DMM_ROWS_RTD)
// clang-format on
