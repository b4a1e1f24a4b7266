// Named configurations of the DMM: complete DMM settings that the module keeps under a name, to
// load again by name or to name as the settings of a step of a DMM scan list. Callers depend on
// the order of the operations.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/libdmm/dmm_facades.def"
#include "libzelk/session/facade_rows.h"

// clang-format off
ZELK_LIB_INTERFACE(LibDmmConfiguration, ZELK_DMM_ROWS_CONFIGURATION)
// clang-format on
