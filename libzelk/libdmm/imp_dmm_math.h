// The DMM's math and limit settings, each one cached request pair (see dmm_link.h). The three
// references share one pair of requests, told apart by a selector; the limits travel as single
// floats, and a put caches the double it was given.
#pragma once

#include <cstdint>

#include "libzelk/libdmm/dmm_link.h"
#include "libzelk/libdmm/dmm_property.h"
#include "libzelk/libdmm/lib_dmm_math.h"

ZELK_DMM_IMPLEMENTATION(ImpDmmMath, LibDmmMath, ZELK_DMM_ROWS_MATH)
ZELK_DMM_IMPLEMENTATION(ImpDmmLimit, LibDmmLimit, ZELK_DMM_ROWS_LIMIT)
