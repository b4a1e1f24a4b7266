// Status codes of the route table and the path capabilities that CanConnect answers. Codes are
// written as their bit patterns (all of these are errors, so negative); their texts are in the
// library's error tables.
#pragma once

#include <cstdint>

#include "libzelk/session/status_codes.h"

namespace path {

inline constexpr std::int32_t kErrEmptyPathList = ToStatus(0x80010005);
inline constexpr std::int32_t kErrNoExplicitPath = ToStatus(0x80010008);
inline constexpr std::int32_t kErrConfigurationChannelEndpoint = ToStatus(0x80010009);
inline constexpr std::int32_t kErrNoPathFound = ToStatus(0x8001000B);
inline constexpr std::int32_t kErrInvalidPathLeg = ToStatus(0x8001000D);
inline constexpr std::int32_t kErrChannelToItself = ToStatus(0x8001000F);
inline constexpr std::int32_t kErrSourceConflict = ToStatus(0x80010011);
inline constexpr std::int32_t kErrPathExists = ToStatus(0x80010012);
inline constexpr std::int32_t kErrUnknownExcludeList = ToStatus(0x8001400C);
inline constexpr std::int32_t kErrDuplicateExcludeList = ToStatus(0x8001400D);
inline constexpr std::int32_t kErrExcludeListViolated = ToStatus(0x8001400E);
inline constexpr std::int32_t kErrUnknownChannelName = ToStatus(0x80047020);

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
