#include "tests/support/sim_harness.h"

#include <utility>

namespace testing_support {

SimHarness::SimHarness() : SimHarness(sim::DefaultMainframe()) {}

SimHarness::SimHarness(sim::Mainframe mainframe)
    : simulator_(std::make_unique<sim::Simulator>(std::move(mainframe))) {
  LoopbackAddress loopback;
  address_ = loopback.text();
  server_ = std::make_unique<sim::Server>(*simulator_, loopback.release());
}

SimHarness::~SimHarness() { server_->Stop(); }

}  // namespace testing_support
