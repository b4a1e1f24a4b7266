// Replies that several nodes of one connection owe at once: one that comes while a receive waits
// for another node is kept for its own node's receive, and a time-out gives up only the reply it
// waited for. So one reply that never comes, or comes late, costs one time-out and no other.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/net/link_fixture.h"

namespace {

using net_test::Be32;
using net_test::Bytes;
using net_test::Cat;
using net_test::kModuleType;
using net_test::kModuleTypeReply;

constexpr NetTimeout kShort{0, 300000000};

class Owed : public net_test::LinkTest {
 protected:
  void Ask(std::int32_t index) { ASSERT_EQ(net_send_operation(client, index, kModuleType, ""), 0); }
  Bytes Answer(std::uint8_t id, std::uint32_t value) {
    return replies.Reply(id, kModuleTypeReply, Cat({Be32(0), Be32(value)}));
  }
  // Reads the next reply from node index `*node` (-1: any) into `*value`.
  std::int32_t Take(std::int32_t* node, std::int32_t* value) {
    std::int32_t status = -1;
    return net_receive_operation(client, node, kModuleTypeReply, "%4 %4", &status, value);
  }
  std::int32_t Take(std::int32_t node, std::int32_t* value) { return Take(&node, value); }
};

// Node 1 never answers; nodes 2 and 3 answer while its receive waits. Their replies are not lost
// to that wait: each node's own receive takes its reply without waiting for the wire, and a
// receive from any node takes a kept reply before what comes later. Without kNetSkipUnmatched the
// wait ends at the first of them, which is kept all the same.
TEST_F(Owed, AReplyForAnotherNodeIsKeptForThatNodesReceive) {
  for (const std::uint32_t flags : {kNetSkipUnmatched, 0u}) {
    SCOPED_TRACE(flags);
    sent = {};
    replies = {};
    Open({1, 2, 3}, flags, kShort);
    Ask(0);
    Ask(1);
    Ask(2);
    link.Write(Cat({Answer(2, 22), Answer(3, 33)}));
    std::int32_t node = 0, value = 0;
    if (flags == kNetSkipUnmatched) {
      EXPECT_EQ(Take(&node, &value), kNetTimeout);
    } else {
      EXPECT_EQ(Take(&node, &value), kNetUnexpectedResponse);
      EXPECT_EQ(node, 1);
    }
    EXPECT_EQ(Take(1, &value), 2);
    EXPECT_EQ(value, 22);

    // A later reply of node 1 waits behind the kept one of node 3 for a receive from any node.
    Ask(1);
    link.Write(Answer(2, 23));
    node = -1;
    EXPECT_EQ(Take(&node, &value), 2);
    EXPECT_EQ(node, 2);
    EXPECT_EQ(value, 33);
    node = -1;
    EXPECT_EQ(Take(&node, &value), 2);
    EXPECT_EQ(node, 1);
    EXPECT_EQ(value, 23);
  }
}

// Three requests to one node, and the time-out of the first receive: the reply it waited for is
// given up and dropped when it comes late, the two after it are still awaited. A receive from any
// node gives up the reply whose request went first.
TEST_F(Owed, ATimeOutGivesUpOnlyTheReplyItWaitedFor) {
  Open({1, 2}, kNetSkipUnmatched, kShort);
  Ask(0);
  Ask(0);
  Ask(0);
  std::int32_t value = 0;
  EXPECT_EQ(Take(0, &value), kNetTimeout);
  link.Write(Cat({Answer(1, 1), Answer(1, 2), Answer(1, 3)}));
  EXPECT_EQ(Take(0, &value), 2);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(Take(0, &value), 2);
  EXPECT_EQ(value, 3);

  Ask(1);
  Ask(0);
  std::int32_t node = -1;
  EXPECT_EQ(Take(&node, &value), kNetTimeout);
  link.Write(Cat({Answer(2, 21), Answer(1, 4)}));
  node = -1;
  EXPECT_EQ(Take(&node, &value), 2);
  EXPECT_EQ(node, 0);
  EXPECT_EQ(value, 4);
}

// A reply that comes twice is kept once: the second coming answers nothing owed and is dropped,
// so the node's next request gets its own answer.
TEST_F(Owed, AReplyThatComesTwiceIsKeptOnce) {
  constexpr std::uint32_t kInUse = 0x7FFF0007;
  Open({1, 2}, kNetSkipUnmatched, kShort);
  ASSERT_EQ(net_send_operation(client, 0, kInUse, ""), 0);
  Ask(1);
  link.Write(Cat({Answer(2, 22), Answer(2, 22), replies.Reply(1, ~kInUse, Cat({Be32(0), {1}}))}));
  std::int32_t node = 0, status = -1;
  std::uint8_t in_use = 0;
  EXPECT_EQ(net_receive_operation(client, &node, ~kInUse, "%4 %1", &status, &in_use), 2);
  EXPECT_EQ(in_use, 1);
  std::int32_t value = 0;
  EXPECT_EQ(Take(1, &value), 2);
  EXPECT_EQ(value, 22);
  Ask(1);
  link.Write(Answer(2, 23));
  EXPECT_EQ(Take(1, &value), 2);
  EXPECT_EQ(value, 23);
}

// What is kept is bounded (a megabyte): a reply past the bound is dropped as it comes, and only
// its own node's receive waits for it in vain.
TEST_F(Owed, KeptRepliesAreBounded) {
  constexpr int kAnswering = 33;
  std::vector<int> ids;
  for (int id = 1; id <= kAnswering + 1; ++id) ids.push_back(id);
  Open(ids, kNetSkipUnmatched, kShort);
  for (int index = 0; index <= kAnswering; ++index) Ask(index);
  // Every other node answers 32 kilobytes before node 1 answers.
  const Bytes text(32000, 0x41);
  Bytes answers;
  for (int index = 1; index <= kAnswering; ++index) {
    answers = Cat({answers, replies.Reply(static_cast<std::uint8_t>(index + 1), kModuleTypeReply,
                                          Cat({Be32(0), Be32(32000), text}))});
  }
  answers = Cat({answers, Answer(1, 1)});
  std::thread writer([&] { link.Write(answers); });
  std::int32_t value = 0;
  EXPECT_EQ(Take(0, &value), 2);
  writer.join();
  // 32 replies of 32 kilobytes fit, the 33rd does not.
  for (int index = 1; index <= kAnswering; ++index) {
    SCOPED_TRACE(index);
    std::int32_t node = index, status = -1, count = 0;
    char* got = nullptr;
    const std::int32_t result =
        net_receive_operation(client, &node, kModuleTypeReply, "%4 %a1", &status, &count, &got);
    NetBuffer<char> owned(got);
    if (index <= 32) {
      EXPECT_EQ(result, 3);
      EXPECT_EQ(count, 32000);
    } else {
      EXPECT_EQ(result, kNetTimeout);
    }
  }
}

}  // namespace
