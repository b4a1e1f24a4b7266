/*
 * Puts a simulator behind a server on a claimed loopback socket, and gives tests two ways to
 * interfere: a replaced handler in the simulator, or an abort sent over a separate client
 * connection.
 */
#include "tests/support/sim_harness.h"

#include <utility>

#include "libzelk/net/request.h"
#include "libzelk/utils/module_requests.h"
#include "sim/handlers.h"

namespace testing_support {

SimHarness::SimHarness() : SimHarness(sim::DefaultMainframe()) {}

SimHarness::SimHarness(sim::Mainframe mainframe)
    : simulator_(std::make_unique<sim::Simulator>(std::move(mainframe))) {
  LoopbackAddress loopback;
  address_ = loopback.text();
  // The bound socket itself changes hands, so the address stays claimed throughout; `loopback`
  // then holds -1 and its destructor closes nothing.
  server_ = std::make_unique<sim::Server>(*simulator_, loopback.release());
}

SimHarness::~SimHarness() { server_->Stop(); }

void AnswerModuleTypeOnce(sim::Simulator& simulator, int node, std::int32_t type, int skip) {
  auto asked = std::make_shared<int>(0);
  simulator.SetHandler(sim::Scope::kEveryNode, sim::code::kModuleType,
                       [asked, node, skip, type](sim::Call& call) {
                         // The && counts only requests to `node`: with skip 1 the first sees 0,
                         // the second sees 1 and gets `type`, later ones never match.
                         const bool once = call.node == node && (*asked)++ == skip;
                         call.out.I32(once ? type : call.node_state.type);
                       });
}

std::int32_t AbortScanFromAnotherProgram(const std::string& address, int node) {
  NetHostList input, ok, failed;
  if (net_host_add(&input, (address + " " + std::to_string(node)).c_str()) == nullptr) {
    return kNetNoMemory;
  }
  NetClient* client = nullptr;
  std::int32_t status = net_open(&client, 0, &input, &ok, &failed);
  if (status < 0) return status;
  const NetHostEntry* opened = net_host_first(&failed);
  // A non-negative net_open can still list the host as failed, so that entry's status is taken
  // instead of sending the abort.
  status = opened != nullptr ? opened->status
                             : net::Ask(net::Link{client, 0}, utils::request::kAbortScan);
  const std::int32_t closed = net_close(client);
  return status < 0 ? status : closed;
}

}  // namespace testing_support
