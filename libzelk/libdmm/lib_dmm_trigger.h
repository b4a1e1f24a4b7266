// How the DMM is triggered (source, slope, delay, buffered triggering) and how many triggers and
// samples one acquisition takes. Source, slope, sample trigger and measurement-complete values
// are the instrument's codes, passed through unchanged. Callers depend on the order of the
// operations.
#pragma once

#include <cstdint>

#include "libzelk/libdmm/dmm_facades.def"
#include "libzelk/session/facade_rows.h"

// clang-format off
ZELK_LIB_INTERFACE(LibDmmTrigger, ZELK_DMM_ROWS_TRIGGER)
ZELK_LIB_INTERFACE(LibDmmMultiPoint, ZELK_DMM_ROWS_MULTIPOINT)
// clang-format on
