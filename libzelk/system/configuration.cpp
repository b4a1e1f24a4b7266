#include "libzelk/system/configuration.h"

namespace request = lxi::request;

std::int32_t ImpSystemConfiguration::ClearSavedConfiguration() {
  return sys_.Operation("ImpSystemConfiguration::ClearSavedConfiguration",
                        request::kClearConfiguration);
}

std::int32_t ImpSystemConfiguration::LoadSavedConfiguration() {
  return sys_.Operation("ImpSystemConfiguration::LoadSavedConfiguration",
                        request::kLoadConfiguration);
}

std::int32_t ImpSystemConfiguration::SaveConfiguration() {
  return sys_.Operation("ImpSystemConfiguration::SaveConfiguration", request::kSaveConfiguration);
}

std::int32_t ImpSystemConfiguration::get_SavedConfigurationDigest(std::string* val) {
  return sys_.GetText("ImpSystemConfiguration::get_SavedConfigurationDigest",
                      request::kSavedConfigurationDigest, sys_.State().savedConfigurationDigest,
                      val, nullptr, nullptr);
}

std::int32_t ImpSystemConfiguration::get_CurrentConfigurationDigest(std::string* val) {
  return sys_.GetText("ImpSystemConfiguration::get_CurrentConfigurationDigest",
                      request::kCurrentConfigurationDigest,
                      sys_.State().currentConfigurationDigest, val, nullptr, nullptr);
}
