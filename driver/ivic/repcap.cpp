#include "driver/ivic/repcap.h"

#include "platform/com/errorinfo.h"

namespace ivic {
namespace ivic_detail {

ViStatus SelectPaths(ViSession vi, bool set_mode, RepCapSelector* parsed) {
  if (ViStatus status = parsed->ParseRepCapSelector(vi, set_mode); status != VI_SUCCESS) {
    return status;
  }
  if (!set_mode && parsed->Paths().size() != 1) {
    return SetSessionError(vi, ZELKSCANNER_ERROR_BADLY_FORMED_SELECTOR,
                           "The repeated capability selector is badly-formed.");
  }
  return VI_SUCCESS;
}

}  // namespace ivic_detail

ViStatus ResolveArmAlarms(ViSession vi, ViConstString selector, bool set_mode,
                          RepCapItems<IZELKScannerArmAlarm>* items) {
  return ResolveIn<IZELKScannerArmAlarms>(vi, selector, set_mode, items);
}
ViStatus ResolveArmSources(ViSession vi, ViConstString selector, bool set_mode,
                           RepCapItems<IZELKScannerArmSource>* items) {
  return ResolveIn<IZELKScannerArmSources>(vi, selector, set_mode, items);
}
ViStatus ResolveTriggerAlarms(ViSession vi, ViConstString selector, bool set_mode,
                              RepCapItems<IZELKScannerTriggerAlarm>* items) {
  return ResolveIn<IZELKScannerTriggerAlarms>(vi, selector, set_mode, items);
}
ViStatus ResolveTriggerSources(ViSession vi, ViConstString selector, bool set_mode,
                               RepCapItems<IZELKScannerTriggerSource>* items) {
  return ResolveIn<IZELKScannerTriggerSources>(vi, selector, set_mode, items);
}
ViStatus ResolveEvents(ViSession vi, ViConstString selector, bool set_mode,
                       RepCapItems<IZELKScannerEvent>* items) {
  return ResolveIn<IZELKScannerEvents>(vi, selector, set_mode, items);
}
ViStatus ResolveSwitchChannels(ViSession vi, ViConstString selector, bool set_mode,
                               RepCapItems<IZELKScannerSwitchChannel>* items) {
  return ResolveIn<IZELKScannerSwitchChannels>(vi, selector, set_mode, items);
}

ViStatus ResolveChannelCharacteristics(
    ViSession vi, ViConstString selector, bool set_mode,
    RepCapItems<IZELKScannerSwitchChannelCharacteristics>* items) {
  return ResolveIn<IZELKScannerSwitchChannels, IZELKScannerSwitchChannelCharacteristics>(
      vi, selector, set_mode, items);
}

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
