// The simulated switch module's relay register and parallel I/O boards. The register holds the
// driven words; a relay that has read-back senses its driven bit, inverted where the module's
// read-back-inverted word says so. Tests flip sensed bits (a stuck relay) and hold the relays
// unsettled through Simulator::Modify.
#pragma once

#include <cstdint>
#include <map>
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
}  // namespace switch_code

// The module's refusals.
namespace switch_status {
inline constexpr std::int32_t kPastRegister = static_cast<std::int32_t>(0x80018009);
inline constexpr std::int32_t kUnknownBoard = static_cast<std::int32_t>(0x80018002);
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
};

// The switch module's relay, settle and board requests, on switch modules.
void AddSwitchHandlers(HandlerTable& table);

// A scan step of a switch module: a data entry writes its words into the relay register from its
// index on (past the register: the scan error 0x80018009); other steps leave the relays alone.
std::int32_t SwitchScanStep(NodeState& node, const ScanEntry& entry);

}  // namespace sim
