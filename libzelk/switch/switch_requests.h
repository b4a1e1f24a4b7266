// The requests of the switch modules: relay words, relay settling, the ports of parallel I/O
// boards, and the scan engine's requests, which the DMM shares. net/request.h says how a row reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/net/request.h"
#include "libzelk/utils/module_requests.h"

namespace switching::request {

using net::In;
using net::Out;
using Words = std::vector<std::uint32_t>;

// The leading byte of the relay-word requests; always 0xFF from this library.
inline constexpr std::uint8_t kAllRelays = 0xFF;
// Read-back flag of kReadRelayWords: 0xFF asks for the read-back words as well.
inline constexpr std::uint8_t kWithReadBack = 0xFF;
inline constexpr std::uint8_t kDrivenOnly = 0x00;

// Writes words into the relay register from the first word index on.
inline constexpr net::Request<In<std::uint8_t, std::int32_t, net::Words>, Out<>> kWriteRelayWords{
    0x0001002A, "write relay words", "%1 %4 %a4", "%4"};
// Reads `count` words from the first word index: the driven words and, when asked, the read-back
// words (as the hardware senses them, before any inversion).
inline constexpr net::Request<In<std::uint8_t, std::int32_t, std::int32_t, std::uint8_t>,
                              Out<Words, Words>>
    kReadRelayWords{0x0001002B, "read relay words", "%1 %4 %4 %1", "%4 %a4 %a4"};
// Whether the relays have settled: the flag (1 settled).
inline constexpr net::Request<In<>, Out<std::int32_t>> kRelaysSettled{0x00010003, "relays settled",
                                                                      "", "%4 %4"};
// Waits up to the milliseconds given for the relays to settle; the flag as above.
inline constexpr net::Request<In<std::int32_t>, Out<std::int32_t>> kWaitForSettled{
    0x00010004, "wait for settled", "%4", "%4 %4"};
// The longest settle wait the module takes, in milliseconds.
inline constexpr std::int32_t kMaxSettleWait = 20000;

// A hard parallel I/O port's data and output-enable mask, keyed by its board number.
inline constexpr net::Property<std::uint32_t, std::int32_t> kPortData{0x00010019, 0x0001001A,
                                                                      "Data", "%4"};
inline constexpr net::Property<std::uint32_t, std::int32_t> kPortOutputEnable{
    0x0001001B, 0x0001001C, "OutputEnableMask", "%4"};

// Module-level requests: reset, self-test and its log, stored relay states, odometers, and the
// relay definition keys of a template module's driver boards.
//
// Resets the module: relays, scan engine, trigger routes and ports back to power-on.
inline constexpr net::Request<In<>, Out<>> kResetModule{0x7FFF000F, "reset module", "", "%4"};
// Runs the module's self-test: its result code (0 passed) and a message.
inline constexpr net::Request<In<>, Out<std::int32_t, std::string>> kSelfTest{
    0x7FFF0010, "self test", "", "%4 %4 %a1"};
// The log text of the last self-test.
inline constexpr net::Request<In<>, Out<std::string>> kSelfTestLog{0x00010030, "self test log", "",
                                                                   "%4 %a1"};
// The relay words the module stored under a state id, from word 0 on.
inline constexpr net::Request<In<std::int32_t>, Out<Words>> kSavedRelayState{
    0x00010021, "saved relay state", "%4", "%4 %a4"};
// The closure counts of `count` relay bits from the first bit on, one per bit.
inline constexpr net::Request<In<std::int32_t, std::int32_t>, Out<Words>> kOdometers{
    0x0001002E, "odometers", "%4 %4", "%4 %a4"};
// The relay definition key of every position of a driver board.
inline constexpr net::Request<In<std::int32_t>, Out<Words>> kBoardRelayKeys{
    0x00010027, "board relay keys", "%4", "%4 %a4"};

// The scan engine's requests are shared with the DMM (utils/module_requests.h).
using utils::request::kAbortScan;
using utils::request::kClearScan;
using utils::request::kGetTriggerRoute;
using utils::request::kIsScanning;
using utils::request::kScanStatus;
using utils::request::kSetTriggerRoute;
using utils::request::kSoftwareTrigger;
using utils::request::kStartScan;
using utils::request::kWaitScan;

}  // namespace switching::request
