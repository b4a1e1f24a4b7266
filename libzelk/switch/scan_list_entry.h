// One step of a switch scan list, as the scan-list parser makes it and the scan compilation reads
// it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "libzelk/path/channel.h"

// One step of a switch scan list.
struct ScanListEntry {
  bool semicolon = false;
  bool slash = false;
  std::int32_t waitCount = -1;  // -1 a relay step; n >= 0 a wait of n + 1 steps
  std::vector<std::vector<path::Channel*>> paths;
  std::vector<std::pair<path::Channel*, path::Channel*>> breakPairs;
  bool disconnectAll = false;
  bool backquoteBreaks = false;
  bool tildeBreaks = false;
};
