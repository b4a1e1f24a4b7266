// A simulated mainframe for one test: serves on a loopback address of its own (port 7117) from a
// thread of its own, and stops when the harness goes out of scope.
//
//   testing_support::SimHarness harness;                 // the default mainframe
//   open a driver client on harness.address() ...
//   harness.sim().Inject(sim::Fault(sim::FaultKind::kWithhold).OnCode(0x7FFF0003));
//   EXPECT_EQ(harness.sim().requests().size(), 1u);
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/mainframe.h"
#include "sim/server.h"
#include "sim/simulator.h"
#include "tests/support/loopback.h"

namespace testing_support {

// The resource name a driver client opens the instrument at `address` by.
inline std::string Resource(const std::string& address) { return "TCPIP::" + address + "::INSTR"; }

// Has node `node` answer one module-type request with `type` (-2 "past the last slot", 0 the
// mainframe's own, ...), after `skip` answers of its own type; every other answer is a node's own.
void AnswerModuleTypeOnce(sim::Simulator& simulator, int node, std::int32_t type, int skip = 0);

// Another program on the instrument at `address`, with a connection of its own to node `node`,
// tells that module to stop its scan: the abort's result, or the failure of the connection.
std::int32_t AbortScanFromAnotherProgram(const std::string& address, int node);

class SimHarness {
 public:
  SimHarness();
  explicit SimHarness(sim::Mainframe mainframe);
  ~SimHarness();
  SimHarness(const SimHarness&) = delete;
  SimHarness& operator=(const SimHarness&) = delete;

  // The loopback address served, e.g. "127.0.0.7"; the port is always 7117.
  const std::string& address() const { return address_; }
  // The resource name a driver client opens it by: "TCPIP::<address>::INSTR".
  std::string resource() const { return Resource(address_); }

  // The instrument, for fault injection and the record of received requests.
  sim::Simulator& sim() { return *simulator_; }

  // Stops serving before the harness goes out of scope: ends every connection, as an instrument
  // that goes away does, and accepts no new one. A call that waits on its link returns.
  void StopServing() { server_->Stop(); }

 private:
  std::string address_;
  std::unique_ptr<sim::Simulator> simulator_;
  std::unique_ptr<sim::Server> server_;
};

}  // namespace testing_support
