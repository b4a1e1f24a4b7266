// The DMM's frequency, AC and advanced settings, each one cached request pair (see dmm_link.h),
// except the range in use, which is read every time.
#pragma once

#include <cstdint>

#include "libzelk/libdmm/dmm_link.h"
#include "libzelk/libdmm/dmm_property.h"
#include "libzelk/libdmm/lib_dmm_ac.h"

class ImpDmmFrequency : public LibDmmFrequency {
 public:
  // The voltage range starts as the DMM state's range at this moment.
  ImpDmmFrequency(LibSession* session, ImpDmmState* state)
      : link_(session, state, session::ClassName<ImpDmmFrequency>()),
        voltage_range_(state->range) {}

  ZELK_DMM_ROWS_FREQUENCY(ZELK_LIB, (ZELK_ROW_OVERRIDE, ImpDmmFrequency))

 private:
  libdmm::DmmLink link_;
  double voltage_range_;
};

ZELK_DMM_IMPLEMENTATION(ImpDmmAC, LibDmmAC, ZELK_DMM_ROWS_AC)
// ActualRange's body is written by hand: a reply without payload gives the DMM state's range, and
// what is read is not kept.
ZELK_DMM_IMPLEMENTATION(ImpDmmAdvanced, LibDmmAdvanced, ZELK_DMM_ROWS_ADVANCED)
