// Three small groups of DMM settings: the expected signal voltage of frequency and period
// measurements, the signal bandwidth of AC measurements, and the advanced settings (the range in
// use, aperture time and its units, auto-zero, power-line frequency). Callers depend on the order
// of the operations.
#pragma once

#include <cstdint>

#include "libzelk/libdmm/dmm_facades.def"
#include "libzelk/session/facade_rows.h"

// clang-format off
ZELK_LIB_INTERFACE(LibDmmFrequency, ZELK_DMM_ROWS_FREQUENCY)
ZELK_LIB_INTERFACE(LibDmmAC, ZELK_DMM_ROWS_AC)
ZELK_LIB_INTERFACE(LibDmmAdvanced, ZELK_DMM_ROWS_ADVANCED)
// clang-format on
