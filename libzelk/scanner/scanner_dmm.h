// The scanner's DMM facade: one class per DMM interface of the driver, each carrying its calls
// to the DMM sub-driver object that serves the same settings (lib_scanner_dmm.h says what they
// do). A facade holds the session and the scanner state, owns its children and finds the DMM
// sub-driver through the state at each call; it keeps nothing else.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "libzelk/scanner/lib_scanner_dmm.h"
#include "libzelk/scanner/scanner_facade.h"
#include "libzelk/scanner/scanner_state.h"
#include "libzelk/session/lib_session.h"

// clang-format off
ZELK_SCANNER_FACADE(ImpScannerDmmAC, LibScannerDmmAC, ZELK_DMM_ROWS_AC, ImpDmmAC)
ZELK_SCANNER_FACADE(ImpScannerDmmAdvanced, LibScannerDmmAdvanced, ZELK_DMM_ROWS_ADVANCED, ImpDmmAdvanced)
ZELK_SCANNER_FACADE(ImpScannerDmmFrequency, LibScannerDmmFrequency, ZELK_DMM_ROWS_FREQUENCY, ImpDmmFrequency)
ZELK_SCANNER_FACADE(ImpScannerDmmTemperatureRTD, LibScannerDmmTemperatureRTD, ZELK_DMM_ROWS_RTD, ImpDmmRTD)
ZELK_SCANNER_FACADE(ImpScannerDmmTemperatureThermistor, LibScannerDmmTemperatureThermistor,
                    ZELK_DMM_ROWS_THERMISTOR, ImpDmmThermistor)
ZELK_SCANNER_FACADE(ImpScannerDmmTemperatureThermocouple, LibScannerDmmTemperatureThermocouple,
                    ZELK_DMM_ROWS_THERMOCOUPLE, ImpDmmThermocouple)
ZELK_SCANNER_FACADE(ImpScannerDmmTrigger, LibScannerDmmTrigger, ZELK_DMM_ROWS_TRIGGER, ImpDmmTrigger)
ZELK_SCANNER_FACADE(ImpScannerDmmConfig, LibScannerDmmConfig, ZELK_DMM_ROWS_CONFIGURATION,
                    ImpDmmConfiguration)
ZELK_SCANNER_FACADE(ImpScannerDmmMath, LibScannerDmmMath, ZELK_DMM_ROWS_MATH, ImpDmmMath)
ZELK_SCANNER_FACADE(ImpScannerDmmLimit, LibScannerDmmLimit, ZELK_DMM_ROWS_LIMIT, ImpDmmLimit)
// clang-format on

// The temperature facade makes the RTD, thermistor and thermocouple facades, the DMM facade its
// eight children, in the order of their members; they go in the reverse order. Making them sends
// nothing and does not touch the DMM sub-driver.
// clang-format off
ZELK_SCANNER_PARENT_FACADE(ImpScannerDmmTemperature, LibScannerDmmTemperature, ZELK_DMM_ROWS_TEMPERATURE,
                           ImpDmmTemperature, ZELK_SCANNER_CHILDREN_DMM_TEMPERATURE)
ZELK_SCANNER_PARENT_FACADE(ImpScannerDmm, LibScannerDmm, ZELK_DMM_ROWS_DMM, ImpDmm, ZELK_SCANNER_CHILDREN_DMM)
// clang-format on
