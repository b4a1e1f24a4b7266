#include "tests/support/sim_harness.h"

#include <utility>

#include "sim/handlers.h"

namespace testing_support {

SimHarness::SimHarness() : SimHarness(sim::DefaultMainframe()) {}

SimHarness::SimHarness(sim::Mainframe mainframe)
    : simulator_(std::make_unique<sim::Simulator>(std::move(mainframe))) {
  LoopbackAddress loopback;
  address_ = loopback.text();
  server_ = std::make_unique<sim::Server>(*simulator_, loopback.release());
}

SimHarness::~SimHarness() { server_->Stop(); }

void AnswerModuleTypeOnce(sim::Simulator& simulator, int node, std::int32_t type, int skip) {
  auto asked = std::make_shared<int>(0);
  simulator.SetHandler(sim::Scope::kEveryNode, sim::code::kModuleType,
                       [asked, node, skip, type](sim::Call& call) {
                         const bool once = call.node == node && (*asked)++ == skip;
                         call.out.I32(once ? type : call.node_state.type);
                       });
}

}  // namespace testing_support
