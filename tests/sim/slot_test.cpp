// Slot requests with state behind them: open, close and in use, and the instrument error queues.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/sim/raw_link.h"
#include "tests/support/sim_harness.h"

namespace sim_test {
namespace {

using testing_support::SimHarness;

// Sends one request and returns the reply payload.
Bytes Ask(RawLink& link, std::uint8_t node, std::uint32_t code, const Bytes& args = {}) {
  return link.Ask(node, code, args).payload;
}

Bytes InUseReply(bool in_use) {
  Bytes b = Be32(0);
  b.push_back(in_use ? 0xFF : 0x00);
  return b;
}

TEST(SimSlots, InUseFollowsOpenAndCloseOfEachLink) {
  SimHarness harness;
  RawLink a(harness.address());
  RawLink b(harness.address());

  EXPECT_EQ(Ask(b, 3, kInUse), InUseReply(false));
  EXPECT_EQ(Ask(a, 3, kOpenSlot), Be32(0));
  EXPECT_EQ(Ask(b, 3, kInUse), InUseReply(true));
  EXPECT_EQ(Ask(b, 4, kInUse), InUseReply(false));  // other slots untouched
  EXPECT_EQ(Ask(a, 0, kOpenSlot), Be32(0));          // the chassis node takes them too
  EXPECT_TRUE(harness.sim().InUse(0));

  // Another link's close does not release a's hold; a's own close does.
  EXPECT_EQ(Ask(b, 3, kCloseSlot), Be32(0));
  EXPECT_EQ(Ask(b, 3, kInUse), InUseReply(true));
  EXPECT_EQ(Ask(a, 3, kCloseSlot), Be32(0));
  EXPECT_EQ(Ask(b, 3, kInUse), InUseReply(false));
  EXPECT_EQ(Ask(a, 3, kCloseSlot), Be32(0));  // closing again is harmless
}

TEST(SimSlots, AnEndedLinkReleasesItsSlots) {
  SimHarness harness;
  RawLink watcher(harness.address());
  {
    RawLink holder(harness.address());
    EXPECT_EQ(Ask(holder, 2, kOpenSlot), Be32(0));
    EXPECT_EQ(Ask(watcher, 2, kInUse), InUseReply(true));
  }
  // The server notices the end of the link on its own thread.
  EXPECT_TRUE(harness.sim().WaitUntil(std::chrono::seconds(10), [](const sim::Instrument& s) {
    return s.nodes[2].opened_by.empty();
  }));
  EXPECT_EQ(Ask(watcher, 2, kInUse), InUseReply(false));
}

TEST(SimErrors, QueuesArePerNodeAndOldestFirst) {
  SimHarness harness;
  harness.sim().PushError(2, static_cast<std::int32_t>(0x80028001));
  harness.sim().PushError(2, static_cast<std::int32_t>(0x80028002));
  harness.sim().PushError(0, 17);  // a warning on the chassis

  RawLink link(harness.address());
  const Bytes take = {0xFF}, peek = {0x00};
  auto next = [](std::uint32_t code) {
    Bytes b = Be32(0);
    for (auto part : {Be32(0), Be32(code)}) b.insert(b.end(), part.begin(), part.end());
    return b;
  };
  auto count = [](std::uint32_t n) {
    Bytes b = Be32(0);
    Bytes c = Be32(n);
    b.insert(b.end(), c.begin(), c.end());
    return b;
  };

  EXPECT_EQ(Ask(link, 2, kErrorCount), count(2));
  EXPECT_EQ(Ask(link, 3, kErrorCount), count(0));
  EXPECT_EQ(Ask(link, 2, kNextError, peek), next(0x80028001));  // read, left queued
  EXPECT_EQ(Ask(link, 2, kNextError, take), next(0x80028001));
  EXPECT_EQ(Ask(link, 2, kErrorCount), count(1));
  EXPECT_EQ(Ask(link, 2, kNextError, take), next(0x80028002));
  EXPECT_EQ(Ask(link, 2, kNextError, take), next(0));  // empty
  EXPECT_EQ(Ask(link, 2, kErrorCount), count(0));
  EXPECT_EQ(Ask(link, 0, kNextError, take), next(17));
  EXPECT_TRUE(harness.sim().PendingErrors(0).empty());

  // Without its flag the request cannot be decoded: invalid arguments, the queue untouched.
  harness.sim().PushError(1, -5);
  EXPECT_EQ(Ask(link, 1, kNextError), Be32(0x80008003));
  EXPECT_EQ(harness.sim().PendingErrors(1), std::vector<std::int32_t>{-5});
}

TEST(SimSlots, EmptySlotsAndNodesPastTheChassisSupportOnlyModuleType) {
  SimHarness harness;
  RawLink link(harness.address());
  for (std::uint8_t node : {6, 9, 200}) {
    for (std::uint32_t code : {kOpenSlot, kCloseSlot, kInUse, kNextError, kErrorCount}) {
      SCOPED_TRACE(testing::Message() << "node " << int{node} << " code " << std::hex << code);
      // Past the chassis the in-use question finds the node not set up.
      const std::uint32_t status = node != 6 && code == kInUse ? 0x80008001 : 0xBAADF00D;
      EXPECT_EQ(Ask(link, node, code, Bytes{0xFF}), Be32(status));
    }
    EXPECT_EQ(Ask(link, node, kModuleType).size(), 8u);
  }
}

TEST(SimSlots, SeveralMainframesAtOnce) {
  sim::Mainframe small;
  small.chassis.model = "KQ5417";
  small.slots.resize(2);
  small.slots[0].type = sim::kDmm;
  SimHarness first;
  SimHarness second(small);
  ASSERT_NE(first.address(), second.address());

  RawLink a(first.address());
  RawLink b(second.address());
  EXPECT_EQ(Ask(a, 1, kOpenSlot), Be32(0));
  EXPECT_EQ(Ask(b, 1, kModuleType), (Bytes{0, 0, 0, 0, 0, 0, 0, 2}));
  EXPECT_EQ(Ask(b, 3, kModuleType), (Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE}));
  EXPECT_EQ(Ask(a, 3, kModuleType), (Bytes{0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_TRUE(first.sim().InUse(1));
  EXPECT_FALSE(second.sim().InUse(1));
}

}  // namespace
}  // namespace sim_test
