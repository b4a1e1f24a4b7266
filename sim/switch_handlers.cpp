// The switch module's own requests: relay words written and read back, relay settling, the data
// and output-enable mask of its parallel I/O boards, and what a scan step does to the relays.
#include <chrono>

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
       auto& driven = Module(call).driven;
       if (first < 0 || first + words.size() > driven.size()) {
         call.status = switch_status::kPastRegister;
         return;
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
};

}  // namespace

std::int32_t SwitchScanStep(NodeState& node, const ScanEntry& entry) {
  if (entry.kind != ScanEntry::Kind::kData) return kStatusOk;  // the relays stay as they are
  auto& driven = node.relays->driven;
  if (entry.index + entry.data.size() > driven.size()) return switch_status::kPastRegister;
  std::copy(entry.data.begin(), entry.data.end(), driven.begin() + entry.index);
  return kStatusOk;
}

void AddSwitchHandlers(HandlerTable& table) {
  for (const SwitchRow& row : kSwitchRows) table.Add(Scope::kSwitch, row.code, row.handler);
}

}  // namespace sim
