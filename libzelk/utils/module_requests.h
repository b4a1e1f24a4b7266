// The requests that the mainframe and every module answer, whatever their kind: the slots and
// their inventory, the instrument error queue of each node, the mainframe's identity, the files
// in a module's flash and the upload of scan lists. The sub-drivers keep their own requests in
// tables of their own; net/request.h says how a row reads and how it is sent.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/net/request.h"

namespace utils::request {

using net::In;
using net::Out;

// ---- Slots, to each slot's node ----

inline constexpr net::Request<In<>, Out<>> kOpenSlot{0x7FFF0001, "open slot", "", "%4"};
inline constexpr net::Request<In<>, Out<>> kCloseSlot{0x7FFF0002, "close slot", "", "%4"};
// The node's module type: 0 mainframe, 1 switch, 2 DMM, 3 system, -1 an empty slot,
// kPastLastSlot beyond the mainframe's last slot.
inline constexpr net::Request<In<>, Out<std::int32_t>> kModuleType{0x7FFF0003, "module type", "",
                                                                   "%4 %4"};
inline constexpr std::int32_t kPastLastSlot = -2;
// The module's serial number and a second identification text.
inline constexpr net::Request<In<>, Out<std::string, std::string>> kIdentification{
    0x7FFF0005, "identification", "", "%4 %a1 %a1"};
inline constexpr net::Request<In<>, Out<std::string>> kSlotDescription{
    0x7FFF0006, "slot description", "", "%4 %a1"};
// Whether some link holds the slot open.
inline constexpr net::Request<In<>, Out<bool>> kInUse{0x7FFF0007, "in use", "", "%4 %1"};

// ---- The instrument error queue of a node ----

// The argument is a flag byte, always 0xFF from this library. The reply's first word after the
// status is reserved; the second is the oldest pending error (0 when none is pending).
inline constexpr net::Request<In<std::uint8_t>, Out<std::int32_t, std::int32_t>> kNextError{
    0x7FFF000A, "next error", "%1", "%4 %4 %4"};
inline constexpr std::uint8_t kTakeNextError = 0xFF;
inline constexpr net::Request<In<>, Out<std::int32_t>> kErrorCount{0x7FFF000C, "error count", "",
                                                                   "%4 %4"};

// ---- Identity of the mainframe, to its chassis node ----

inline constexpr net::Request<In<>, Out<std::string>> kFirmwareRevision{
    0x00000001, "firmware revision", "", "%4 %a1"};
inline constexpr net::Request<In<>, Out<std::string>> kModel{0x0000000C, "model", "", "%4 %a1"};

// ---- Files in a module's flash ----

// The module's slot within its mainframe, the file name and the open mode.
inline constexpr net::Request<In<std::int32_t, const char*, const char*>, Out<>> kFileOpen{
    6, "file open", "%4 %a1 %a1", "%4"};
// The most bytes wanted; the reply holds the next bytes of the file, none at its end.
inline constexpr net::Request<In<std::int32_t>, Out<net::Bytes>> kFileRead{7, "file read", "%4",
                                                                           "%4 %a1"};
inline constexpr net::Request<In<>, Out<>> kFileClose{9, "file close", "", "%4"};

// ---- Scan lists of the switch and DMM modules ----

// The next chunk of a slot's scan list, as scan words.
inline constexpr net::Request<In<net::Words>, Out<>> kScanListChunk{0x7FFF0012, "scan list chunk",
                                                                    "%a4", "%4"};

// ---- The scan engine of the switch modules and the DMM (utils/scan_control.h) ----

inline constexpr net::Request<In<>, Out<>> kClearScan{0x7FFF0013, "clear scan list", "", "%4"};
inline constexpr net::Request<In<>, Out<>> kAbortScan{0x7FFF0015, "abort scan", "", "%4"};
inline constexpr net::Request<In<>, Out<>> kSoftwareTrigger{0x7FFF0016, "software trigger", "",
                                                            "%4"};
// Role, value and a flag byte (always 0 from this library).
inline constexpr net::Request<In<std::int32_t, std::int32_t, std::uint8_t>, Out<>> kSetTriggerRoute{
    0x7FFF0017, "set trigger route", "%4 %4 %1", "%4"};
// The role's value and flag.
inline constexpr net::Request<In<std::int32_t>, Out<std::int32_t, std::uint8_t>> kGetTriggerRoute{
    0x7FFF0018, "get trigger route", "%4", "%4 %4 %1"};
inline constexpr std::uint8_t kRouteFlag = 0;
// Scanning flag, scan state (1 to 5), current step, arm count, scan error, three reserved words.
inline constexpr net::Request<In<>, Out<std::uint8_t, std::int32_t, std::int32_t, std::int32_t,
                                        std::int32_t, std::int32_t, std::int32_t, std::int32_t>>
    kScanStatus{0x7FFF0019, "scan status", "", "%4 %1 %4 %4 %4 %4 %4 %4 %4"};
// Whether the engine runs (a non-zero flag).
inline constexpr net::Request<In<>, Out<std::uint8_t>> kIsScanning{0x7FFF001A, "is scanning", "",
                                                                   "%4 %1"};
// Waits for the end of the scan for one slice (seconds, nanoseconds); the reply gives what is
// left over of the slice, or the status 0x80008004 when the slice ran out.
inline constexpr net::Request<In<std::int32_t, std::int32_t>, Out<std::int32_t, std::int32_t>>
    kWaitScan{0x7FFF001C, "wait for scan", "%4 %4", "%4 %4 %4"};
// Repeat count (-1 endless), step delay in seconds and nanoseconds, trigger input mask.
inline constexpr net::Request<In<std::int32_t, std::int32_t, std::int32_t, std::int32_t>, Out<>>
    kStartScan{0x7FFF001E, "start scan", "%4 %4 %4 %4", "%4"};

}  // namespace utils::request
