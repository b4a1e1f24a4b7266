/*
 * Each method is a single call on the shared access object: the three actions send a request that
 * carries no argument, while the two digest getters pair a request with its own cached text in the
 * state. No step depends on another, so they may be called in any order.
 */
#include "libzelk/system/configuration.h"

#include "libzelk/session/entry.h"

namespace request = lxi::request;

std::int32_t ImpSystemConfiguration::ClearSavedConfiguration() {
  return sys_.Operation(ZELK_OPERATION, request::kClearConfiguration);
}

std::int32_t ImpSystemConfiguration::LoadSavedConfiguration() {
  return sys_.Operation(ZELK_OPERATION, request::kLoadConfiguration);
}

std::int32_t ImpSystemConfiguration::SaveConfiguration() {
  return sys_.Operation(ZELK_OPERATION, request::kSaveConfiguration);
}

std::int32_t ImpSystemConfiguration::get_SavedConfigurationDigest(std::string* val) {
  return sys_.GetText(ZELK_OPERATION, request::kSavedConfigurationDigest,
                      sys_.State().savedConfigurationDigest, val, nullptr, nullptr);
}

std::int32_t ImpSystemConfiguration::get_CurrentConfigurationDigest(std::string* val) {
  return sys_.GetText(ZELK_OPERATION, request::kCurrentConfigurationDigest,
                      sys_.State().currentConfigurationDigest, val, nullptr, nullptr);
}
