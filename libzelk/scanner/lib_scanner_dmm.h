// The scanner's DMM facade as the driver sees it: the DMM's settings grouped as the driver's DMM
// interfaces group them (core settings, AC, advanced, frequency, temperature with its three
// transducers, trigger delay, named configurations, math, limit).
//
//   LibScannerDmm* dmm = scanner->Dmm;
//   dmm->Configure(1, 10.0, 1e-6);                       // DC volts, 10 V range
//   dmm->Temperature->Thermocouple->Type.Put(7);         // type K, through its delegate
//   std::string names = dmm->Configuration->List.GetString();
//
// Every operation goes unchanged to the DMM sub-driver, which traces it, checks its own state
// (0x8004701D before the scanner is initialised or without a DMM module), exchanges one request
// per setting with the DMM module and throws every failure as ZELKException. The facade adds no
// check, cache or unit conversion. The order of the operations, of the delegates and of the
// children is fixed: the driver relies on it.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/libdmm/dmm_facades.def"
#include "libzelk/scanner/lib_scanner_facade.h"
#include "libzelk/scanner/scanner_facades.def"
#include "libzelk/session/property_delegate.h"

// The members are the rows of libdmm/dmm_facades.def that the scanner carries, in their order,
// then the children (scanner_facades.def), owned by the implementation.
// clang-format off
ZELK_SCANNER_PARENT(LibScannerDmm,                           ZELK_DMM_ROWS_DMM, ZELK_SCANNER_CHILDREN_DMM)
ZELK_SCANNER_PARENT(LibScannerDmmTemperature,                ZELK_DMM_ROWS_TEMPERATURE, ZELK_SCANNER_CHILDREN_DMM_TEMPERATURE)
ZELK_SCANNER_INTERFACE(LibScannerDmmAC,                      ZELK_DMM_ROWS_AC)
ZELK_SCANNER_INTERFACE(LibScannerDmmAdvanced,                ZELK_DMM_ROWS_ADVANCED)
ZELK_SCANNER_INTERFACE(LibScannerDmmFrequency,               ZELK_DMM_ROWS_FREQUENCY)
ZELK_SCANNER_INTERFACE(LibScannerDmmTemperatureRTD,          ZELK_DMM_ROWS_RTD)
ZELK_SCANNER_INTERFACE(LibScannerDmmTemperatureThermistor,   ZELK_DMM_ROWS_THERMISTOR)
ZELK_SCANNER_INTERFACE(LibScannerDmmTemperatureThermocouple, ZELK_DMM_ROWS_THERMOCOUPLE)
ZELK_SCANNER_INTERFACE(LibScannerDmmTrigger,                 ZELK_DMM_ROWS_TRIGGER)
ZELK_SCANNER_INTERFACE(LibScannerDmmConfig,                  ZELK_DMM_ROWS_CONFIGURATION)
ZELK_SCANNER_INTERFACE(LibScannerDmmMath,                    ZELK_DMM_ROWS_MATH)
ZELK_SCANNER_INTERFACE(LibScannerDmmLimit,                   ZELK_DMM_ROWS_LIMIT)
// clang-format on
