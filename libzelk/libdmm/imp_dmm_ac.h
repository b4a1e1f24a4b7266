// The DMM's frequency, AC and advanced settings, each one cached request pair (see dmm_link.h),
// except the range in use, which is read every time.
#pragma once

#include <cstdint>

#include "libzelk/libdmm/dmm_implementations.h"
#include "libzelk/libdmm/dmm_link.h"

class ImpDmmFrequency : public LibDmmFrequency {
 public:
  // The voltage range starts as the DMM state's range at this moment.
  ImpDmmFrequency(LibSession* session, ImpDmmState* state)
      : link_(session, state, session::ClassName<ImpDmmFrequency>()),
        voltage_range_(state->range) {}

#include "libzelk/libdmm/imp_dmm_frequency.inc"

 private:
  libdmm::DmmLink link_;
  double voltage_range_;
};
