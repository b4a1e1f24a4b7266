/*
 * Answers each calculation fetch with the not-implemented error, writing zeros first if both
 * output pointers are given; the request number is only traced.
 */
#include "libzelk/libdmm/dmm_implementations.h"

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
