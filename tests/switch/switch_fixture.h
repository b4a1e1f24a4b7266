// A library session connected to the simulated default mainframe, with a switch state over its
// switch slots (3, 4, 5, 7 and 8, or those the option string names) and marked initialised. The
// relay masks come from the test, as small as the case needs, in place of module definitions.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "libzelk/session/lib_session.h"
#include "libzelk/switch/switch_state.h"
#include "sim/switch_module.h"
#include "tests/support/sim_harness.h"

namespace switch_test {

// A switch module's warning: the status word of a reply that carries its values all the same.
inline constexpr std::int32_t kModuleWarning = 0x00010005;

// A request as a switch module received it: node, code and argument bytes.
struct Sent {
  int node;
  std::uint32_t code;
  sim::Bytes args;
  bool operator==(const Sent&) const = default;
};
void PrintTo(const Sent& sent, std::ostream* os);

// Argument bytes as the instrument reads them.
struct Args {
  sim::Writer w;
  Args& U8(std::uint8_t v) {
    w.U8(v);
    return *this;
  }
  Args& I32(std::int32_t v) {
    w.I32(v);
    return *this;
  }
  Args& Words(std::vector<std::uint32_t> words) {
    w.Array4(words);
    return *this;
  }
  operator sim::Bytes() const { return w.bytes(); }
};

// Loads a small multiplexer into the switch state at a slot, as the module loader does: CH1 to
// CH3 reach the configuration channel COM through K1 to K3 (bits 0 to 2); K4 joins CH1 and CH2
// directly (bit 33, the second word). A test may give a definition document of its own.
void LoadModule(ImpSwitchState& state, LibSession& session, std::int32_t slot,
                const char* definitionText = nullptr);

class SwitchTest : public ::testing::Test {
 public:
  explicit SwitchTest(const std::string& options = "");

  sim::Simulator& sim() { return harness_.sim(); }
  // The slot index of a slot number.
  std::int32_t Index(std::int32_t slot) {
    return session_.GetConnectionManager().FindSlotIndex(slot);
  }
  // The requests switch modules received since the last Forget, oldest first, without the idle
  // queries unless asked for.
  std::vector<Sent> Received(bool withIdleQueries = false);
  void Forget() { sim().ClearRequests(); }

  template <typename Change>
  void OnModule(int slot, Change change) {
    sim().Modify(
        [&](sim::Instrument& i) { change(*i.nodes[static_cast<std::size_t>(slot)].relays); });
  }
  sim::SwitchModule Module(int slot);
  // Answers the request on switch modules with a status word and fields.
  void Answer(std::uint32_t code, std::int32_t status, sim::Bytes fields = {});

  testing_support::SimHarness harness_;
  LibSession session_;
  ImpSwitchState state_{session_};
};

}  // namespace switch_test
