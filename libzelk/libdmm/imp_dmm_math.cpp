#include "libzelk/libdmm/imp_dmm_math.h"

#include "libzelk/libdmm/dmm_property.h"

using namespace libdmm;
using namespace libdmm::request;

std::int32_t ImpDmmMath::FetchCalculation(std::int32_t Request, double* val1, double* val2) {
  link_.Trace("FetchCalculation", {link_.Log().FormatIntArg("Request", Request)});
  // Whatever the state, nothing is fetched.
  (void)link_.CheckState();
  if (val1 != nullptr && val2 != nullptr) {
    *val1 = 0.0;
    *val2 = 0.0;
  }
  return link_.Finish(kErrNotImplemented);
}

// clang-format off
ZELK_DMM_PROPERTY(ImpDmmMath,  Factor,         double,       kFactor,         factor_)
ZELK_DMM_PROPERTY(ImpDmmMath,  Offset,         double,       kOffset,         offset_)
ZELK_DMM_PROPERTY(ImpDmmMath,  DBReference,    double,       kDBReference,    db_reference_,    kDBSelector)
ZELK_DMM_PROPERTY(ImpDmmMath,  DBmReference,   double,       kDBmReference,   dbm_reference_,   kDBmSelector)
ZELK_DMM_PROPERTY(ImpDmmMath,  RatioReference, double,       kRatioReference, ratio_reference_, kRatioSelector)

ZELK_DMM_PROPERTY(ImpDmmLimit, High,           double,       kHigh,           high_)
ZELK_DMM_PROPERTY(ImpDmmLimit, Low,            double,       kLow,            low_)
ZELK_DMM_PROPERTY(ImpDmmLimit, Dest,           std::int32_t, kDest,           dest_)
// clang-format on
