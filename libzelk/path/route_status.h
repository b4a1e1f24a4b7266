// The path capabilities that CanConnect answers, and the status codes of the route table (the
// switch families of the status table).
#pragma once

#include <cstdint>

#include "libzelk/status/status.h"

namespace path {

// Path capabilities (the driver's path capability enumeration).
inline constexpr std::int32_t kPathAvailable = 100;
inline constexpr std::int32_t kPathExists = 101;
inline constexpr std::int32_t kPathUnsupported = 102;
inline constexpr std::int32_t kPathResourceInUse = 103;  // never answered by the route table
inline constexpr std::int32_t kPathSourceConflict = 104;
inline constexpr std::int32_t kPathChannelNotAvailable = 105;
inline constexpr std::int32_t kPathChannelOneUnknown = 106;  // answered by the path operations
inline constexpr std::int32_t kPathChannelTwoUnknown = 107;

}  // namespace path
