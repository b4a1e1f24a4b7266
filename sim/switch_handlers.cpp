// The switch module's own requests: relay words written and read back, relay settling, the data
// and output-enable mask of its parallel I/O boards, and what a scan step does to the relays;
// the module's reset, self-test, stored relay states, odometers and template boards.
#include <algorithm>
#include <chrono>
#include <span>

#include "sim/scan_engine.h"
#include "sim/switch_module.h"

namespace sim {
namespace {

SwitchModule& Module(Call& call) { return *call.node_state.relays; }

// The board the request names; null (and the refusal set) when the module has none such.
SwitchModule::Board* FindBoard(Call& call) {
  auto& boards = Module(call).boards;
  const auto it = boards.find(call.args.I32());
  if (it != boards.end()) return &it->second;
  call.status = switch_status::kUnknownBoard;
  return nullptr;
}

// A "%a1" text field, or an empty array when there is no text.
void OptionalText(Call& call, const std::optional<std::string>& text) {
  if (text)
    call.out.Text(*text);
  else
    call.out.Bytes1({});
}

struct SwitchRow {
  std::uint32_t code;
  Handler handler;
};

const SwitchRow kSwitchRows[] = {
    // Request "%1 %4 %a4": a selector byte (any), the first word index, the words. Reply "%4";
    // words past the register are refused and none is written.
    {switch_code::kWriteRelayWords,
     [](Call& call) {
       (void)call.args.U8();
       const std::int32_t first = call.args.I32();
       const std::vector<std::uint32_t> words = call.args.Array4();
       SwitchModule& m = Module(call);
       auto& driven = m.driven;
       if (first < 0 || first + words.size() > driven.size()) {
         call.status = switch_status::kPastRegister;
         return;
       }
       for (std::size_t i = 0; i < words.size(); ++i) {
         const std::size_t w = static_cast<std::size_t>(first) + i;
         const std::uint32_t closed = words[i] & ~driven[w];
         for (int bit = 0; bit < 32; ++bit) {
           if (closed >> bit & 1u) ++m.odometers[w * 32 + static_cast<std::size_t>(bit)];
         }
       }
       std::copy(words.begin(), words.end(), driven.begin() + first);
     }},
    // Request "%1 %4 %4 %1": selector, first word, count, read-back flag (0xFF: with read-back).
    // Reply "%4 %a4 %a4": the driven words and the sensed ones (empty without the flag).
    {switch_code::kReadRelayWords,
     [](Call& call) {
       (void)call.args.U8();
       const std::int32_t first = call.args.I32();
       const std::int32_t count = call.args.I32();
       const bool with_read_back = call.args.U8() == 0xFF;
       const SwitchModule& m = Module(call);
       if (first < 0 || count < 0 || static_cast<std::size_t>(first) + count > m.driven.size()) {
         call.status = switch_status::kPastRegister;
         return;
       }
       std::vector<std::uint32_t> driven(m.driven.begin() + first,
                                         m.driven.begin() + first + count);
       std::vector<std::uint32_t> sensed;
       if (with_read_back) {
         for (std::int32_t w = first; w < first + count; ++w) {
           sensed.push_back(((m.driven[w] ^ m.read_back_inverted[w]) & m.read_back_available[w]) ^
                            m.read_back_flipped[w]);
         }
       }
       call.out.Array4(driven).Array4(sensed);
     }},
    // Reply "%4 %4": 1 when the relays have settled, else 0.
    {switch_code::kRelaysSettled, [](Call& call) { call.out.I32(Module(call).settled ? 1 : 0); }},
    // Request "%4": the longest wait in milliseconds. Reply "%4 %4" as above, once settled or
    // when the wait ran out.
    {switch_code::kWaitForSettled,
     [](Call& call) {
       const std::int32_t ms = call.args.I32();
       SwitchModule& m = Module(call);
       const bool settled =
           call.WaitUntil(std::chrono::milliseconds(ms < 0 ? 0 : ms), [&] { return m.settled; });
       call.out.I32(settled ? 1 : 0);
     }},
    // Requests "%4" (board) and "%4 %4" (board, value); replies "%4 %4" and "%4".
    {switch_code::kReadPortData,
     [](Call& call) {
       if (auto* board = FindBoard(call)) call.out.U32(board->data);
     }},
    {switch_code::kWritePortData,
     [](Call& call) {
       if (auto* board = FindBoard(call)) board->data = call.args.U32();
     }},
    {switch_code::kReadPortOutputEnable,
     [](Call& call) {
       if (auto* board = FindBoard(call)) call.out.U32(board->output_enable);
     }},
    {switch_code::kWritePortOutputEnable,
     [](Call& call) {
       if (auto* board = FindBoard(call)) board->output_enable = call.args.U32();
     }},
    // Reply "%4". Relays, scan engine and ports back to power-on; the flash, the identity, the
    // saved states and the odometers stay.
    {switch_code::kResetModule,
     [](Call& call) {
       SwitchModule& m = Module(call);
       std::fill(m.driven.begin(), m.driven.end(), 0u);
       for (auto& [number, board] : m.boards) board = SwitchModule::Board{};
       m.settled = true;
       call.node_state.scan_list.Clear();
       if (call.node_state.scan) call.node_state.scan->Reset();  // stopped, routes at reset
     }},
    // Reply "%4 %4 %a1": the result code and the message (no bytes without one).
    {switch_code::kSelfTest,
     [](Call& call) {
       const SwitchModule& m = Module(call);
       call.out.I32(m.self_test_code);
       OptionalText(call, m.self_test_message);
     }},
    // Reply "%4 %a1": the last self-test's log text (no bytes without one).
    {switch_code::kSelfTestLog, [](Call& call) { OptionalText(call, Module(call).self_test_log); }},
    // Request "%4": a state id. Reply "%4 %a4": the relay words stored under it, from word 0.
    {switch_code::kSavedRelayState,
     [](Call& call) {
       const SwitchModule& m = Module(call);
       const auto found = m.saved_states.find(call.args.I32());
       if (found == m.saved_states.end()) {
         call.status = switch_status::kNoSavedState;
         return;
       }
       call.out.Array4(found->second);
     }},
    // Request "%4 %4": the first bit and the bit count. Reply "%4 %a4": closures per bit.
    {switch_code::kOdometers,
     [](Call& call) {
       const std::int32_t first = call.args.I32();
       const std::int32_t count = call.args.I32();
       const auto& odometers = Module(call).odometers;
       if (first < 0 || count < 0 || static_cast<std::size_t>(first) + count > odometers.size()) {
         call.status = switch_status::kPastRegister;
         return;
       }
       call.out.Array4(std::span(odometers).subspan(static_cast<std::size_t>(first),
                                                    static_cast<std::size_t>(count)));
     }},
    // Request "%4": a board number. Reply "%4 %a4": the key of each of its positions. Only a
    // template module has boards; past its last one the board is not installed.
    {switch_code::kBoardRelayKeys,
     [](Call& call) {
       const auto& boards = Module(call).board_keys;
       const std::int32_t board = call.args.I32();
       if (boards.empty()) {
         call.status = kStatusNotSupported;
       } else if (board < 0 || static_cast<std::size_t>(board) >= boards.size()) {
         call.status = switch_status::kBoardNotInstalled;
       } else {
         call.out.Array4(boards[static_cast<std::size_t>(board)]);
       }
     }},
};

}  // namespace

std::int32_t SwitchScanStep(Instrument&, NodeState& node, const ScanEntry& entry) {
  if (entry.kind != ScanEntry::Kind::kData) return kStatusOk;  // the relays stay as they are
  auto& driven = node.relays->driven;
  if (entry.index + entry.data.size() > driven.size()) return switch_status::kPastRegister;
  std::copy(entry.data.begin(), entry.data.end(), driven.begin() + entry.index);
  return kStatusOk;
}

SwitchModule PowerOnSwitch(const ModuleDescription& module) {
  SwitchModule m;
  // The fitting of the template carrier: see sim/dcf/README.md.
  if (module.model == "kq5417-7790")
    m.board_keys = {{0x11, 0x11, 0x12, 0x13, 0x14}, {0x13, 0x00, 0x11}};
  return m;
}

void AddSwitchHandlers(HandlerTable& table) {
  for (const SwitchRow& row : kSwitchRows) table.Add(Scope::kSwitch, row.code, row.handler);
}

}  // namespace sim
