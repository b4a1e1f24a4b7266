#include "driver/ivic/repcap.h"

#include "platform/com/errorinfo.h"

namespace ivic {
namespace ivic_detail {

ViStatus SelectPaths(ViSession vi, bool set_mode, RepCapSelector* parsed) {
  if (ViStatus status = parsed->ParseRepCapSelector(vi, set_mode); status != VI_SUCCESS) {
    return status;
  }
  if (!set_mode && parsed->PathCount() != 1) {
    return SetSessionError(vi, ZELKSCANNER_ERROR_BADLY_FORMED_SELECTOR,
                           "The repeated capability selector is badly-formed.");
  }
  return VI_SUCCESS;
}

}  // namespace ivic_detail

namespace ivic_detail {

ViStatus ItemStatus(ViSession vi, HRESULT hr, ViStatus* warning) {
  if (*warning != VI_SUCCESS && SUCCEEDED(hr)) {
    // The first warning is the one told: a later one is neither recorded nor returned.
    (void)SetErrorInfo(0, nullptr);
    return VI_SUCCESS;
  }
  ViStatus status = HResultToViStatus(vi, hr);
  if (status > VI_SUCCESS) *warning = status;
  return status;
}

}  // namespace ivic_detail
}  // namespace ivic
