// Constants of the remote-call link that both ends must agree on. The driver's transport and the
// simulated instrument each have their own frame code; these values are all they share.
#pragma once

#include <cstdint>

namespace net_protocol {

// TCP port on which every mainframe serves the remote-call protocol.
inline constexpr int kPort = 7117;

// First byte of every frame.
inline constexpr std::uint8_t kFrameMagic = 0xB6;

// XORed into the low 16 bits of a connection's frame count to form a sequence tag.
inline constexpr std::uint16_t kTagMask = 0x3C96;

// Flags word of an operation header: requests always carry 1; in a response bit 0 announces a
// payload frame.
inline constexpr std::uint16_t kRequestFlags = 0x0001;
inline constexpr std::uint16_t kPayloadFollows = 0x0001;

// Status word the instrument sends for an operation a node does not support.
inline constexpr std::uint32_t kNotSupported = 0xBAADF00D;

}  // namespace net_protocol
