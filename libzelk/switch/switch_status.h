// Status codes that the switch sub-driver raises itself; their texts are in the error tables.
#pragma once

#include <cstdint>

#include "libzelk/path/route_status.h"
#include "libzelk/session/status_codes.h"

namespace switching {

// Channel-name failures and path capabilities come from the route table's own list.
using path::kErrUnknownChannelName;
using path::kPathChannelOneUnknown;
using path::kPathChannelTwoUnknown;

// Scan state.
inline constexpr std::int32_t kErrScanning = ToStatus(0x80010006);
inline constexpr std::int32_t kErrNotScanning = ToStatus(0x80010007);
// A wait (relay settling) ran out.
inline constexpr std::int32_t kErrMaxTimeExceeded = ToStatus(0x80010017);
// A relay's read-back does not show what was commanded.
inline constexpr std::int32_t kErrRelayVerify = ToStatus(0x8001401A);
// An attenuator reads back a pattern its table does not hold.
inline constexpr std::int32_t kErrUnknownBitPattern = ToStatus(0x8001401B);

// Channel and relay texts.
inline constexpr std::int32_t kErrUnknownChannelOne = ToStatus(0x80014006);
inline constexpr std::int32_t kErrUnknownChannelTwo = ToStatus(0x80014007);
inline constexpr std::int32_t kErrUnknownRelay = ToStatus(0x80014017);
inline constexpr std::int32_t kErrScanListSyntax = ToStatus(0x80010002);
inline constexpr std::int32_t kErrInvalidPathString = ToStatus(0x8001000A);
inline constexpr std::int32_t kErrLegNotContinuous = ToStatus(0x8001000C);
inline constexpr std::int32_t kErrNotConfigurationChannel = ToStatus(0x80010010);
inline constexpr std::int32_t kErrLegWithoutFirst = ToStatus(0x80010013);
inline constexpr std::int32_t kErrLegWithoutSecond = ToStatus(0x80010014);
inline constexpr std::int32_t kErrLegSameChannels = ToStatus(0x80010015);
inline constexpr std::int32_t kErrDuplicateChannel = ToStatus(0x80010016);

// Items of the parallel I/O and attenuator collections.
// Insert: the operation name.
inline constexpr std::int32_t kErrAttributeNotSupported = ToStatus(0x80047012);
inline constexpr std::int32_t kErrUnknownName = ToStatus(0x80047065);

}  // namespace switching
