// The DMM's math settings (scaling factor and offset, the references of the dB, dBm and ratio
// calculations) and its limits (the high and low sample limits and where the limit output goes).
// Callers depend on the order of the operations.
#pragma once

#include <cstdint>

#include "libzelk/libdmm/dmm_facades.def"
#include "libzelk/session/facade_rows.h"

// clang-format off
ZELK_LIB_INTERFACE(LibDmmMath, ZELK_DMM_ROWS_MATH)
ZELK_LIB_INTERFACE(LibDmmLimit, ZELK_DMM_ROWS_LIMIT)
// clang-format on
