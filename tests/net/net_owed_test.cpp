// Replies that several nodes of one connection owe at once: one that comes while a receive waits
// for another node is kept for its own node's receive, and a time-out gives up only the reply it
// waited for. So one reply that never comes, or comes late, costs one time-out and no other.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "libzelk/net/net_internal.h"
#include "tests/net/link_fixture.h"

namespace {

using net_test::Be32;
using net_test::Bytes;
using net_test::Cat;
using net_test::kModuleType;
using net_test::kModuleTypeReply;

constexpr NetTimeout kShort{0, 300000000};

using Owed = net_test::ModuleTypeLink;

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

// A reply's header frame whose payload frame never comes. Where that frame should be stands the
// next reply's header frame: another node's, or the same node's (8 bytes, the tag due next and a
// code the node owes). The stale header frame then counts as a reply without payload, and the
// frame after it is read as itself, so no later reply is lost. With the next reply there already,
// the stale one's receive fails at once as undecodable; after a time-out gave it up, it is dropped
// when it comes, and the receive after it takes its own reply.
TEST_F(Owed, AReplyWhosePayloadFrameNeverComesLosesNoReplyAfterIt) {
  for (const std::int32_t next : {0, 1}) {
    for (const bool timed_out : {true, false}) {
      SCOPED_TRACE(next == 0 ? "the same node next" : "another node next");
      SCOPED_TRACE(timed_out ? "after a time-out" : "the next reply there already");
      sent = {};
      replies = {};
      Open({1, 2}, kNetSkipUnmatched, kShort);
      Ask(0);
      const Bytes header = replies.Header(1, net_protocol::kPayloadFollows, kModuleTypeReply);
      const std::uint8_t id = static_cast<std::uint8_t>(next + 1);
      std::int32_t value = 0;
      if (timed_out) {
        link.Write(header);
        EXPECT_EQ(Take(0, &value), kNetTimeout);
        Ask(next);
        link.Write(Answer(id, 5));
      } else {
        Ask(next);
        link.Write(Cat({header, Answer(id, 5)}));
        EXPECT_EQ(Take(0, &value), kNetUndecodable);
      }
      EXPECT_EQ(Take(next, &value), 2);
      EXPECT_EQ(value, 5);
      Ask(next);
      link.Write(Answer(id, 7));
      EXPECT_EQ(Take(next, &value), 2);
      EXPECT_EQ(value, 7);
    }
  }
}

// A counter request that goes as a fenced group behind a first exchange of its code, whose reply
// (value 1) may come again, and of another request, whose reply may come again too. The group's
// receives take every reply of the counter's code until the sync's reply; the tests take the last.
class Fenced : public Owed {
 protected:
  static constexpr std::uint32_t kCounter = 0x7FFF00F0;
  static constexpr std::uint32_t kOther = 0x7FFF00F1;
  static constexpr std::uint32_t kNeverAsked = 0x7FFF00F2;
  static constexpr std::uint32_t kInUse = 0x7FFF0007;

  void OpenWithSyncs(std::vector<std::uint32_t> syncs = {kModuleType, kInUse},
                     NetTimeout timeout = kShort) {
    sent = {};
    replies = {};
    Open({1}, kNetSkipUnmatched, timeout);
    ASSERT_EQ(net_set_sync_requests(client, syncs.data(), static_cast<std::int32_t>(syncs.size())),
              0);
  }
  Bytes Counter(std::uint32_t value) {
    return replies.Reply(1, ~kCounter, Cat({Be32(0), Be32(value)}));
  }
  Bytes Sync(std::uint32_t code) { return replies.Reply(1, ~code, Cat({Be32(0), Be32(7)})); }
  // The reply with a tag other than the one due.
  static Bytes WrongTag(Bytes reply) {
    reply[5] ^= 0x01;  // the low byte of the header frame's tag
    return reply;
  }
  Bytes Other() { return replies.Reply(1, ~kOther, Cat({Be32(0), Be32(5)})); }
  // One plain exchange of the counter and one of the other request: their replies, value 1 and 5,
  // may come again later.
  void FirstExchange() {
    for (const std::uint32_t code : {kCounter, kOther}) {
      std::int32_t node = 0, status = -1, value = 0;
      ASSERT_EQ(net_send_operation(client, 0, code, ""), 0);
      ASSERT_EQ(net_flush(client), 0);
      ExpectRequest(1, code);
      link.Write(code == kCounter ? Counter(1) : Other());
      ASSERT_EQ(net_receive_operation(client, &node, ~code, "%4 %4", &status, &value), 2);
    }
  }
  // Queues the counter fenced, expecting the sync `sync` behind it.
  void SendFenced(std::uint32_t sync) {
    bool fenced = false;
    ASSERT_EQ(net_send_fenced_operation(client, 0, kCounter, &fenced, ""), 0);
    ASSERT_TRUE(fenced);
    ASSERT_EQ(net_flush(client), 0);
    ExpectRequest(1, kCounter);
    ExpectRequest(1, sync);
  }
  // Reads the group to its end: the last reply's value (0 when none came) and the end's result.
  std::pair<std::int32_t, std::int32_t> Last() {
    std::int32_t last = 0;
    for (int replies = 0; replies < 10; ++replies) {
      std::int32_t status = -1, value = 0;
      bool closed = false;
      const std::int32_t rc =
          net_receive_fenced_operation(client, 0, &closed, "%4 %4", &status, &value);
      if (closed) return {rc, last};
      if (rc == 2) last = value;
    }
    ADD_FAILURE() << "the group does not end";
    return {0, 0};
  }
  // What the node sends, reply by reply: the first exchange's counter reply again (a copy), the
  // sync reply of the module-type request, the counter's answers 2 and 3, the other request's reply
  // again, the in-use request's reply, and a reply of a code never asked for.
  enum Sent { kCopy, kSync, kAnswer, kNextAnswer, kRepeat, kInUseReply, kCorrupt };
  Bytes Script(const std::vector<Sent>& sent) {
    Bytes script;
    for (const Sent what : sent) {
      switch (what) {
        case kCopy:
          script = Cat({script, Counter(1)});
          break;
        case kSync:
          script = Cat({script, Sync(kModuleType)});
          break;
        case kAnswer:
          script = Cat({script, Counter(2)});
          break;
        case kNextAnswer:
          script = Cat({script, Counter(3)});
          break;
        case kRepeat:
          script = Cat({script, Other()});
          break;
        case kInUseReply:
          script = Cat({script, Sync(kInUse)});
          break;
        case kCorrupt:
          script = Cat({script, replies.Reply(1, ~kNeverAsked, Be32(0))});
          break;
      }
    }
    return script;
  }
};

// What the node sends decides what the group's receives take. A copy that comes before the answer
// is superseded; one between the answer and the sync's reply is handed out last (the caller ranks
// the replies; net.h); a lost sync reply leaves the last reply as the answer once the group's time
// has run out. A reply of the sync's code before any of the counter's does not end the group: if
// the group then runs out of time, the answer was lost (kNetReplyMissing), or the replies after it
// may be copies (kNetReplyInDoubt). A repeat of another reply that came before is set aside; a
// reply of a code never asked for is a corrupt one and ends the group.
TEST_F(Fenced, TheLastReplyBeforeTheSyncReplyIsTheAnswer) {
  const struct {
    const char* name;
    std::vector<Sent> sent;
    std::int32_t result;
    std::int32_t value;
  } cases[] = {
      {"copy first", {kCopy, kAnswer, kSync}, 0, 2},
      {"copy twice first", {kCopy, kCopy, kAnswer, kSync}, 0, 2},
      {"no copy", {kAnswer, kSync}, 0, 2},
      {"copy between the answer and the sync", {kAnswer, kCopy, kSync}, 0, 1},
      {"sync reply lost", {kCopy, kAnswer}, 0, 2},
      {"answer lost", {kSync}, kNetReplyMissing, 0},
      {"answer lost, a copy after the sync", {kSync, kCopy}, kNetReplyInDoubt, 1},
      {"answer lost while a copy came", {kCopy, kSync}, 0, 1},
      {"a copy of the sync's reply first", {kSync, kAnswer, kSync}, 0, 2},
      {"a copy of the sync's reply, the sync lost", {kSync, kAnswer}, kNetReplyInDoubt, 2},
      {"a repeat of another reply first", {kRepeat, kAnswer, kSync}, 0, 2},
      {"a repeat of the other sync's reply first", {kInUseReply, kAnswer, kSync}, 0, 2},
      {"a repeat and a copy first", {kRepeat, kCopy, kAnswer, kSync}, 0, 2},
      {"a corrupt code first", {kCorrupt, kAnswer, kSync}, kNetReplyMissing, 0},
      {"a corrupt code after the answer", {kAnswer, kCorrupt, kCopy, kSync}, 0, 2},
      {"nothing comes", {}, kNetTimeout, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWithSyncs();
    FirstExchange();
    // The other sync request's reply came before too.
    ASSERT_EQ(net_send_operation(client, 0, kInUse, ""), 0);
    ASSERT_EQ(net_flush(client), 0);
    ExpectRequest(1, kInUse);
    link.Write(Sync(kInUse));
    std::int32_t node = 0, status = -1, value = 0;
    ASSERT_EQ(net_receive_operation(client, &node, ~kInUse, "%4 %4", &status, &value), 2);

    SendFenced(kModuleType);
    link.Write(Script(c.sent));
    EXPECT_EQ(Last(), std::make_pair(c.result, c.value));
  }
}

// After a group that lost a reply, the next group of the counter gets its own answer and costs no
// time-out: it goes fenced when its sync request's reply can mark one place only. After both
// replies were lost the counter's late reply could still come, so a sync request must go ahead of
// it, which leaves neither sync request free to fence it: that sync request goes alone and its
// reply is awaited (the peer writes it before the send), then the counter goes fenced by the sync
// request whose reply was lost, never by the one awaited. Late replies of the lost group that come
// after all are dropped. When the awaited reply does not come either, the send fails and the
// counter does not go: the next counter goes alone (no sync request is free any more).
TEST_F(Fenced, AfterAGroupThatLostAReplyTheNextGetsItsOwnAnswer) {
  const struct {
    const char* name;
    std::vector<Sent> lost_group;  // what the node sends in the first group
    std::int32_t end;
    std::vector<Sent> before_send;             // ...and before the next counter is sent
    std::int32_t send;                         // the next counter's send
    std::vector<std::uint32_t> next_requests;  // on the wire for the next counter
    std::vector<Sent> next_replies;
  } cases[] = {
      {"answer lost",
       {kSync},
       kNetReplyMissing,
       {},
       0,
       {kCounter, kInUse},
       {kNextAnswer, kInUseReply}},
      {"sync reply lost", {kAnswer}, 0, {}, 0, {kCounter, kInUse}, {kNextAnswer, kInUseReply}},
      {"sync reply lost, then late",
       {kAnswer},
       0,
       {},
       0,
       {kCounter, kInUse},
       {kSync, kNextAnswer, kInUseReply}},
      {"both lost",
       {},
       kNetTimeout,
       {kInUseReply},
       0,
       {kInUse, kCounter, kModuleType},
       {kNextAnswer, kSync}},
      {"both lost, then late",
       {},
       kNetTimeout,
       {kAnswer, kSync, kInUseReply},
       0,
       {kInUse, kCounter, kModuleType},
       {kNextAnswer, kSync}},
      {"both lost, then a copy of each reply before the counter's answer",
       {},
       kNetTimeout,
       {kInUseReply},
       0,
       {kInUse, kCounter, kModuleType},
       {kCopy, kInUseReply, kNextAnswer, kSync}},
      {"both lost, and the awaited sync reply too", {}, kNetTimeout, {}, kNetTimeout, {kInUse}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWithSyncs();
    SendFenced(kModuleType);
    link.Write(Script(c.lost_group));
    EXPECT_EQ(Last().first, c.end);

    link.Write(Script(c.before_send));
    bool fenced = false;
    ASSERT_EQ(net_send_fenced_operation(client, 0, kCounter, &fenced, ""), c.send);
    EXPECT_EQ(fenced, c.send == 0);
    ASSERT_EQ(net_flush(client), 0);
    for (const std::uint32_t code : c.next_requests) ExpectRequest(1, code);
    link.Write(Script(c.next_replies));
    if (fenced) {
      EXPECT_EQ(Last(), std::make_pair(0, 3));
      continue;
    }
    // The counter did not go: the next one is the first request on the wire after the sync.
    ASSERT_EQ(net_send_fenced_operation(client, 0, kCounter, &fenced, ""), 0);
    EXPECT_FALSE(fenced);
    ASSERT_EQ(net_flush(client), 0);
    ExpectRequest(1, kCounter);
  }
}

// A reply's header frame that comes late in its group, its payload frame never coming: the wait
// for the rest of the header ends at the group's deadline by the clock, not a whole time-out after
// the header came (a 7 s group, the header 5 s in). What is left of that reply, its header frame,
// is then read with the next reply's header frame after it, which is no payload frame: the stale
// one counts as a reply without payload, dropped as the one given up, and the next reply is read as
// itself. After the sync reply's header, the next group takes its answer; after the answer's, the
// sync request awaited before the next counter (both of the group's replies were lost) takes its
// reply, and the counter goes fenced by the other. The counter after that goes fenced too.
TEST_F(Fenced, AHeaderThatComesLateEndsTheGroupByTheClock) {
  for (const bool answer_late : {false, true}) {
    SCOPED_TRACE(answer_late ? "the answer's header late" : "the sync reply's header late");
    OpenWithSyncs({kModuleType, kInUse}, NetTimeout{7, 0});
    const auto start = std::chrono::steady_clock::now();
    SendFenced(kModuleType);
    if (!answer_late) link.Write(Counter(2));
    const Bytes header =
        replies.Header(1, net_protocol::kPayloadFollows, answer_late ? ~kCounter : ~kModuleType);
    // The peer sends the header 5 s into the group: the fault's own timing, as the simulator's
    // delays are. Nothing here takes elapsed time for the write having happened: the join below
    // orders it before the next step, and the peer's own clock reading shows that it came while
    // the group still waited, which is the case this test is about.
    std::chrono::steady_clock::time_point written;
    std::thread late([&] {
      std::this_thread::sleep_until(start + std::chrono::seconds(5));
      link.Write(header);
      written = std::chrono::steady_clock::now();
    });
    const auto end = Last();
    const auto ended = std::chrono::steady_clock::now();
    const auto took = ended - start;
    late.join();
    EXPECT_LT(written, ended);
    EXPECT_EQ(end, answer_late ? std::make_pair(kNetTimeout, 0) : std::make_pair(0, 2));
    EXPECT_GE(took, std::chrono::milliseconds(6900));
    EXPECT_LT(took, std::chrono::seconds(10));

    std::uint32_t sync = kInUse;
    if (answer_late) {
      link.Write(Sync(kInUse));
      bool fenced = false;
      ASSERT_EQ(net_send_fenced_operation(client, 0, kCounter, &fenced, ""), 0);
      EXPECT_TRUE(fenced);
      ASSERT_EQ(net_flush(client), 0);
      ExpectRequest(1, kInUse);
      ExpectRequest(1, kCounter);
      ExpectRequest(1, kModuleType);
      sync = kModuleType;
    } else {
      SendFenced(kInUse);
    }
    link.Write(Cat({Counter(3), Sync(sync)}));
    EXPECT_EQ(Last(), std::make_pair(0, 3));
    const std::uint32_t next_sync = sync == kInUse ? kModuleType : kInUse;
    SendFenced(next_sync);
    link.Write(Cat({Counter(4), Sync(next_sync)}));
    EXPECT_EQ(Last(), std::make_pair(0, 4));
  }
}

// Two waits outside a group wait as a group's do, until one client time-out after their request
// by the clock: the sync request sent alone and awaited after a group lost both replies, and, once
// the replies of both sync requests are owed, the request that goes alone. A reply that is dropped
// while they wait does not start the wait again (a 3 s time-out; a late reply comes 2 s into each
// wait, and nothing after it). Each wait ends at 3 s, up to a slice and a loaded machine's delay
// late: under 4 s, a second before the 5 s it would take if the late reply started it again.
TEST_F(Fenced, AWaitThatStandsForAGroupEndsAtItsDeadlineByTheClock) {
  constexpr auto kTimeOut = std::chrono::seconds(3);
  constexpr auto kLate = std::chrono::seconds(2);
  OpenWithSyncs({kModuleType, kInUse}, NetTimeout{3, 0});
  SendFenced(kModuleType);
  EXPECT_EQ(Last().first, kNetTimeout);  // both of the group's replies lost

  // `wait` with the peer writing `late` 2 s after the wait began: its result, and how long it took.
  // The write's timing is the fault's own; the wait ends at its deadline whenever it came. The
  // peer's clock reading after the write, read once the peer is joined, shows that the reply came
  // while the wait still ran, the case this test is about.
  const auto timed = [&](const Bytes& late, const std::function<std::int32_t()>& wait) {
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point written;
    std::thread peer([&] {
      std::this_thread::sleep_until(start + kLate);
      link.Write(late);
      written = std::chrono::steady_clock::now();
    });
    const std::int32_t result = wait();
    const auto ended = std::chrono::steady_clock::now();
    const auto took = ended - start;
    peer.join();
    EXPECT_LT(written, ended);
    EXPECT_GE(took, kTimeOut - std::chrono::milliseconds(100));
    EXPECT_LT(took, kTimeOut + std::chrono::seconds(1));
    return result;
  };
  bool fenced = true;
  // The in-use query goes alone and is awaited; the group's answer comes late and is dropped.
  EXPECT_EQ(timed(Counter(2),
                  [&] { return net_send_fenced_operation(client, 0, kCounter, &fenced, ""); }),
            kNetTimeout);
  EXPECT_FALSE(fenced);
  ExpectRequest(1, kInUse);
  // Both sync requests' replies are owed: the counter goes alone. The group's sync reply comes late
  // and is dropped.
  ASSERT_EQ(net_send_fenced_operation(client, 0, kCounter, &fenced, ""), 0);
  EXPECT_FALSE(fenced);
  EXPECT_EQ(timed(Sync(kModuleType),
                  [&] {
                    std::int32_t node = 0, status = -1, value = 0;
                    return net_receive_operation(client, &node, ~kCounter, "%4 %4", &status,
                                                 &value);
                  }),
            kNetTimeout);
  ExpectRequest(1, kCounter);
}

// Replies around a group that are not its own. A copy of the answer after the sync's reply is
// dropped as the owed possible copy, so the next exchange gets its own reply; a copy of the sync's
// reply in the next group cannot end it, since the groups take the two sync requests in turn; a
// sync reply with a corrupt code stands for the sync's reply, never a reply of the group's code;
// a group's reply refused for its tag goes with its payload frame and is superseded.
TEST_F(Fenced, RepliesAroundTheGroupDoNotDecideIt) {
  OpenWithSyncs();
  SendFenced(kModuleType);
  link.Write(Cat({Counter(1), Sync(kModuleType), Counter(1), Sync(kModuleType)}));
  EXPECT_EQ(Last(), std::make_pair(0, 1));

  SendFenced(kInUse);  // the copies arrived before this group's replies
  link.Write(Counter(2));
  link.Write(replies.Reply(1, kInUse, Cat({Be32(0), Be32(7)})));  // the sync's, its code corrupt
  link.Write(Counter(9));
  EXPECT_EQ(Last(), std::make_pair(0, 2));

  SendFenced(kModuleType);  // the late copy (9) is superseded in this group
  link.Write(Counter(3));
  link.Write(WrongTag(Counter(8)));
  link.Write(Cat({Counter(3), Sync(kModuleType)}));
  EXPECT_EQ(Last(), std::make_pair(0, 3));

  // A plain request of the group's code goes after a sync request: its first reply could be a
  // copy of the group's answer.
  std::int32_t node = 0, status = -1, value = 0;
  ASSERT_EQ(net_send_operation(client, 0, kCounter, ""), 0);
  ASSERT_EQ(net_flush(client), 0);
  ExpectRequest(1, kInUse);
  ExpectRequest(1, kCounter);
  link.Write(Cat({Counter(3), Sync(kInUse), Counter(4)}));
  EXPECT_EQ(net_receive_operation(client, &node, ~kCounter, "%4 %4", &status, &value), 2);
  EXPECT_EQ(value, 4);
}

// A sync reply refused for its tag ends the group with kNetBadResponse, the answer read; its
// payload frame goes with it, so the next exchange reads its own reply.
TEST_F(Fenced, ASyncReplyWithAWrongTagEndsTheGroupAndLeavesTheLinkInStep) {
  OpenWithSyncs();
  SendFenced(kModuleType);
  link.Write(Counter(5));
  link.Write(WrongTag(Sync(kModuleType)));
  EXPECT_EQ(Last(), std::make_pair(kNetBadResponse, 5));
  Ask(0);  // after a sync request of the other code: its first reply could be a copy of the sync's
  link.Write(Cat({Sync(kInUse), Answer(1, 6)}));
  std::int32_t value = 0;
  EXPECT_EQ(Take(0, &value), 2);
  EXPECT_EQ(value, 6);
}

// A sync reply whose header frame is cut to its tag and flags: its payload frame, read as a header
// frame, is refused too and ends the group. No reply in step has ended that run of refusals, so a
// wrong tag on the node's next reply, of a code it owes, is the second refusal in a row: the
// connection is given up, after two faults.
TEST_F(Fenced, ASyncReplyCutShortThenAWrongTagGivesTheConnectionUp) {
  OpenWithSyncs();
  SendFenced(kModuleType);
  link.Write(Counter(5));
  const Bytes cut =
      replies.Raw(1, Cat({net_test::Be16(net_test::Tag(replies.frames())), net_test::Be16(1)}));
  link.Write(Cat({cut, replies.Raw(1, Cat({Be32(0), Be32(7)}))}));
  EXPECT_EQ(Last(), std::make_pair(kNetBadResponse, 5));
  ASSERT_EQ(net_send_operation(client, 0, kOther, ""), 0);
  ASSERT_EQ(net_flush(client), 0);
  ExpectRequest(1, kOther);
  link.Write(WrongTag(Other()));
  std::int32_t node = 0, status = -1, value = 0;
  EXPECT_EQ(net_receive_operation(client, &node, ~kOther, "%4 %4", &status, &value),
            kNetBadResponse);
  EXPECT_EQ(net_send_operation(client, 0, kOther, ""), kNetConnectionLost);
}

// Without a sync request free the request goes alone: no sync request at all, or only the
// request's own. Its first reply is then read by a plain receive; the group's receive has nothing
// to read.
TEST_F(Fenced, WithoutAFreeSyncRequestTheRequestGoesAlone) {
  for (const std::vector<std::uint32_t>& syncs :
       {std::vector<std::uint32_t>{}, std::vector<std::uint32_t>{kCounter}}) {
    SCOPED_TRACE(syncs.size());
    OpenWithSyncs(syncs);
    bool fenced = true;
    ASSERT_EQ(net_send_fenced_operation(client, 0, kCounter, &fenced, ""), 0);
    EXPECT_FALSE(fenced);
    ASSERT_EQ(net_flush(client), 0);
    ExpectRequest(1, kCounter);
    bool closed = false;
    std::int32_t status = -1, value = 0;
    EXPECT_EQ(net_receive_fenced_operation(client, 0, &closed, "%4 %4", &status, &value),
              kNetNothingToDo);
    EXPECT_TRUE(closed);
  }
  bool fenced = false;
  EXPECT_EQ(net_send_fenced_operation(nullptr, 0, kCounter, &fenced, ""), kNetInvalidClient);
  EXPECT_EQ(net_send_fenced_operation(client, 5, kCounter, &fenced, ""), kNetInvalidIndex);
  EXPECT_EQ(net_send_fenced_operation(client, 0, kCounter, nullptr, ""), kNetInvalidBuffer);
}

// Replies kept for another node's receive, padded, and told apart by their value.
class KeptBound : public Owed {
 protected:
  static void Append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
  }
  // Node index 1's reply with `value` and `padding` bytes after it.
  Bytes Padded(std::uint32_t value, std::size_t padding) {
    return replies.Reply(2, kModuleTypeReply,
                         Cat({Be32(0), Be32(value), Be32(static_cast<std::uint32_t>(padding)),
                              Bytes(padding, 0x41)}));
  }
  // Reads node index 1's next reply: its value, or the failure.
  std::int32_t TakePadded(std::int32_t* value) {
    std::int32_t node = 1, status = -1, count = 0;
    char* padding = nullptr;
    const std::int32_t result = net_receive_operation(client, &node, kModuleTypeReply, "%4 %4 %a1",
                                                      &status, value, &count, &padding);
    NetBuffer<char> owned(padding);
    return result;
  }
  // Node index 0 is asked, and answers once `before` has been written, in a thread: the receive
  // that waits for it keeps or drops what comes first. Asked last, its request goes out with that
  // receive, whose wait counts from then however long the requests and replies before took to
  // make (a sanitizer makes thousands slow).
  void AnswerAfter(const Bytes& before) {
    Ask(0);
    std::thread writer([&] { link.Write(Cat({before, Answer(1, 1)})); });
    std::int32_t value = 0;
    EXPECT_EQ(Take(0, &value), 2);
    writer.join();
  }
};

// What is kept is bounded (a megabyte). Node 1 asks 40 times, then node 0, and 36 of node 1's
// replies of 32 kilobytes come while node 0 is awaited: 32 are kept, the 4 past the bound are dropped and leave
// markers. Node 1's receives take the kept replies, fail at once on the markers, and then take
// their own replies from the wire: none takes another's.
TEST_F(KeptBound, AReplyDroppedForTheBoundFailsItsOwnReceiveOnly) {
  Open({1, 2}, kNetSkipUnmatched, kShort);
  for (int i = 0; i < 40; ++i) Ask(1);
  Bytes first;
  for (std::uint32_t value = 1; value <= 36; ++value) Append(first, Padded(value, 32000));
  AnswerAfter(first);
  Bytes rest;
  for (std::uint32_t value = 37; value <= 40; ++value) Append(rest, Padded(value, 32000));
  std::thread writer([&] { link.Write(rest); });
  for (std::int32_t i = 1; i <= 40; ++i) {
    SCOPED_TRACE(i);
    std::int32_t value = 0;
    const std::int32_t result = TakePadded(&value);
    if (i > 32 && i <= 36) {
      EXPECT_EQ(result, kNetReplyDropped);
    } else {
      EXPECT_EQ(result, 4);
      EXPECT_EQ(value, i);
    }
  }
  writer.join();
}

// A reply that the link cuts off while it is kept leaves a marker too, with the link's failure.
// Node 1's first reply stops halfway through its payload while node 0 is awaited: that wait times
// out, node 1's first receive fails at once on the marker with the time-out, and its second takes
// its own reply, written after the rest of the first.
TEST_F(KeptBound, AReplyCutOffWhileKeptFailsItsOwnReceiveOnly) {
  Open({1, 2}, kNetSkipUnmatched, kShort);
  Ask(0);
  Ask(1);
  Ask(1);
  const Bytes first = Padded(1, 1000);
  const auto half = static_cast<std::ptrdiff_t>(first.size() / 2);
  link.Write(Bytes(first.begin(), first.begin() + half));
  std::int32_t value = 0;
  EXPECT_EQ(Take(0, &value), kNetTimeout);
  link.Write(Cat({Bytes(first.begin() + half, first.end()), Padded(2, 0)}));
  EXPECT_EQ(TakePadded(&value), kNetTimeout);
  EXPECT_EQ(TakePadded(&value), 4);
  EXPECT_EQ(value, 2);
}

// A node's markers count with its owed replies against their bound (4096 together). At the bound,
// a node that owes nothing forgets its oldest marker: its receives then run one reply ahead, so
// the last receive due to a dropped reply takes the next request's reply, and that request's own
// receive waits in vain.
TEST_F(KeptBound, AtTheBoundTheOldestMarkerIsForgotten) {
  using net_internal::kMostOwed;
  // 32 replies of this size fill the kept bytes exactly: every reply after them is dropped.
  constexpr std::size_t kFilling = net_internal::kMostKeptBytes / 32 - NetKeptReply::cost_of(12);
  Open({1, 2}, kNetSkipUnmatched, kShort);
  for (std::size_t i = 0; i < kMostOwed; ++i) Ask(1);
  Bytes first;
  for (std::uint32_t value = 1; value <= kMostOwed; ++value) {
    Append(first, Padded(value, value <= 32 ? kFilling : 0));
  }
  AnswerAfter(first);
  // 32 more requests, dropped too: 4096 markers and nothing owed.
  Bytes second;
  for (std::uint32_t value = kMostOwed + 1; value <= kMostOwed + 32; ++value) {
    Ask(1);
    Append(second, Padded(value, 0));
  }
  AnswerAfter(second);
  // One more request forgets the oldest marker.
  Ask(1);
  link.Write(Padded(kMostOwed + 33, 0));

  std::int32_t value = 0;
  for (std::int32_t i = 1; i <= 32; ++i) {
    ASSERT_EQ(TakePadded(&value), 4);
    ASSERT_EQ(value, i);
  }
  for (std::size_t i = 1; i < kMostOwed; ++i) ASSERT_EQ(TakePadded(&value), kNetReplyDropped) << i;
  EXPECT_EQ(TakePadded(&value), 4);
  EXPECT_EQ(value, static_cast<std::int32_t>(kMostOwed + 33));
  EXPECT_EQ(TakePadded(&value), kNetTimeout);
}

}  // namespace
