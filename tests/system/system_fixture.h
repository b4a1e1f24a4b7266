// A library session connected to a simulated mainframe, with the system sub-driver's state set
// on its system module (slot 1) and marked initialised, as the system root leaves it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "libzelk/session/lib_session.h"
#include "libzelk/system/system_state.h"
#include "sim/system_module.h"
#include "tests/support/sim_harness.h"

namespace system_test {

// A request as the system module received it: code and argument bytes.
using Sent = std::pair<std::uint32_t, sim::Bytes>;

// The argument bytes of a request, packed as the instrument reads them.
struct Args {
  sim::Writer w;
  Args& Text(const std::string& text) { w.Text(text); return *this; }
  Args& Flag(bool on) { w.U8(on ? 0xFF : 0x00); return *this; }
  Args& I32(std::int32_t v) { w.I32(v); return *this; }
  Args& F64(double v) { w.F64(v); return *this; }
  operator sim::Bytes() const { return w.bytes(); }
};

// The text that `calls` writes to the session's driver log, opened for them alone.
std::string TraceOf(LibSession& session, const std::string& name,
                    const std::function<void()>& calls);

class SystemTest : public ::testing::Test {
 public:
  SystemTest();

  sim::Simulator& sim() { return harness_.sim(); }

  // The requests the system module received since the last Forget, oldest first.
  std::vector<Sent> Received();
  void Forget() { harness_.sim().ClearRequests(); }

  // Changes the system module's state under the instrument's lock.
  template <typename Change>
  void OnModule(Change change) {
    sim().Modify([&](sim::Instrument& i) { change(*i.nodes[kSystemNode].system); });
  }
  sim::SystemModule Module();
  // The text a list request answers, verbatim.
  void SetList(std::uint32_t code, const std::string& text) {
    OnModule([&](sim::SystemModule& m) { m.lists[code] = text; });
  }
  // A handler that answers the request with a status word and the given fields (never without
  // payload: inject sim::FaultKind::kNoPayload for that).
  void Answer(std::uint32_t code, std::int32_t status, sim::Bytes fields = {});

  static constexpr int kSystemNode = 1;

  testing_support::SimHarness harness_;
  LibSession session_;
  ImpSystemState state_;
};

}  // namespace system_test
