/*
 * Passes the trigger stage's count and source between the caller and sys_, pairing each request
 * row with its cached value in the shared state, and returns the status sys_ gives.
 */
#include "libzelk/system/trigger.h"

#include "libzelk/session/entry.h"

namespace request = lxi::request;
using lxi::Fill;

std::int32_t ImpSystemTrigger::get_TriggerCount(std::int32_t* val) {
  return sys_.GetValue(ZELK_OPERATION, request::kTriggerCount.get, sys_.State().triggerCount, val,
                       Fill::kPreset, nullptr);
}

// No range check is made here: the value goes on as given. The setter hands over the whole request
// row, where the getter picks only its get part.
std::int32_t ImpSystemTrigger::put_TriggerCount(std::int32_t val) {
  return sys_.PutValue(ZELK_OPERATION, "count", request::kTriggerCount, sys_.State().triggerCount,
                       val, nullptr);
}

std::int32_t ImpSystemTrigger::get_TriggerSource(std::string* val) {
  return sys_.GetText(ZELK_OPERATION, request::kTriggerSourceName.get, sys_.State().triggerSource,
                      val, nullptr, nullptr);
}

std::int32_t ImpSystemTrigger::put_TriggerSource(const std::string& val) {
  return sys_.PutValue(ZELK_OPERATION, "source", request::kTriggerSourceName,
                       sys_.State().triggerSource, val, nullptr);
}
