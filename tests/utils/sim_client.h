// A driver-side transport client on a simulated mainframe, for the tests of the upload and file
// streams: node index i of the client is node id node_ids[i] of the mainframe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/net/net.h"
#include "sim/simulator.h"

namespace utils_test {

class SimClient {
 public:
  SimClient(const std::string& address, const std::vector<int>& node_ids);
  ~SimClient();
  SimClient(const SimClient&) = delete;
  SimClient& operator=(const SimClient&) = delete;

  NetClient* get() const { return client_; }

 private:
  NetClient* client_ = nullptr;
};

// The requests of one code that the simulator received, oldest first.
std::vector<sim::RecordedRequest> RequestsOf(const sim::Simulator& sim, std::uint32_t code);

}  // namespace utils_test
