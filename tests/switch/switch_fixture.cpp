/*
 * Gives switch tests a state and session joined to a simulated instrument without running the
 * driver's own initialisation. The fixture's constructor parses the options, connects the slots
 * and marks the state initialised by hand; only then can LoadModule fill the route table and relay
 * images for a slot, because it looks that slot up among the connected ones. The remaining helpers
 * script the simulator's replies and copy out what it received or now holds.
 */
#include "tests/switch/switch_fixture.h"

#include <cstdio>

#include "libzelk/dcf/loader.h"
#include "libzelk/dcf/reader.h"
#include "libzelk/switch/topology_builder.h"
#include "libzelk/utils/string_utils.h"

namespace switch_test {

namespace {

// K4 sits at bit 33, which is bit 1 of the second 32-bit relay word, so the default module spans
// more than one word.
constexpr char kModule[] = R"(
<wyqSwitch><relays>
  <relay name="K1"><connection><common>COM</common><throw bitOffset="0">CH1</throw></connection></relay>
  <relay name="K2"><connection><common>COM</common><throw bitOffset="1">CH2</throw></connection></relay>
  <relay name="K3"><connection><common>COM</common><throw bitOffset="2">CH3</throw></connection></relay>
  <relay name="K4"><connection><common>CH1</common><throw bitOffset="33">CH2</throw></connection></relay>
</relays><channels>
  <channel isConfiguration="false">CH1</channel>
  <channel isConfiguration="false">CH2</channel>
  <channel isConfiguration="false">CH3</channel>
  <channel>COM</channel>
</channels></wyqSwitch>)";

}  // namespace

// A null definition selects kModule. A failed ASSERT leaves only this function, so the caller
// carries on with a module that is not loaded.
void LoadModule(ImpSwitchState& state, LibSession& session, std::int32_t slot,
                const char* definitionText) {
  dcf::Document document;
  ASSERT_TRUE(
      dcf::ParseDocument("module", definitionText ? definitionText : kModule, document).ok());
  dcf::ModuleDefinition definition;
  ASSERT_TRUE(dcf::ReadModuleDefinition(document, definition));
  // Images are stored by this index, while channel names carry the slot number; the two need not
  // be equal.
  const std::int32_t index = session.GetConnectionManager().FindSlotIndex(slot);
  path::RouteTable& table = state.routeTable;
  switching::BuildRelayConnections(table.Channels(), table.Connections(), definition, {},
                                   utils::slotPrefix(slot), index);
  std::vector<std::string> names;
  switching::BuildRelayImages(switching::SlotImagesOf(state.moduleStore, index), definition, names,
                              slot);
  // The model starts in the reset position. Marking comes after the copy, so that the assigned
  // image does not count as a change still to be sent.
  state.moduleStore.CommandedImage(index) = state.moduleStore.ResetImage(index);
  state.moduleStore.CommandedImage(index).MarkUnchanged();
}

// gtest finds this by its name and signature and uses it to print a Sent in failure messages, for
// example {node 1, 0x00000010, 0A FF}.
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

// Scanning queries are left out unless asked for, so tests can list the requests they care about
// without the checks in between.
std::vector<Sent> SwitchTest::Received(bool withIdleQueries) {
  std::vector<Sent> sent;
  for (const sim::RecordedRequest& r : sim().requests()) {
    if (!withIdleQueries && r.code == sim::switch_code::kIsScanning) continue;
    sent.push_back({r.node, r.code, r.args});
  }
  return sent;
}

// Copied inside Inspect, so the caller keeps no reference into the simulator.
sim::SwitchModule SwitchTest::Module(int slot) {
  sim::SwitchModule copy;
  sim().Inspect(
      [&](const sim::Instrument& i) { copy = *i.nodes[static_cast<std::size_t>(slot)].relays; });
  return copy;
}

// The handler runs after this function has returned, so it captures the status and fields by
// value.
void SwitchTest::Answer(std::uint32_t code, std::int32_t status, sim::Bytes fields) {
  sim().SetHandler(sim::Scope::kSwitch, code, [status, fields](sim::Call& call) {
    call.status = status;
    call.out.Raw(fields);
  });
}

}  // namespace switch_test
