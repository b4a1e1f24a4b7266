// A client opened on nodes of a scripted peer, with the peer's end of the connection accepted.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "libzelk/net/net.h"
#include "tests/net/client_fixture.h"
#include "tests/net/raw_peer.h"

namespace net_test {

class LinkTest : public testing::Test {
 protected:
  // Opens endpoints for the given node ids of the peer (node index = position) and accepts the
  // client's connection.
  void Open(const std::vector<int>& node_ids, std::uint32_t flags = 0,
            NetTimeout timeout = {5, 0}) {
    std::vector<std::string> endpoints;
    for (int id : node_ids) endpoints.push_back(peer.Endpoint(id));
    opened = OpenClient(endpoints, flags, timeout);
    ASSERT_EQ(opened->result, 0);
    ASSERT_EQ(net_host_first(&opened->failed), nullptr);
    client = opened->client;
    link = peer.Accept();
    ASSERT_TRUE(link.valid());
  }

  // The peer reads the next request and compares it byte for byte.
  void ExpectRequest(std::uint8_t node, std::uint32_t code, const Bytes& arguments = {}) {
    const Bytes wanted = sent.Request(node, code, arguments);
    EXPECT_EQ(link.Read(wanted.size()), wanted);
  }

  RawPeer peer;
  std::unique_ptr<OpenedClient> opened;
  NetClient* client = nullptr;
  PeerLink link;
  FrameStream sent;     // the client's frames, as the peer expects them
  FrameStream replies;  // the peer's frames
};

// A link whose exchanges are module-type queries, each reply carrying a value that tells it apart:
// the tests of replies that several nodes owe at once.
class ModuleTypeLink : public LinkTest {
 protected:
  void Ask(std::int32_t index, std::uint32_t code = kModuleType) {
    ASSERT_EQ(net_send_operation(client, index, code, ""), 0);
  }
  // The module-type reply of node id `id`, carrying `value`.
  Bytes Answer(std::uint8_t id, std::uint32_t value) {
    return replies.Reply(id, kModuleTypeReply, Cat({Be32(0), Be32(value)}));
  }
  // Reads the module-type reply of node index `*node` (-1: any) into `*value`.
  std::int32_t Take(std::int32_t* node, std::int32_t* value) {
    std::int32_t status = -1;
    return net_receive_operation(client, node, kModuleTypeReply, "%4 %4", &status, value);
  }
  std::int32_t Take(std::int32_t node, std::int32_t* value) { return Take(&node, value); }
};

}  // namespace net_test
