// The requests that the library session sends to a mainframe and its slots: open and close a
// slot, its module type, identification and description texts, whether it is in use, and the
// instrument's error count and error queue. Each has a send and a receive wrapper:
//   - a send returns a negative transport code unchanged, turns a field count other than 0 or the
//     format's own into kNetArgumentMismatch, and otherwise returns 0;
//   - a receive does the same with the reply and otherwise returns the reply's status word (0
//     when the reply carried no payload, as every reply of a simulating client does).
// Received texts end at their first NUL or their count, whichever comes first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct NetClient;

namespace slot_request {

inline constexpr std::uint32_t kOpenSlot = 0x7FFF0001;
inline constexpr std::uint32_t kCloseSlot = 0x7FFF0002;
inline constexpr std::uint32_t kModuleType = 0x7FFF0003;
inline constexpr std::uint32_t kIdentification = 0x7FFF0005;
inline constexpr std::uint32_t kSlotDescription = 0x7FFF0006;
inline constexpr std::uint32_t kInUse = 0x7FFF0007;
inline constexpr std::uint32_t kNextError = 0x7FFF000A;
inline constexpr std::uint32_t kErrorCount = 0x7FFF000C;

// The module type a node beyond the mainframe's last slot reports: discovery stops there.
inline constexpr std::int32_t kPastLastSlot = -2;

}  // namespace slot_request

std::int32_t SendOpenSlot(NetClient* client, std::int32_t node);
std::int32_t ReceiveOpenSlot(NetClient* client, std::int32_t node);

std::int32_t SendCloseSlot(NetClient* client, std::int32_t node);
std::int32_t ReceiveCloseSlot(NetClient* client, std::int32_t node);

std::int32_t SendGetModuleType(NetClient* client, std::int32_t node);
std::int32_t ReceiveGetModuleType(NetClient* client, std::int32_t node, std::int32_t* type);

// The module's serial number text and a second identification text; each stays empty (nullopt)
// when the reply does not carry it.
struct SlotIdentification {
  std::optional<std::string> serial_number;
  std::optional<std::string> identification;
};
std::int32_t SendGetIdentification(NetClient* client, std::int32_t node);
std::int32_t ReceiveGetIdentification(NetClient* client, std::int32_t node,
                                      SlotIdentification* texts);

// The description text stays nullopt when the reply does not carry it.
std::int32_t SendGetSlotDescription(NetClient* client, std::int32_t node);
std::int32_t ReceiveGetSlotDescription(NetClient* client, std::int32_t node,
                                       std::optional<std::string>* description);

std::int32_t SendGetInUse(NetClient* client, std::int32_t node);
std::int32_t ReceiveGetInUse(NetClient* client, std::int32_t node, bool* in_use);

// The number of errors pending in the slot's error queue.
std::int32_t SendGetErrorCount(NetClient* client, std::int32_t node);
std::int32_t ReceiveGetErrorCount(NetClient* client, std::int32_t node, std::int32_t* count);

// The next error of the slot's error queue (0 when none is pending).
std::int32_t SendGetNextError(NetClient* client, std::int32_t node);
std::int32_t ReceiveGetNextError(NetClient* client, std::int32_t node, std::int32_t* error_code);

