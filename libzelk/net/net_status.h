// Status codes of the remote-call transport. Every transport function returns one of these (or 0
// for success, or a non-negative count where its description says so). They are 32-bit signed
// values in the 0xbaad0000 family; the library's text tables give each one its message.
#pragma once

#include <cstdint>

#include "libzelk/net/net_protocol.h"

namespace net_status_detail {
constexpr std::int32_t Code(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }
}  // namespace net_status_detail

inline constexpr std::int32_t kNetOk = 0;

inline constexpr std::int32_t kNetNoMemory = net_status_detail::Code(0xbaad0002);
inline constexpr std::int32_t kNetInternalError = net_status_detail::Code(0xbaad0003);
inline constexpr std::int32_t kNetUnmappedError = net_status_detail::Code(0xbaad0004);
inline constexpr std::int32_t kNetNotInitialised = net_status_detail::Code(0xbaad0005);
inline constexpr std::int32_t kNetNoSocketSupport = net_status_detail::Code(0xbaad0006);

// Socket-level failures, mapped from the system's error numbers.
inline constexpr std::int32_t kNetProtocolNotSupported = net_status_detail::Code(0xbaad0007);
inline constexpr std::int32_t kNetAddressInUse = net_status_detail::Code(0xbaad0008);
inline constexpr std::int32_t kNetAddressNotAvailable = net_status_detail::Code(0xbaad0009);
inline constexpr std::int32_t kNetNoBuffers = net_status_detail::Code(0xbaad000a);
inline constexpr std::int32_t kNetNetworkDown = net_status_detail::Code(0xbaad000b);
inline constexpr std::int32_t kNetNetworkUnreachable = net_status_detail::Code(0xbaad000c);
inline constexpr std::int32_t kNetHostUnreachable = net_status_detail::Code(0xbaad000d);
inline constexpr std::int32_t kNetAlreadyConnected = net_status_detail::Code(0xbaad000e);
inline constexpr std::int32_t kNetConnectionRefused = net_status_detail::Code(0xbaad000f);
inline constexpr std::int32_t kNetConnectTimedOut = net_status_detail::Code(0xbaad0010);
inline constexpr std::int32_t kNetConnectionLost = net_status_detail::Code(0xbaad0011);
inline constexpr std::int32_t kNetWouldBlock = net_status_detail::Code(0xbaad0012);
inline constexpr std::int32_t kNetInProgress = net_status_detail::Code(0xbaad0013);
inline constexpr std::int32_t kNetInvalidCall = net_status_detail::Code(0xbaad0014);

// States of a connection and of a client.
inline constexpr std::int32_t kNetNotYetSent = net_status_detail::Code(0xbaad0015);
inline constexpr std::int32_t kNetPartlySent = net_status_detail::Code(0xbaad0016);
inline constexpr std::int32_t kNetPartialMessage = net_status_detail::Code(0xbaad0017);
inline constexpr std::int32_t kNetNothingToDo = net_status_detail::Code(0xbaad0019);
inline constexpr std::int32_t kNetTimeout = net_status_detail::Code(0xbaad001a);
inline constexpr std::int32_t kNetCheckEachNode = net_status_detail::Code(0xbaad001b);
inline constexpr std::int32_t kNetDuplicateEntry = net_status_detail::Code(0xbaad001c);
inline constexpr std::int32_t kNetInvalidClient = net_status_detail::Code(0xbaad001d);
inline constexpr std::int32_t kNetInvalidIndex = net_status_detail::Code(0xbaad001e);
inline constexpr std::int32_t kNetInvalidAddress = net_status_detail::Code(0xbaad001f);
inline constexpr std::int32_t kNetNotConnected = net_status_detail::Code(0xbaad0020);

// Arguments, formats and received data.
inline constexpr std::int32_t kNetInvalidBuffer = net_status_detail::Code(0xbaad0021);
inline constexpr std::int32_t kNetUndecodable = net_status_detail::Code(0xbaad0022);
inline constexpr std::int32_t kNetSizeNotSupported = net_status_detail::Code(0xbaad0023);
inline constexpr std::int32_t kNetBadFormat = net_status_detail::Code(0xbaad0024);
inline constexpr std::int32_t kNetBadResponse = net_status_detail::Code(0xbaad0025);
inline constexpr std::int32_t kNetUnexpectedResponse = net_status_detail::Code(0xbaad0026);
inline constexpr std::int32_t kNetOpenOnlyFlag = net_status_detail::Code(0xbaad0027);
inline constexpr std::int32_t kNetInvalidTime = net_status_detail::Code(0xbaad002a);
inline constexpr std::int32_t kNetArrayTooLong = net_status_detail::Code(0xbaad002b);
inline constexpr std::int32_t kNetArgumentMismatch = net_status_detail::Code(0xbaad002c);
inline constexpr std::int32_t kNetAccessDenied = net_status_detail::Code(0xbaad002d);

// Status word with which the instrument answers an operation that a node does not support.
inline constexpr std::int32_t kNetOperationNotSupported =
    net_status_detail::Code(net_protocol::kNotSupported);
