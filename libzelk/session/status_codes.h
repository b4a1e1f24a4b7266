// Status codes that the library raises itself. A status is a 32-bit signed value: 0 success,
// negative an error, positive a warning; the upper 16 bits name the issuing component. Codes are
// written as their bit patterns, so 0x80047058 is negative. The transport's own codes live with
// the transport (libzelk/net); every code's text is in the error tables.
#pragma once

#include <cstdint>

// The status whose bit pattern is `bits` (0x80047058 -> -2147192744).
constexpr std::int32_t ToStatus(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }

inline constexpr std::int32_t kSuccess = 0;

// IVI driver codes: their templates are in the driver error table and are reported bare.
// Template that wraps every code outside the driver table: "Driver error code %s : %s".
inline constexpr std::int32_t kDriverErrorCodeWrapper = ToStatus(0x80044002);
// The instrument reports pending errors; the error query tells which.
inline constexpr std::int32_t kErrInstrumentError = ToStatus(0x80047001);
inline constexpr std::int32_t kErrCannotOpenFile = ToStatus(0x80047002);
// Inserts: the value, the operation name, the parameter name.
inline constexpr std::int32_t kErrInvalidValue = ToStatus(0x80047010);
// Unsupported class-compliant method; insert: the operation name.
inline constexpr std::int32_t kErrMethodNotSupported = ToStatus(0x80047011);
inline constexpr std::int32_t kErrNotInitialized = ToStatus(0x8004701D);
// Insert: the option value that was not understood.
inline constexpr std::int32_t kErrUnknownOptionValue = ToStatus(0x8004704C);
inline constexpr std::int32_t kErrOutOfMemory = ToStatus(0x80047056);
// Missing output argument; inserts: the class-qualified operation name, the parameter name.
inline constexpr std::int32_t kErrNullPointer = ToStatus(0x80047058);
inline constexpr std::int32_t kErrUnknownResource = ToStatus(0x80047060);
inline constexpr std::int32_t kErrAlreadyInitialized = ToStatus(0x80047061);
inline constexpr std::int32_t kErrSimulationLocked = ToStatus(0x80047062);

// The library's own errors.
// Simulated slot without a model text.
inline constexpr std::int32_t kErrUnknownModuleType = ToStatus(0xFFFF4005);
inline constexpr std::int32_t kErrSlotZero = ToStatus(0xFFFF4007);
// The module a slot reports is not the one asked for.
inline constexpr std::int32_t kErrModuleNotAtSlot = ToStatus(0xFFFF4008);
inline constexpr std::int32_t kErrLogModeInvalid = ToStatus(0xFFFF400A);
// Insert: what went wrong ("No slots to connect to", a transport status text).
inline constexpr std::int32_t kErrConnectFailed = ToStatus(0xFFFF400B);
inline constexpr std::int32_t kErrLogAlreadyOpen = ToStatus(0xFFFF400C);
inline constexpr std::int32_t kErrInternalNullPointer = ToStatus(0xFFFF400E);
inline constexpr std::int32_t kErrSimulationNeedsSlots = ToStatus(0xFFFF4010);
// The variable naming the folder of local definition files is not set.
inline constexpr std::int32_t kErrLibPathNotSet = ToStatus(0xFFFF4011);
inline constexpr std::int32_t kErrLogNotOpen = ToStatus(0xFFFF4012);
// Operation not available in the current relay mode.
inline constexpr std::int32_t kErrWrongRelayMode = ToStatus(0xFFFF4018);
// Insert: what went wrong ("No slots specified").
inline constexpr std::int32_t kErrIo = ToStatus(0xFFFF401E);
// Queued after the 500th error; later errors are thrown and logged but not queued.
inline constexpr std::int32_t kErrErrorQueueFull = ToStatus(0xFFFF4028);
// An endpoint text (address, port and node) longer than 127 characters.
inline constexpr std::int32_t kErrEndpointTooLong = ToStatus(0xFFFF402A);
