// The requests one node of a simulated instrument received, as code and argument bytes, for
// tests that compare what a call sent with what it should send:
//
//   EXPECT_EQ(testing_support::TakeReceived(harness.sim(), 2),
//             (std::vector<testing_support::Sent>{{0x00020007, sim::Writer().F64(10.0).bytes()}}));
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "sim/simulator.h"
#include "sim/wire.h"

namespace testing_support {

// One request as a node received it.
struct Sent {
  std::uint32_t code;
  sim::Bytes args;
  bool operator==(const Sent&) const = default;
};
inline void PrintTo(const Sent& sent, std::ostream* os) {
  *os << std::hex << "0x" << sent.code << std::dec << " (" << sent.args.size() << " bytes)";
}

// What `node` received since the record was last cleared, oldest first; clears the record (of
// every node).
inline std::vector<Sent> TakeReceived(sim::Simulator& simulator, int node) {
  std::vector<Sent> sent;
  for (const sim::RecordedRequest& request : simulator.requests()) {
    if (request.node == node) sent.push_back({request.code, request.args});
  }
  simulator.ClearRequests();
  return sent;
}

}  // namespace testing_support
