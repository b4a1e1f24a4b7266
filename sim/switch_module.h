// The simulated switch module's relay register and parallel I/O boards. The register holds the
// driven words; a relay that has read-back senses its driven bit, inverted where the module's
// read-back-inverted word says so. Tests flip sensed bits (a stuck relay) and hold the relays
// unsettled through Simulator::Modify.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/handlers.h"

namespace sim {

namespace switch_code {
inline constexpr std::uint32_t kRelaysSettled = 0x00010003;
inline constexpr std::uint32_t kWaitForSettled = 0x00010004;
inline constexpr std::uint32_t kReadPortData = 0x00010019;
inline constexpr std::uint32_t kWritePortData = 0x0001001A;
inline constexpr std::uint32_t kReadPortOutputEnable = 0x0001001B;
inline constexpr std::uint32_t kWritePortOutputEnable = 0x0001001C;
inline constexpr std::uint32_t kWriteRelayWords = 0x0001002A;
inline constexpr std::uint32_t kReadRelayWords = 0x0001002B;
inline constexpr std::uint32_t kIsScanning = 0x7FFF001A;
inline constexpr std::uint32_t kResetModule = 0x7FFF000F;
inline constexpr std::uint32_t kSelfTest = 0x7FFF0010;
inline constexpr std::uint32_t kSelfTestLog = 0x00010030;
inline constexpr std::uint32_t kSavedRelayState = 0x00010021;
inline constexpr std::uint32_t kOdometers = 0x0001002E;
inline constexpr std::uint32_t kBoardRelayKeys = 0x00010027;
}  // namespace switch_code

// The module's refusals.
namespace switch_status {
inline constexpr std::int32_t kPastRegister = static_cast<std::int32_t>(0x80018009);
inline constexpr std::int32_t kUnknownBoard = static_cast<std::int32_t>(0x80018002);
inline constexpr std::int32_t kNoSavedState = static_cast<std::int32_t>(0x8001801B);
inline constexpr std::int32_t kBoardNotInstalled = static_cast<std::int32_t>(0x8001801C);
}  // namespace switch_status

struct SwitchModule {
  static constexpr std::size_t kRegisterWords = 64;

  struct Board {
    std::uint32_t data = 0;
    std::uint32_t output_enable = 0;
  };

  std::vector<std::uint32_t> driven = std::vector<std::uint32_t>(kRegisterWords, 0);
  // Per word: the bits whose relays have read-back, those that read back inverted, and those a
  // test makes read wrong.
  std::vector<std::uint32_t> read_back_available = std::vector<std::uint32_t>(kRegisterWords, 0);
  std::vector<std::uint32_t> read_back_inverted = std::vector<std::uint32_t>(kRegisterWords, 0);
  std::vector<std::uint32_t> read_back_flipped = std::vector<std::uint32_t>(kRegisterWords, 0);
  bool settled = true;
  std::map<std::int32_t, Board> boards{{0, Board{}}};

  // The self-test's result code and message, and the log text of the last self-test; a test sets
  // them. No message or log text: the reply carries none.
  std::int32_t self_test_code = 0;
  std::optional<std::string> self_test_message;
  std::optional<std::string> self_test_log;
  // Relay words stored under state ids.
  std::map<std::int32_t, std::vector<std::uint32_t>> saved_states;
  // Closures per relay bit: every write that turns a bit on counts one.
  std::vector<std::uint32_t> odometers = std::vector<std::uint32_t>(kRegisterWords * 32, 0);
  // A template module's driver boards: the relay definition key of each position, board by
  // board; a board past the last is not installed. Empty for a module without boards.
  std::vector<std::vector<std::uint32_t>> board_keys;
};

// A switch module as it powers up: the template module (kq5417-7790) carries two driver boards.
SwitchModule PowerOnSwitch(const ModuleDescription& module);

// The switch module's relay, settle and board requests, on switch modules.
void AddSwitchHandlers(HandlerTable& table);

// A scan step of a switch module: a data entry writes its words into the relay register from its
// index on (past the register: the scan error 0x80018009); other steps leave the relays alone.
std::int32_t SwitchScanStep(Instrument& instrument, NodeState& node, const ScanEntry& entry);

}  // namespace sim
