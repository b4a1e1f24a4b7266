// Requests on the wire: frames, tags, packed arguments, refused arguments, buffering, requests
// that a stalled peer cuts off, requests that could not be sent.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "libzelk/net/net_internal.h"
#include "tests/net/link_fixture.h"

namespace {

using net_test::Be16;
using net_test::Be32;
using net_test::Be64;
using net_test::Bytes;
using net_test::Cat;
using net_test::Text;

class Send : public net_test::LinkTest {};

TEST_F(Send, ModuleTypeRequestsAreByteExactWithTagsFromTheFrameCount) {
  Open({3, 4});
  EXPECT_EQ(net_send_operation(client, 0, 0x7FFF0003, ""), 0);
  EXPECT_EQ(net_send_operation(client, 1, 0x7FFF0003, ""), 0);
  EXPECT_EQ(net_get_sent_count(client, 0), 4);
  EXPECT_EQ(net_flush(client), 0);
  // tag(n) = n XOR 0x3C96; the second request follows two frames later.
  const Bytes wanted = {0xB6, 0x03, 0x00, 0x08, 0x3C, 0x96, 0x00, 0x01, 0x7F, 0xFF, 0x00, 0x03,
                        0xB6, 0x03, 0x00, 0x00,
                        0xB6, 0x04, 0x00, 0x08, 0x3C, 0x94, 0x00, 0x01, 0x7F, 0xFF, 0x00, 0x03,
                        0xB6, 0x04, 0x00, 0x00};
  EXPECT_EQ(link.Read(wanted.size()), wanted);
}

// A client that runs for long enough sends and receives more than 2^31 frames; the counts then go
// round, and the tags go on following their low 16 bits.
TEST_F(Send, FrameCountsGoRoundAndTagsFollowThem) {
  Open({3});
  NetConnection& connection = *client->nodes[0]->connection;
  connection.sent_frames = INT32_MAX;
  connection.received_frames = INT32_MAX - 1;
  const std::uint16_t last_tag = net_test::Tag(INT32_MAX);  // 0xFFFF ^ mask

  ASSERT_EQ(net_send_operation(client, 0, 0x7FFF0003, ""), 0);
  EXPECT_EQ(net_flush(client), 0);
  EXPECT_EQ(link.Read(16), Cat({net_test::Frame(3, Cat({Be16(last_tag), Be16(1), Be32(0x7FFF0003)})),
                                net_test::Frame(3, {})}));
  EXPECT_EQ(net_get_sent_count(client, 0), INT32_MIN + 1);

  link.Write(Cat({net_test::Frame(3, Cat({Be16(last_tag), Be16(1), Be32(~0x7FFF0003u)})),
                  net_test::Frame(3, Cat({Be32(0), Be32(1)}))}));
  std::int32_t node = 0, status = -1, type = -1;
  EXPECT_EQ(net_receive_operation(client, &node, ~0x7FFF0003u, "%4 %4", &status, &type), 2);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(net_get_received_count(client, 0), INT32_MIN);
}

struct PackCase {
  const char* name;
  std::function<std::int32_t(NetClient*)> send;  // sends to node index 0 with code 0x10
  std::int32_t fields;
  Bytes arguments;
};

TEST_F(Send, ArgumentsArePackedBigEndianByTheirFormat) {
  Open({5});
  const std::vector<PackCase> cases = {
      {"byte", [](NetClient* c) { std::uint8_t v = 0xAB; return net_send_operation(c, 0, 0x10, "%1", &v); },
       1, {0xAB}},
      {"16 bits", [](NetClient* c) { std::uint16_t v = 0x1234; return net_send_operation(c, 0, 0x10, "%2", &v); },
       1, Be16(0x1234)},
      {"32 bits", [](NetClient* c) { std::int32_t v = -2; return net_send_operation(c, 0, 0x10, "%4", &v); },
       1, Be32(0xFFFFFFFE)},
      {"float", [](NetClient* c) { float v = 1.5f; return net_send_operation(c, 0, 0x10, "%4", &v); },
       1, Be32(0x3FC00000)},
      {"double", [](NetClient* c) { double v = 1.0; return net_send_operation(c, 0, 0x10, "%8", &v); },
       1, Be64(0x3FF0000000000000)},
      {"64 bits", [](NetClient* c) { std::uint64_t v = 0x0102030405060708; return net_send_operation(c, 0, 0x10, "%8", &v); },
       1, Be64(0x0102030405060708)},
      {"two words", [](NetClient* c) { std::uint32_t v[2] = {0x01020304, 0x05060708}; return net_send_operation(c, 0, 0x10, "%84", &v); },
       1, Be64(0x0102030405060708)},
      {"text", [](NetClient* c) { std::int32_t n = 3; const char* p = "ab"; return net_send_operation(c, 0, 0x10, "%a1", &n, &p); },
       2, Cat({Be32(3), Text("ab"), {0}})},
      {"words", [](NetClient* c) { std::int32_t n = 2; std::int32_t w[2] = {1, -1}; std::int32_t* p = w; return net_send_operation(c, 0, 0x10, "%a4", &n, &p); },
       2, Cat({Be32(2), Be32(1), Be32(0xFFFFFFFF)})},
      {"doubles", [](NetClient* c) { std::int32_t n = 1; double d = 2.0; double* p = &d; return net_send_operation(c, 0, 0x10, "%a8", &n, &p); },
       2, Cat({Be32(1), Be64(0x4000000000000000)})},
      {"empty array", [](NetClient* c) { std::int32_t n = 0; char* p = nullptr; return net_send_operation(c, 0, 0x10, "%a1", &n, &p); },
       2, Be32(0)},
      {"mixed", [](NetClient* c) {
         std::int32_t s = 7, n = 2; const char* t = "x"; double d = -0.0;
         return net_send_operation(c, 0, 0x10, "%4 %a1 %8", &s, &n, &t, &d); },
       4, Cat({Be32(7), Be32(2), Text("x"), {0}, Be64(0x8000000000000000)})},
      {"no arguments", [](NetClient* c) { return net_send_operation(c, 0, 0x10, ""); }, 0, {}},
  };
  for (const PackCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.send(client), c.fields);
    ASSERT_EQ(net_flush(client), 0);
    ExpectRequest(5, 0x10, c.arguments);
  }
}

struct RefusedCase {
  const char* name;
  std::function<std::int32_t(NetClient*)> send;
  std::int32_t status;
};

TEST_F(Send, RefusedArgumentsLeaveNothingInTheSendBuffer) {
  Open({5});
  static char big[40000];
  const std::vector<RefusedCase> cases = {
      {"size 3", [](NetClient* c) { std::int32_t v = 0; return net_send_operation(c, 0, 1, "%3", &v); },
       kNetSizeNotSupported},
      {"array of size 5", [](NetClient* c) { std::int32_t n = 0; void* p = nullptr; return net_send_operation(c, 0, 1, "%a5", &n, &p); },
       kNetSizeNotSupported},
      {"negative count", [](NetClient* c) { std::int32_t n = -1; char* p = big; return net_send_operation(c, 0, 1, "%a1", &n, &p); },
       kNetSizeNotSupported},
      {"32768-byte payload", [](NetClient* c) { std::int32_t n = 32764; char* p = big; return net_send_operation(c, 0, 1, "%a1", &n, &p); },
       kNetSizeNotSupported},
      {"null scalar", [](NetClient* c) { return net_send_operation(c, 0, 1, "%4 %4", static_cast<std::int32_t*>(nullptr), nullptr); },
       kNetInvalidBuffer},
      {"null data", [](NetClient* c) { std::int32_t n = 3; char* p = nullptr; return net_send_operation(c, 0, 1, "%a1", &n, &p); },
       kNetInvalidBuffer},
      {"null count", [](NetClient* c) { char* p = big; return net_send_operation(c, 0, 1, "%a1", static_cast<std::int32_t*>(nullptr), &p); },
       kNetInvalidBuffer},
      {"bad format", [](NetClient* c) { std::int32_t v = 0; return net_send_operation(c, 0, 1, "%4 %q", &v, &v); },
       kNetBadFormat},
      {"wide argument", [](NetClient* c) { std::int64_t v = 0; return net_send_operation(c, 0, 1, "%4", &v); },
       kNetArgumentMismatch},
      {"missing argument", [](NetClient* c) { std::int32_t v = 0; return net_send_operation(c, 0, 1, "%4 %4", &v); },
       kNetArgumentMismatch},
      {"null client", [](NetClient*) { return net_send_operation(nullptr, 0, 1, ""); }, kNetInvalidClient},
      {"bad node", [](NetClient* c) { return net_send_operation(c, 1, 1, ""); }, kNetInvalidIndex},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.send(client), c.status);
    EXPECT_EQ(net_get_sent_count(client, 0), 0);
  }
  // The largest payload that fits (32767 bytes) goes out, in pieces larger than the send buffer.
  std::memset(big, 'z', sizeof big);
  std::int32_t n = 32763;
  char* p = big;
  EXPECT_EQ(net_send_operation(client, 0, 1, "%a1", &n, &p), 2);
  EXPECT_EQ(net_flush(client), 0);
  ExpectRequest(5, 1, Cat({Be32(32763), Bytes(big, big + 32763)}));
}

TEST_F(Send, RequestsBeyondOneBufferAreFlushedWhilePacking) {
  std::vector<int> all(255);
  for (int i = 0; i < 255; ++i) all[static_cast<std::size_t>(i)] = i;
  Open(all);
  // 510 requests of 16 and 20 bytes: far more than the 4096-byte send buffer.
  for (std::int32_t i = 0; i < 255; ++i) {
    ASSERT_EQ(net_send_operation(client, i, 0x7FFF0003, ""), 0);
    ASSERT_EQ(net_send_operation(client, i, 0x7FFF0007, "%4", &i), 1);
  }
  // Part of it left while packing, before anyone flushed.
  Bytes first = link.Read(4096 - 4096 % 36);
  EXPECT_EQ(first.size(), 4096u - 4096 % 36);
  ASSERT_EQ(net_flush(client), 0);
  Bytes wanted;
  for (std::uint32_t i = 0; i < 255; ++i) {
    wanted = Cat({wanted, sent.Request(static_cast<std::uint8_t>(i), 0x7FFF0003),
                  sent.Request(static_cast<std::uint8_t>(i), 0x7FFF0007, Be32(i))});
  }
  EXPECT_EQ(Cat({first, link.Read(wanted.size() - first.size())}), wanted);
}

TEST_F(Send, ADisabledClientSendsNothing) {
  Open({1});
  ASSERT_EQ(net_set_flags(client, kNetDisabled), 0);
  std::int32_t v = 9;
  EXPECT_EQ(net_send_operation(client, 0, 1, "%4", &v), 0);
  EXPECT_EQ(net_send_operation(client, 7, 1, "%q"), 0);  // not even looked at
  EXPECT_EQ(net_flush(client), 0);
  EXPECT_EQ(net_get_sent_count(client, 0), 0);
  ASSERT_EQ(net_clear_flags(client, kNetDisabled), 0);
  EXPECT_EQ(net_send_operation(client, 0, 2, ""), 0);
  EXPECT_EQ(net_flush(client), 0);
  ExpectRequest(1, 2);
}

// A mainframe that stops reading, beside a healthy one on a connection of its own. Its buffers and
// the client's are kept small, so that a few kilobytes stall the client's flushes.
class Stalled : public testing::Test {
 protected:
  static constexpr std::uint32_t kModuleType = 0x7FFF0003;

  void SetUp() override {
    stalled.LimitReceiveBuffer(4096);
    opened = net_test::OpenClient({stalled.Endpoint(3), healthy.Endpoint(1)}, 0,
                                  NetTimeout{0, 500000000});
    ASSERT_EQ(opened->result, 0);
    client = opened->client;
    stuck = stalled.Accept();
    good = healthy.Accept();
    ASSERT_TRUE(stuck.valid() && good.valid());
    const int bytes = 4096;
    ASSERT_EQ(::setsockopt(client->nodes[0]->connection->fd, SOL_SOCKET, SO_SNDBUF, &bytes,
                           sizeof bytes),
              0);
  }

  net_test::RawPeer stalled, healthy;
  std::unique_ptr<net_test::OpenedClient> opened;
  NetClient* client = nullptr;
  net_test::PeerLink stuck, good;
  net_test::FrameStream to_stuck, to_good, from_good;
};

// A request larger than the send buffer leaves in pieces while it is packed. When a piece cannot
// leave, the frame can never be finished: whatever followed it on the link would be read by the
// instrument as the rest of it. The connection is given up instead, and only that one.
TEST_F(Stalled, ARequestCutOffHalfWayLosesItsConnectionForGood) {
  Bytes big(20000, 0x5A);
  std::int32_t count = static_cast<std::int32_t>(big.size());
  std::uint8_t* data = big.data();
  EXPECT_EQ(net_send_operation(client, 0, 0x10, "%a1", &count, &data), kNetTimeout);
  const Bytes cut = to_stuck.Request(3, 0x10, Cat({Be32(20000), big}));

  // The mainframe reads again: it gets a start of the cut-off request and then the end of the link.
  bool closed = false;
  Bytes got;
  std::thread reader([&] { got = stuck.ReadToEnd(&closed); });
  std::int32_t node = 0, status = -1, type = -1;
  EXPECT_EQ(net_send_operation(client, 0, kModuleType, ""), kNetConnectionLost);
  EXPECT_EQ(net_flush(client), 0);
  EXPECT_EQ(net_receive_operation(client, &node, ~kModuleType, "%4 %4", &status, &type),
            kNetConnectionLost);
  reader.join();
  EXPECT_TRUE(closed);
  ASSERT_LT(got.size(), cut.size());
  EXPECT_EQ(got, Bytes(cut.begin(), cut.begin() + static_cast<std::ptrdiff_t>(got.size())));

  // The other mainframe is served as before, also by a receive from any node.
  ASSERT_EQ(net_send_operation(client, 1, kModuleType, ""), 0);
  good.Write(from_good.Reply(1, ~kModuleType, Cat({Be32(0), Be32(7)})));
  node = -1;
  EXPECT_EQ(net_receive_operation(client, &node, ~kModuleType, "%4 %4", &status, &type), 2);
  EXPECT_EQ(node, 1);
  EXPECT_EQ(type, 7);
  EXPECT_EQ(good.Read(16), to_good.Request(1, kModuleType));

  // Without it, a receive from any node has no connection left to wait on.
  ASSERT_EQ(net_close_node(client, 1), 0);
  node = -1;
  EXPECT_EQ(net_receive_operation(client, &node, ~kModuleType, "%4 %4", &status, &type),
            kNetConnectionLost);
}

// A request that finds the send buffer full, and the flush that would make room running out,
// fails before any of its frames is written: nothing is cut off, and the connection goes on.
TEST_F(Stalled, ARequestRefusedBeforeItsFirstFrameLeavesTheConnectionInStep) {
  // 4092-byte requests: each leaves too little room for the next one's first frame header, so
  // every request flushes before it writes anything, until the mainframe's buffers are full.
  Bytes filler(4072, 0x33);
  std::int32_t count = static_cast<std::int32_t>(filler.size());
  std::uint8_t* data = filler.data();
  Bytes queued;
  std::int32_t result = 0;
  for (int i = 0; i < 100 && result >= 0; ++i) {
    result = net_send_operation(client, 0, 0x10, "%a1", &count, &data);
    if (result >= 0) queued = Cat({queued, to_stuck.Request(3, 0x10, Cat({Be32(4072), filler}))});
  }
  ASSERT_EQ(result, kNetTimeout);

  // Once the mainframe reads again, what was queued and the next request arrive whole and in order.
  const NetTimeout patient{5, 0};
  ASSERT_EQ(net_set_timeout(client, &patient), 0);
  const Bytes wanted = Cat({queued, to_stuck.Request(3, kModuleType)});
  Bytes got;
  std::thread reader([&] { got = stuck.Read(wanted.size()); });
  EXPECT_EQ(net_send_operation(client, 0, kModuleType, ""), 0);
  EXPECT_EQ(net_flush(client), 0);
  reader.join();
  EXPECT_EQ(got, wanted);
}

// A send that fails on one connection for another reason than a lost peer (here its descriptor
// has become a pipe's) ends the flush with kNetCheckEachNode; that connection's status says part
// of the data could not be sent, and its bytes stay in its buffer. The other connections'
// requests leave. A receive for the node held back ends at once with the flush's failure, and
// once sending works again the request leaves whole with the next flush: the receive's own.
TEST(PartlySent, WhatCouldNotBeSentLeavesWithTheNextFlush) {
  constexpr std::uint32_t kModuleType = 0x7FFF0003;
  net_test::RawPeer healthy, failing;
  auto opened =
      net_test::OpenClient({healthy.Endpoint(1), failing.Endpoint(2)}, 0, NetTimeout{5, 0});
  ASSERT_EQ(opened->result, 0);
  NetClient* client = opened->client;
  net_test::PeerLink good = healthy.Accept(), bad = failing.Accept();
  ASSERT_TRUE(good.valid() && bad.valid());
  net_test::FrameStream to_good, to_bad, from_bad;

  NetConnection& stuck = *client->nodes[1]->connection;
  const int socket = ::dup(stuck.fd);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ASSERT_GE(::dup2(pipe_ends[1], stuck.fd), 0);

  ASSERT_EQ(net_send_operation(client, 0, kModuleType, ""), 0);
  ASSERT_EQ(net_send_operation(client, 1, kModuleType, ""), 0);
  EXPECT_EQ(net_flush(client), kNetCheckEachNode);
  EXPECT_EQ(stuck.status, kNetPartlySent);
  EXPECT_EQ(good.Read(16), to_good.Request(1, kModuleType));
  std::int32_t node = 1, status = -1, type = -1;
  EXPECT_EQ(net_receive_operation(client, &node, ~kModuleType, "%4 %4", &status, &type),
            kNetCheckEachNode);

  ASSERT_GE(::dup2(socket, stuck.fd), 0);
  ::close(socket);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  bad.Write(from_bad.Reply(2, ~kModuleType, Cat({Be32(0), Be32(5)})));
  node = 1;
  EXPECT_EQ(net_receive_operation(client, &node, ~kModuleType, "%4 %4", &status, &type), 2);
  EXPECT_EQ(type, 5);
  EXPECT_EQ(bad.Read(16), to_bad.Request(2, kModuleType));
}

}  // namespace
