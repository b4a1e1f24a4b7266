/*
 * Forwards the arm stage's OR flag, count and delay between the caller, the cached system state
 * and the instrument. Each getter and its setter must name the same request pair and the same
 * state field, or a read would not reflect the value last written.
 */
#include "libzelk/system/arm.h"

#include "libzelk/session/entry.h"

namespace request = lxi::request;
using lxi::Fill;

std::int32_t ImpSystemArmSources::get_OrEnabled(bool* val) {
  return sys_.GetValue(ZELK_OPERATION, request::kArmSourcesOrEnabled.get,
                       sys_.State().armSourcesOrEnabled, val, Fill::kPreset, nullptr);
}

std::int32_t ImpSystemArmSources::put_OrEnabled(bool val) {
  return sys_.PutValue(ZELK_OPERATION, "enabled", request::kArmSourcesOrEnabled,
                       sys_.State().armSourcesOrEnabled, val, nullptr);
}

std::int32_t ImpSystemArm::get_ArmCount(std::int32_t* val) {
  return sys_.GetValue(ZELK_OPERATION, request::kArmCount.get, sys_.State().armCount, val,
                       Fill::kPreset, nullptr);
}

// No range test here, unlike an alarm's repeat count: a negative value is handed on as given.
std::int32_t ImpSystemArm::put_ArmCount(std::int32_t val) {
  return sys_.PutValue(ZELK_OPERATION, "count", request::kArmCount, sys_.State().armCount, val,
                       nullptr);
}

std::int32_t ImpSystemArm::get_Delay(double* val) {
  return sys_.GetValue(ZELK_OPERATION, request::kArmDelay.get, sys_.State().armDelay, val,
                       Fill::kPreset, nullptr);
}

// As with the count, judging the delay is left to the instrument.
std::int32_t ImpSystemArm::put_Delay(double val) {
  return sys_.PutValue(ZELK_OPERATION, "delay", request::kArmDelay, sys_.State().armDelay, val,
                       nullptr);
}
