// The configure functions of the repeated capabilities: one item Configure per selected instance.
#include "driver/ivic/ZELKScanner.h"
#include "driver/ivic/repcap.h"

using ivic::ApplyToEach;
using ivic::Guarded;
using ivic::VariantBoolFromVi;

extern "C" {

// With a selector such as "A1-A3" the three alarms are configured in that order. If A2 returns an
// error, A1 keeps its new settings, A3 is not called and A2's error is returned; nothing is rolled
// back, as it would be with ConfigureEach.
ViStatus ZELKScanner_SystemArmAlarmConfigure(ViSession Vi, ViConstString Selector,
                                             ViBoolean Enabled, ViReal64 TimeSeconds,
                                             ViReal64 TimeFraction, ViReal64 Period,
                                             ViInt32 RepeatCount) {
  return Guarded(Vi, [&] {
    return ApplyToEach(Vi, Selector, ivic::ResolveArmAlarms, [&](IZELKScannerArmAlarm* alarm) {
      return alarm->Configure(VariantBoolFromVi(Enabled), TimeSeconds, TimeFraction, Period,
                              RepeatCount);
    });
  });
}

// A NULL or empty selector does not mean every source: it resolves to one item looked up by the
// empty name.
ViStatus ZELKScanner_SystemArmSourceConfigure(ViSession Vi, ViConstString Selector,
                                              ViBoolean Enabled, ViInt32 Detection) {
  return Guarded(Vi, [&] {
    return ApplyToEach(Vi, Selector, ivic::ResolveArmSources, [&](IZELKScannerArmSource* source) {
      // Detection is carried over by its number, so the C values and the enumerators must agree.
      return source->Configure(VariantBoolFromVi(Enabled),
                               static_cast<ZELKScannerSystemArmSourceDetectionEnum>(Detection));
    });
  });
}

// Unlike the arm alarm's configure, this one takes no Enabled argument. A selector of separators
// alone, such as ",", selects no alarm and returns 0 without a call.
ViStatus ZELKScanner_SystemTriggerAlarmConfigure(ViSession Vi, ViConstString Selector,
                                                 ViReal64 TimeSeconds, ViReal64 TimeFraction,
                                                 ViReal64 Period, ViInt32 RepeatCount) {
  return Guarded(Vi, [&] {
    return ApplyToEach(Vi, Selector, ivic::ResolveTriggerAlarms,
                       [&](IZELKScannerTriggerAlarm* alarm) {
                         return alarm->Configure(TimeSeconds, TimeFraction, Period, RepeatCount);
                       });
  });
}

// A warning from one source does not stop the rest; the first one is returned once all have been
// configured.
ViStatus ZELKScanner_SystemTriggerSourceConfigure(ViSession Vi, ViConstString Selector,
                                                  ViReal64 Delay, ViInt32 Detection) {
  return Guarded(Vi, [&] {
    return ApplyToEach(
        Vi, Selector, ivic::ResolveTriggerSources, [&](IZELKScannerTriggerSource* source) {
          return source->Configure(
              Delay, static_cast<ZELKScannerSystemTriggerSourceDetectionEnum>(Detection));
        });
  });
}

// Both texts are converted before the selector is resolved, so this work is done even when the
// selector is then refused.
ViStatus ZELKScanner_SystemEventConfigure(ViSession Vi, ViConstString Selector, ViInt32 DriveMode,
                                          ViConstString Source, ViConstString DestinationPath,
                                          ViInt32 Slope) {
  return Guarded(Vi, [&] {
    // Converted once: every selected event gets the same texts.
    Bstr source = ivic::ToBstr(Source);
    Bstr destination = ivic::ToBstr(DestinationPath);
    // The callback borrows both strings by reference. That holds because ApplyToEach makes its
    // calls before it returns, while the strings are still in scope.
    return ApplyToEach(Vi, Selector, ivic::ResolveEvents, [&](IZELKScannerEvent* event) {
      return event->Configure(static_cast<ZELKScannerSystemEventDriveModeEnum>(DriveMode),
                              source.Get(), destination.Get(),
                              static_cast<ZELKScannerSystemSourceSlopeEnum>(Slope));
    });
  });
}

}  // extern "C"
