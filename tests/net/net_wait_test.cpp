// The waits: how many idle 250 ms slices a time-out allows, and in which order a wait on every
// connection serves those with data.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <map>
#include <vector>

#include "libzelk/net/net_internal.h"
#include "tests/net/client_fixture.h"
#include "tests/net/raw_peer.h"

namespace {

struct BudgetCase {
  NetTimeout timeout;
  int idle_slices;
};

TEST(WaitBudget, ATimeOutAllowsItsLengthInIdleSlices) {
  const BudgetCase cases[] = {
      {{0, 0}, 0},           // looks once without waiting
      {{0, 1}, 1},           // any time at all is one slice
      {{0, 250000000}, 1},
      {{0, 250000001}, 2},
      {{0, 500000000}, 2},
      {{1, 0}, 4},
      {{1, 1}, 5},
      {{5, 0}, 20},          // the probes' limit
      {{25, 0}, 100},        // the default
      {{0, 1999999999}, 8},  // nanoseconds beyond a second count as such
  };
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "{" << c.timeout.seconds << ", " << c.timeout.nanoseconds
                                    << "}");
    net_internal::WaitBudget budget(c.timeout);
    int slices = 0;
    while (!budget.expired() && slices < 1000) {
      budget.spend_slice();
      ++slices;
    }
    EXPECT_EQ(slices, c.idle_slices);
  }
}

// A receive from any node waits on every connection and takes the first with data in the
// service order. A busy connection keeps its turn for up to ten selections in a row, then goes to
// the end of the order, so that every other connection with data is served before it again.
TEST(ServiceOrder, ABusyConnectionYieldsAfterTenSelections) {
  constexpr int kPeers = 3;
  net_test::RawPeer peers[kPeers];
  auto opened =
      net_test::OpenClient({peers[0].Endpoint(1), peers[1].Endpoint(1), peers[2].Endpoint(1)}, 0);
  ASSERT_EQ(opened->result, 0);
  NetClient& client = *opened->client;
  std::vector<net_test::PeerLink> links;
  std::map<const NetConnection*, int> peer_of;
  for (int i = 0; i < kPeers; ++i) {
    links.push_back(peers[i].Accept());
    ASSERT_TRUE(links.back().valid());
    peer_of[client.nodes[static_cast<std::size_t>(i)]->connection] = i;
  }
  // Every connection has data that nobody reads, so every wait finds all of them ready.
  for (net_test::PeerLink& link : links) link.Write({0xB6});
  for (const auto& connection : client.connections) {
    pollfd ready{connection->fd, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 10000), 1);
  }

  std::vector<int> chosen;
  for (int i = 0; i < 70; ++i) {
    const NetConnection* connection =
        net_internal::wait_readable(client, net_internal::coarse_now() + std::chrono::seconds(10));
    ASSERT_NE(connection, nullptr);
    chosen.push_back(peer_of.at(connection));
  }
  // The runs of one connection, in order.
  std::vector<std::pair<int, int>> runs;  // (peer, length)
  for (const int peer : chosen) {
    if (runs.empty() || runs.back().first != peer) runs.emplace_back(peer, 0);
    ++runs.back().second;
  }
  const int longest = std::ranges::max(runs, {}, [](const auto& run) { return run.second; }).second;
  EXPECT_EQ(longest, 10);
  // Between two runs of one connection every other connection has had one.
  for (std::size_t i = kPeers; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].first, runs[i - kPeers].first) << i;
  }
  for (std::size_t i = 1; i + 1 < runs.size(); ++i) {
    EXPECT_TRUE(runs[i].second == 10 || i < kPeers) << i;
  }
}

}  // namespace
