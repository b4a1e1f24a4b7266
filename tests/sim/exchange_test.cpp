// The simulated instrument seen from a raw socket: framing, tags, module types, unsupported
// requests, several connections and bad request frames.
#include <gtest/gtest.h>

#include <atomic>
#include <string_view>
#include <thread>

#include "tests/sim/raw_link.h"
#include "tests/support/sim_harness.h"

namespace sim_test {
namespace {

using testing_support::SimHarness;

TEST(SimExchange, ModuleTypeRequestAndReplyAreByteExact) {
  SimHarness harness;
  RawLink link(harness.address());

  // Module type of node 3 on a fresh link: header frame with tag(0), flags 1 and the code, then
  // an empty argument frame.
  link.Send(Bytes{0xB6, 0x03, 0x00, 0x08, 0x3C, 0x96, 0x00, 0x01, 0x7F, 0xFF, 0x00, 0x03,
                  0xB6, 0x03, 0x00, 0x00});
  EXPECT_EQ(link.Read(24), (Bytes{0xB6, 0x03, 0x00, 0x08, 0x3C, 0x96, 0x00, 0x01, 0x80, 0x00,
                                  0xFF, 0xFC, 0xB6, 0x03, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x00, 0x01}));

  // The next request is tagged with frame count 2; the reply with our sent count, 2 as well.
  link.Send(Bytes{0xB6, 0x02, 0x00, 0x08, 0x3C, 0x94, 0x00, 0x01, 0x7F, 0xFF, 0x00, 0x03,
                  0xB6, 0x02, 0x00, 0x00});
  EXPECT_EQ(link.Read(24), (Bytes{0xB6, 0x02, 0x00, 0x08, 0x3C, 0x94, 0x00, 0x01, 0x80, 0x00,
                                  0xFF, 0xFC, 0xB6, 0x02, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x00, 0x02}));
}

TEST(SimExchange, ModuleTypeOfEveryKindOfNode) {
  SimHarness harness;  // default chassis: 8 slots, slot 6 empty
  const struct {
    std::uint8_t node;
    std::int32_t type;
  } cases[] = {{0, 0}, {1, 3}, {2, 2}, {3, 1}, {6, -1}, {8, 1}, {9, -2}, {100, -2}, {255, -2}};

  RawLink link(harness.address());
  // All requests leave before any reply is read, as the driver's probes send them.
  Bytes batch;
  for (const auto& c : cases) {
    Bytes one = link.Encode(c.node, kModuleType);
    batch.insert(batch.end(), one.begin(), one.end());
  }
  link.Send(batch);
  int received = 0;
  for (const auto& c : cases) {
    RawReply reply = link.ReadReply();
    SCOPED_TRACE("node " + std::to_string(c.node));
    EXPECT_EQ(reply.node, c.node);
    EXPECT_EQ(reply.tag(), Tag(received));
    EXPECT_EQ(reply.code(), ~kModuleType);
    ASSERT_EQ(reply.payload.size(), 8u);
    EXPECT_EQ(WordAt(reply.payload, 0), 0);
    EXPECT_EQ(WordAt(reply.payload, 1), c.type);
    received += 2;
  }
}

TEST(SimExchange, UnsupportedRequestsAnswerNotSupportedAlone) {
  SimHarness harness;
  const struct {
    std::uint8_t node;
    std::uint32_t code;
    std::uint32_t status;
  } cases[] = {
      {3, 0x12345678, 0xBAADF00D},         // unknown code on a switch module
      {0, 0x00020001, 0xBAADF00D},         // a DMM request to the chassis
      {6, kIdentification, 0xBAADF00D},    // empty slot
      {9, 0x12345678, 0xBAADF00D},         // beyond the chassis
      // Slot questions beyond the chassis: the node is not set up.
      {9, kSlotDescription, 0x80008001},
      {255, kIdentification, 0x80008001},  // last node id
  };
  RawLink link(harness.address());
  for (const auto& c : cases) {
    link.Request(c.node, c.code);
    RawReply reply = link.ReadReply();
    SCOPED_TRACE(testing::Message() << "node " << int{c.node} << " code " << std::hex << c.code);
    EXPECT_EQ(reply.code(), ~c.code);
    EXPECT_EQ(reply.flags(), 1);
    EXPECT_EQ(reply.payload, Be32(c.status));
  }
}

TEST(SimExchange, IdentificationAndDescriptionTexts) {
  SimHarness harness;
  const sim::ModuleDescription& slot3 = harness.sim().mainframe().slots[2];
  RawLink link(harness.address());

  link.Request(3, kIdentification);
  RawReply ident = link.ReadReply();
  sim::Reader r(ident.payload);
  EXPECT_EQ(r.I32(), 0);
  EXPECT_EQ(r.Bytes1(), Bytes(slot3.serial_number.begin(), slot3.serial_number.end() + 1));
  EXPECT_EQ(r.Text(), slot3.identification);
  EXPECT_TRUE(r.at_end());

  link.Request(0, kSlotDescription);
  RawReply description = link.ReadReply();
  sim::Reader d(description.payload);
  EXPECT_EQ(d.I32(), 0);
  EXPECT_EQ(d.Text(), harness.sim().mainframe().chassis.description);
  EXPECT_TRUE(d.at_end());
}

TEST(SimExchange, PipelinedRequestsToAllNodesAreAnsweredInOrder) {
  SimHarness harness;
  RawLink link(harness.address());
  Bytes batch;
  for (int node = 0; node <= 255; ++node) {
    Bytes one = link.Encode(static_cast<std::uint8_t>(node), kModuleType);
    batch.insert(batch.end(), one.begin(), one.end());
  }
  link.Send(batch);
  for (int node = 0; node <= 255; ++node) {
    RawReply reply = link.ReadReply();
    ASSERT_EQ(reply.node, node);
    ASSERT_EQ(reply.tag(), Tag(2 * node));
  }
}

TEST(SimExchange, ConnectionsKeepTheirOwnCountsAndDoNotWaitForEachOther) {
  SimHarness harness;
  RawLink first(harness.address());
  RawLink second(harness.address());

  // The first link's reply is held back; the second link is answered regardless.
  harness.sim().Inject(sim::Fault(sim::FaultKind::kDelay).OnNode(1).WithDelay(std::chrono::seconds(30)));
  first.Request(1, kModuleType);
  second.Request(2, kModuleType);
  second.Request(3, kModuleType);
  EXPECT_EQ(second.ReadReply().tag(), Tag(0));
  RawReply reply = second.ReadReply();
  EXPECT_EQ(reply.tag(), Tag(2));
  EXPECT_EQ(WordAt(reply.payload, 1), 1);
  EXPECT_TRUE(first.Silent(100));
  // Stopping the simulator ends the pending delay instead of waiting it out.
}

// A handler that waits for the instrument's state releases it meanwhile: other links are served,
// and a test hook that changes the state wakes it.
TEST(SimExchange, WaitingHandlersDoNotStallOtherConnections) {
  SimHarness harness;
  constexpr std::uint32_t kWaitForError = 0x7FFF00F0;
  harness.sim().SetHandler(sim::Scope::kModules, kWaitForError, [](sim::Call& call) {
    const bool arrived =
        call.WaitUntil(std::chrono::seconds(60), [&] { return !call.node_state.errors.empty(); });
    call.out.U8(arrived ? 1 : 0);
  });
  RawLink waiter(harness.address());
  RawLink other(harness.address());
  waiter.Request(3, kWaitForError);

  other.Request(3, kModuleType);
  EXPECT_EQ(WordAt(other.ReadReply().payload, 1), 1);
  EXPECT_TRUE(waiter.Silent(50));

  harness.sim().PushError(3, -1);
  RawReply reply = waiter.ReadReply();
  EXPECT_EQ(reply.payload, (Bytes{0, 0, 0, 0, 1}));

  // A handler still waiting when the simulator stops gives up at once.
  waiter.Request(4, kWaitForError);
  EXPECT_TRUE(waiter.Silent(50));
}

TEST(SimExchange, RequestsFromManyThreadsAtOnce) {
  SimHarness harness;
  std::vector<std::thread> clients;
  std::atomic<int> good{0};
  for (int t = 0; t < 8; ++t) {
    clients.emplace_back([&, t] {
      RawLink link(harness.address());
      for (int i = 0; i < 50; ++i) {
        const auto node = static_cast<std::uint8_t>((t + i) % 10);
        link.Request(node, kModuleType);
        RawReply reply = link.ReadReply();
        if (reply.node == node && reply.tag() == Tag(2 * i)) ++good;
      }
    });
  }
  for (auto& c : clients) c.join();
  EXPECT_EQ(good, 8 * 50);
  EXPECT_EQ(harness.sim().requests().size(), 8u * 50u);
}

// Requests that break the framing: the simulator drops the link without answering.
TEST(SimExchange, BadRequestFramesCloseTheLink) {
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"wrong magic", {0xB5, 0x01, 0x00, 0x08, 0x3C, 0x96, 0x00, 0x01, 0x7F, 0xFF, 0x00, 0x03,
                       0xB6, 0x01, 0x00, 0x00}},
      {"length bit 15", {0xB6, 0x01, 0x80, 0x08, 0x3C, 0x96, 0x00, 0x01, 0x7F, 0xFF, 0x00, 0x03,
                         0xB6, 0x01, 0x00, 0x00}},
      {"wrong tag", {0xB6, 0x01, 0x00, 0x08, 0x3C, 0x94, 0x00, 0x01, 0x7F, 0xFF, 0x00, 0x03,
                     0xB6, 0x01, 0x00, 0x00}},
      {"short header", {0xB6, 0x01, 0x00, 0x06, 0x3C, 0x96, 0x00, 0x01, 0x7F, 0xFF,
                        0xB6, 0x01, 0x00, 0x00}},
      {"flags 0", {0xB6, 0x01, 0x00, 0x08, 0x3C, 0x96, 0x00, 0x00, 0x7F, 0xFF, 0x00, 0x03,
                   0xB6, 0x01, 0x00, 0x00}},
      {"argument frame for another node",
       {0xB6, 0x01, 0x00, 0x08, 0x3C, 0x96, 0x00, 0x01, 0x7F, 0xFF, 0x00, 0x03,
        0xB6, 0x02, 0x00, 0x00}},
      {"argument frame bit 15", {0xB6, 0x01, 0x00, 0x08, 0x3C, 0x96, 0x00, 0x01, 0x7F, 0xFF, 0x00,
                                 0x03, 0xB6, 0x01, 0x80, 0x00}},
      {"closed inside the arguments", {0xB6, 0x01, 0x00, 0x08, 0x3C, 0x96, 0x00, 0x01, 0x7F, 0xFF,
                                       0x00, 0x03, 0xB6, 0x01, 0x00, 0x04, 0x00}},
  };
  SimHarness harness;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawLink link(harness.address());
    link.Send(c.bytes);
    if (std::string_view(c.name) == "closed inside the arguments") link.CloseWriteSide();
    EXPECT_TRUE(link.ClosedByPeer());
  }
  // The simulator goes on serving new links.
  RawLink link(harness.address());
  link.Request(1, kModuleType);
  EXPECT_EQ(WordAt(link.ReadReply().payload, 1), 3);
}

TEST(SimExchange, GoodRequestsBeforeABadFrameAreStillAnswered) {
  SimHarness harness;
  RawLink link(harness.address());
  Bytes bytes = link.Encode(2, kModuleType);
  const Bytes bad = {0x00, 0x00, 0x00, 0x00};
  bytes.insert(bytes.end(), bad.begin(), bad.end());
  link.Send(bytes);
  EXPECT_EQ(WordAt(link.ReadReply().payload, 1), 2);
  EXPECT_TRUE(link.ClosedByPeer());
}

}  // namespace
}  // namespace sim_test
