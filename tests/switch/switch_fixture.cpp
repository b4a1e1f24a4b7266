#include "tests/switch/switch_fixture.h"

#include <cstdio>

namespace switch_test {

void PrintTo(const Sent& sent, std::ostream* os) {
  char head[32];
  std::snprintf(head, sizeof head, "{node %d, 0x%08X,", sent.node, sent.code);
  *os << head;
  for (std::uint8_t b : sent.args) {
    char byte[4];
    std::snprintf(byte, sizeof byte, " %02X", b);
    *os << byte;
  }
  *os << "}";
}

SwitchTest::SwitchTest(const std::string& options) {
  std::vector<SlotRecord> slots;
  const std::string resource = "TCPIP::" + harness_.address() + "::INSTR";
  EXPECT_EQ(session_.ParseOptions(kSwitchModuleType, resource, options, &slots, false), 0);
  EXPECT_EQ(session_.GetConnectionManager().Connect(slots, ConnectionManager::kConnectOnly, 1), 0);
  state_.SetInitialized(true);
  Forget();
}

std::vector<Sent> SwitchTest::Received(bool withIdleQueries) {
  std::vector<Sent> sent;
  for (const sim::RecordedRequest& r : sim().requests()) {
    if (!withIdleQueries && r.code == sim::switch_code::kIsScanning) continue;
    sent.push_back({r.node, r.code, r.args});
  }
  return sent;
}

sim::SwitchModule SwitchTest::Module(int slot) {
  sim::SwitchModule copy;
  sim().Inspect(
      [&](const sim::Instrument& i) { copy = *i.nodes[static_cast<std::size_t>(slot)].relays; });
  return copy;
}

void SwitchTest::Answer(std::uint32_t code, std::int32_t status, sim::Bytes fields) {
  sim().SetHandler(sim::Scope::kSwitch, code, [status, fields](sim::Call& call) {
    call.status = status;
    call.out.Raw(fields);
  });
}

}  // namespace switch_test
