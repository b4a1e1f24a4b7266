// The DMM's trigger and multipoint settings, each one cached request pair (see dmm_link.h). The
// trigger object owns the multipoint object.
#pragma once

#include <cstdint>
#include <memory>

#include "libzelk/libdmm/dmm_implementations.h"
#include "libzelk/libdmm/dmm_link.h"

class ImpDmmTrigger : public LibDmmTrigger {
 public:
  // Takes ownership of the multipoint object.
  ImpDmmTrigger(LibSession* session, ImpDmmState* state,
                std::unique_ptr<ImpDmmMultiPoint> multipoint);

#include "libzelk/libdmm/imp_dmm_trigger.inc"

 private:
  libdmm::DmmLink link_;
#include "libzelk/libdmm/imp_dmm_trigger_caches.inc"
  std::unique_ptr<ImpDmmMultiPoint> owned_multipoint_;

 public:
  ImpDmmMultiPoint* const MultiPoint;
};
