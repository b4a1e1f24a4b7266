// The DMM's trigger and multipoint settings, each one cached request pair (see dmm_link.h). The
// trigger object owns the multipoint object.
#pragma once

#include <cstdint>
#include <memory>

#include "libzelk/libdmm/dmm_link.h"
#include "libzelk/libdmm/dmm_property.h"
#include "libzelk/libdmm/lib_dmm_trigger.h"

ZELK_DMM_IMPLEMENTATION(ImpDmmMultiPoint, LibDmmMultiPoint, ZELK_DMM_ROWS_MULTIPOINT)

class ImpDmmTrigger : public LibDmmTrigger {
 public:
  // Takes ownership of the multipoint object.
  ImpDmmTrigger(LibSession* session, ImpDmmState* state,
                std::unique_ptr<ImpDmmMultiPoint> multipoint);

  ZELK_DMM_ROWS_TRIGGER(ZELK_LIB, (ZELK_ROW_OVERRIDE, ImpDmmTrigger))

 private:
  libdmm::DmmLink link_;
  ZELK_DMM_ROWS_TRIGGER(ZELK_LIB, (ZELK_DMM_CACHE, ImpDmmTrigger))
  std::unique_ptr<ImpDmmMultiPoint> owned_multipoint_;

 public:
  ImpDmmMultiPoint* const MultiPoint;
};
