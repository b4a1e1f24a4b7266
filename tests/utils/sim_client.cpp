/*
 * Opens one client over all given node ids at a single address, closes it on destruction, and
 * filters the simulator's request log by code without changing its order.
 */
#include "tests/utils/sim_client.h"

#include <gtest/gtest.h>

namespace utils_test {

SimClient::SimClient(const std::string& address, const std::vector<int>& node_ids) {
  NetHostList input, ok, failed;
  // A host entry is the address, a space and the node id, so id 3 ends in " 3".
  for (int id : node_ids) net_host_add(&input, (address + " " + std::to_string(id)).c_str());
  EXPECT_EQ(net_open(&client_, kNetSkipUnmatched, &input, &ok, &failed), 0);
  EXPECT_EQ(net_host_first(&failed), nullptr) << "an endpoint did not connect";
  const NetTimeout timeout{5, 0};
  (void)net_set_timeout(client_, &timeout);
}

SimClient::~SimClient() {
  // The pointer starts null, so an open that never set it leaves nothing to close.
  if (client_ != nullptr) (void)net_close(client_);
}

std::vector<sim::RecordedRequest> RequestsOf(const sim::Simulator& sim, std::uint32_t code) {
  std::vector<sim::RecordedRequest> found;
  for (const auto& request : sim.requests()) {
    if (request.code == code) found.push_back(request);
  }
  return found;
}

}  // namespace utils_test
