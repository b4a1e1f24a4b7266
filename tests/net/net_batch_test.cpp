// The waits for the replies to requests that went out together. A plain receive's wait ends one
// time-out after the later of the write that carried its request and the last reply its connection
// owed: a peer gone silent costs a batch one time-out, not one per request, while a peer that
// answers slowly but keeps answering is waited for, and a request written later has a time-out of
// its own. A header frame that has begun to come is waited for one time-out after each of its
// bytes. The peers here write at the times a slow or silent instrument would; every check of a
// time has a margin of a second or more against the rule it tells apart.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "libzelk/net/net_internal.h"
#include "tests/net/link_fixture.h"
#include "tests/support/thread_wait.h"

namespace {

using net_test::Be32;
using net_test::Bytes;
using net_test::Cat;
using net_test::kModuleType;
using net_test::kModuleTypeReply;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// How much earlier than its end by the rule a wait may end: the coarse clock's tick and a little.
constexpr auto kEarly = milliseconds(100);

// A time for a failure's message, in milliseconds.
std::int64_t Ms(Clock::duration time) {
  return std::chrono::duration_cast<milliseconds>(time).count();
}

class Batch : public net_test::ModuleTypeLink {
 protected:
  static constexpr std::uint32_t kCounter = 0x7FFF00F0;  // a request fenced as a group
  static constexpr std::uint32_t kInUse = 0x7FFF0007;

  // Bytes the peer writes `at` after a moment the test names.
  struct Piece {
    milliseconds at;
    Bytes bytes;
  };
  // The peer's own timing, a slow instrument's whatever the client does meanwhile: a thread that
  // writes each piece at its time after `from`.
  std::thread WriteAt(Clock::time_point from, std::vector<Piece> pieces) {
    return std::thread([this, from, pieces = std::move(pieces)] {
      for (const Piece& piece : pieces) {
        std::this_thread::sleep_until(from + piece.at);
        link.Write(piece.bytes);
      }
    });
  }
  // Opens a client on node ids 1 and 2 with a time-out of `time_out` seconds and queues kCounter to
  // node 0, as a fenced group (two sync requests set) or as a request sent alone where a group
  // would go (none set), then a module-type request to node 1; sends them in one write, which the
  // peer reads. The time before the fenced send, which the group's or lone request's deadline
  // counts from.
  Clock::time_point SendFencedAndPlain(bool group, std::int32_t time_out) {
    sent = {};
    replies = {};
    Open({1, 2}, kNetSkipUnmatched, NetTimeout{time_out, 0});
    std::vector<std::uint32_t> syncs;
    if (group) syncs = {kModuleType, kInUse};
    EXPECT_EQ(net_set_sync_requests(client, syncs.data(), static_cast<std::int32_t>(syncs.size())),
              0);
    const auto queued = Clock::now();
    bool fenced = !group;
    EXPECT_EQ(net_send_fenced_operation(client, 0, kCounter, &fenced, ""), 0);
    EXPECT_EQ(fenced, group);
    Ask(1);
    EXPECT_EQ(net_flush(client), 0);
    ExpectRequest(1, kCounter);
    if (group) ExpectRequest(1, kModuleType);
    ExpectRequest(2, kModuleType);
    return queued;
  }
  // Receives the next reply to kCounter ("%4 %4") of the group, or of the request sent alone.
  std::int32_t TakeFenced(bool group, std::int32_t* value, bool* closed) {
    std::int32_t status = -1;
    *closed = true;
    if (group) {
      return net_receive_fenced_operation(client, 0, closed, "%4 %4", &status, value);
    }
    std::int32_t node = 0;
    return net_receive_operation(client, &node, ~kCounter, "%4 %4", &status, value);
  }
  // The reply of node id 1 to kCounter, carrying `value`.
  Bytes Counted(std::uint32_t value) {
    return replies.Reply(1, ~kCounter, Cat({Be32(0), Be32(value)}));
  }
  // Sends what is queued and has the peer read a module-type request to each node id of `ids`, in
  // turn: the time just after the write went out.
  Clock::time_point Flush(const std::vector<std::uint8_t>& ids) {
    EXPECT_EQ(net_flush(client), 0);
    const auto written = Clock::now();
    for (const std::uint8_t id : ids) ExpectRequest(id, kModuleType);
    return written;
  }
  // Waits until the client's connection has bytes to read (up to 10 s).
  void UntilReadable(const NetClient& of) {
    pollfd ready{of.connections.front()->fd, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 10000), 1);
  }
};

// Five nodes asked in one write, none answering: the first receive ends one time-out after the
// write and the other four at once, for each node in turn and for any node (a receive of -1 waits
// for the reply whose request went first). Waiting a time-out each, the last would end at 15 s.
TEST_F(Batch, ASilentPeerCostsABatchOneTimeOut) {
  constexpr auto kTimeOut = seconds(3);
  for (const bool any : {false, true}) {
    SCOPED_TRACE(any ? "from any node" : "from each node");
    sent = {};
    replies = {};
    Open({1, 2, 3, 4, 5}, kNetSkipUnmatched, NetTimeout{3, 0});
    for (std::int32_t node = 0; node < 5; ++node) Ask(node);
    const auto written = Flush({1, 2, 3, 4, 5});
    for (std::int32_t node = 0; node < 5; ++node) {
      std::int32_t asked = any ? -1 : node, value = 0;
      EXPECT_EQ(Take(&asked, &value), kNetTimeout) << node;
      const auto ended = Clock::now() - written;
      EXPECT_GE(ended, kTimeOut - kEarly) << node;
      EXPECT_LT(ended, kTimeOut + seconds(2)) << node;
    }
  }
}

// Four nodes asked in one write answer 2, 4, 6 and 8 s after it, each within the 4 s time-out of
// the reply before: every reply is taken, though the last comes two time-outs after the write. In
// the order asked each receive waits for its own; in the reverse order the first receive keeps
// the other three as they come, and each moves its wait's end.
TEST_F(Batch, APeerThatKeepsAnsweringIsWaitedFor) {
  for (const bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "the last node answers first" : "in the order asked");
    sent = {};
    replies = {};
    Open({1, 2, 3, 4}, kNetSkipUnmatched, NetTimeout{4, 0});
    for (std::int32_t node = 0; node < 4; ++node) Ask(node);
    const auto written = Flush({1, 2, 3, 4});
    std::vector<Bytes> answers;
    for (std::uint8_t k = 0; k < 4; ++k) {
      const auto id = static_cast<std::uint8_t>(reverse ? 4 - k : k + 1);
      answers.push_back(Answer(id, 10u + id));
    }
    // The peer's own timing: a slow instrument's, whatever the client does meanwhile.
    std::thread peer([&] {
      for (std::size_t k = 0; k < answers.size(); ++k) {
        std::this_thread::sleep_until(written + seconds(2) * static_cast<int>(k + 1));
        link.Write(answers[k]);
      }
    });
    for (std::int32_t node = 0; node < 4; ++node) {
      std::int32_t value = 0;
      EXPECT_EQ(Take(node, &value), 2) << node;
      EXPECT_EQ(value, 11 + node);
    }
    peer.join();
  }
}

// Of three nodes asked together, the first and the last answer 1 and 2 s after the write and the
// middle one never: only the middle one's receive fails, one time-out after the last reply came
// (not after its request: the peer still answered then). The node's next request, of another code
// and answered 2 s after its own write, is waited for with a time-out of its own.
TEST_F(Batch, ALostReplyFailsItsOwnReceiveOneTimeOutAfterTheLastReply) {
  constexpr auto kTimeOut = seconds(3);
  Open({1, 2, 3}, kNetSkipUnmatched, NetTimeout{3, 0});
  for (std::int32_t node = 0; node < 3; ++node) Ask(node);
  const auto written = Flush({1, 2, 3});
  Clock::time_point last_written;
  std::thread peer([&] {
    std::this_thread::sleep_until(written + seconds(1));
    link.Write(Answer(1, 11));
    std::this_thread::sleep_until(written + seconds(2));
    link.Write(Answer(3, 13));
    last_written = Clock::now();
  });
  std::int32_t value = 0;
  EXPECT_EQ(Take(0, &value), 2);
  EXPECT_EQ(Take(1, &value), kNetTimeout);
  const auto ended = Clock::now();
  peer.join();
  EXPECT_GE(ended - last_written, kTimeOut - kEarly);
  EXPECT_LT(ended - last_written, kTimeOut + seconds(1));
  EXPECT_EQ(Take(2, &value), 2);
  EXPECT_EQ(value, 13);

  constexpr std::uint32_t kInUse = 0x7FFF0007;
  Ask(1, kInUse);
  ASSERT_EQ(net_flush(client), 0);
  const auto again = Clock::now();
  ExpectRequest(2, kInUse);
  std::thread late([&] {
    std::this_thread::sleep_until(again + seconds(2));
    link.Write(replies.Reply(2, ~kInUse, Cat({Be32(0), {1}})));
  });
  std::int32_t node = 1, status = -1;
  std::uint8_t in_use = 0;
  EXPECT_EQ(net_receive_operation(client, &node, ~kInUse, "%4 %1", &status, &in_use), 2);
  EXPECT_EQ(in_use, 1);
  late.join();
}

// A request queued, written 3 s later and received 3 s after that (the program did other work in
// between): its receive waits until one time-out after the write, 2 s, and not a whole time-out
// from when it began (nor none at all, as counted from the queueing).
TEST_F(Batch, ATimeOutCountsFromTheWriteNotFromTheQueueing) {
  constexpr auto kTimeOut = seconds(5);
  Open({1}, kNetSkipUnmatched, NetTimeout{5, 0});
  Ask(0);
  std::this_thread::sleep_for(seconds(3));  // the program's own work, not a wait for the peer
  const auto written = Flush({1});
  std::this_thread::sleep_for(seconds(3));
  std::int32_t value = 0;
  EXPECT_EQ(Take(0, &value), kNetTimeout);
  const auto ended = Clock::now() - written;
  EXPECT_GE(ended, kTimeOut - kEarly);
  EXPECT_LT(ended, kTimeOut + milliseconds(1500));
}

// A receive whose end has passed still takes a reply that has come: the reply of a node asked in
// a batch whose first receive timed out, and the reply to a request whose receive begins a
// time-out after its write.
TEST_F(Batch, AReceivePastItsEndTakesAReplyThatCame) {
  Open({1, 2}, kNetSkipUnmatched, NetTimeout{1, 0});
  Ask(0);
  Ask(1);
  Flush({1, 2});
  std::int32_t value = 0;
  EXPECT_EQ(Take(0, &value), kNetTimeout);
  link.Write(Answer(2, 12));
  UntilReadable(*client);
  EXPECT_EQ(Take(1, &value), 2);
  EXPECT_EQ(value, 12);

  Ask(1);
  const auto written = Flush({2});
  link.Write(Answer(2, 21));
  UntilReadable(*client);
  std::this_thread::sleep_until(written + milliseconds(1500));  // the program's own delay
  EXPECT_EQ(Take(1, &value), 2);
  EXPECT_EQ(value, 21);
}

// Replies that answer no request (of another node of the connection, which owes none), and copies
// of the last reply, do not move a wait's end: a peer that sends nothing else, one each time the
// receive waits, for 12 s, has its receive fail one time-out after the write (2 s; 300 ms for copies, which come some 40,000 a second here and would
// reach their bound in little more than a second: Copies in net_misframed_test.cpp).
TEST_F(Batch, RepliesThatAnswerNothingDoNotMoveTheEnd) {
  for (const bool copies : {false, true}) {
    SCOPED_TRACE(copies ? "copies of the last reply" : "replies of a node asked nothing");
    const NetTimeout timeout = copies ? NetTimeout{0, 300000000} : NetTimeout{2, 0};
    const auto time_out = copies ? milliseconds(300) : milliseconds(2000);
    sent = {};
    replies = {};
    Open({3, 4}, kNetSkipUnmatched, timeout);
    Bytes last;
    if (copies) {
      const std::uint32_t syncs[] = {0x7FFF0007};
      ASSERT_EQ(net_set_sync_requests(client, syncs, 1), 0);
      Ask(0);
      Flush({3});
      last = Answer(3, 1);
      link.Write(last);
      std::int32_t value = 0;
      ASSERT_EQ(Take(0, &value), 2);
    }
    Ask(0);
    const auto written = Flush({3});
    std::atomic<bool> given_up{false};
    const std::atomic<pid_t> receiver{testing_support::ThisThreadId()};
    std::thread chatter([&] {
      const auto until = Clock::now() + seconds(12);
      while (!given_up && Clock::now() < until) {
        if (!testing_support::WaitUntilBlocked(receiver)) continue;
        if (copies) {
          (void)Answer(3, 1);  // the peer counts the copy's frames
          link.Write(last);
        } else {
          link.Write(replies.Reply(4, ~0x7FFF0001u, Cat({Be32(0), Be32(5)})));
        }
      }
    });
    std::int32_t value = 0;
    EXPECT_EQ(Take(0, &value), kNetTimeout);
    const auto ended = Clock::now() - written;
    given_up = true;
    chatter.join();
    EXPECT_GE(ended, time_out - kEarly);
    EXPECT_LT(ended, time_out + seconds(1));
  }
}

// Two mainframes asked together, one silent and one answering 2.5 s after the write: the silent
// one's receives end one time-out (3 s) after the write, not one after the other's reply.
TEST_F(Batch, AnotherConnectionsRepliesDoNotMoveTheEnd) {
  constexpr auto kTimeOut = seconds(3);
  net_test::RawPeer other;
  auto opened = net_test::OpenClient({peer.Endpoint(1), peer.Endpoint(2), other.Endpoint(1)},
                                     kNetSkipUnmatched, NetTimeout{3, 0});
  ASSERT_EQ(opened->result, 0);
  NetClient* const both = opened->client;
  net_test::PeerLink silent = peer.Accept();
  net_test::PeerLink answering = other.Accept();
  ASSERT_TRUE(silent.valid());
  ASSERT_TRUE(answering.valid());
  for (std::int32_t node = 0; node < 3; ++node) {
    ASSERT_EQ(net_send_operation(both, node, kModuleType, ""), 0);
  }
  ASSERT_EQ(net_flush(both), 0);
  const auto written = Clock::now();
  net_test::FrameStream to_other, from_other;
  const Bytes request = to_other.Request(1, kModuleType);
  EXPECT_EQ(answering.Read(request.size()), request);
  std::thread peer_thread([&] {
    std::this_thread::sleep_until(written + milliseconds(2500));
    answering.Write(from_other.Reply(1, kModuleTypeReply, Cat({Be32(0), Be32(7)})));
  });
  std::int32_t node = 2, status = -1, value = 0;
  EXPECT_EQ(net_receive_operation(both, &node, kModuleTypeReply, "%4 %4", &status, &value), 2);
  peer_thread.join();
  for (std::int32_t silent_node = 0; silent_node < 2; ++silent_node) {
    node = silent_node;
    EXPECT_EQ(net_receive_operation(both, &node, kModuleTypeReply, "%4 %4", &status, &value),
              kNetTimeout);
    const auto ended = Clock::now() - written;
    EXPECT_GE(ended, kTimeOut - kEarly);
    EXPECT_LT(ended, kTimeOut + seconds(1));
  }
}

// A fenced group, and a request sent alone where a group would go, keep their own deadline, one
// time-out (3 s) after the request was queued, though a reply of another node of the batch comes
// 2 s in while they wait (it would move a plain receive's end to 5 s). That reply is kept for its
// node.
TEST_F(Batch, AGroupAndALoneRequestKeepTheirDeadline) {
  constexpr auto kTimeOut = seconds(3);
  for (const bool group : {true, false}) {
    SCOPED_TRACE(group ? "a fenced group" : "a request sent alone");
    const auto queued = SendFencedAndPlain(group, 3);
    // The peer's clock reading after the write, read once it is joined, shows that the reply came
    // while the wait still ran, the case this test is about.
    Clock::time_point written;
    std::thread peer_thread([&] {
      std::this_thread::sleep_until(queued + seconds(2));
      link.Write(Answer(2, 22));
      written = Clock::now();
    });
    std::int32_t value = 0;
    bool closed = false;
    EXPECT_EQ(TakeFenced(group, &value, &closed), kNetTimeout);
    EXPECT_TRUE(closed);
    const auto ended_at = Clock::now();
    const auto ended = ended_at - queued;
    peer_thread.join();
    EXPECT_LT(written, ended_at);
    EXPECT_GE(ended, kTimeOut - kEarly);
    EXPECT_LT(ended, kTimeOut + seconds(1));
    EXPECT_EQ(Take(1, &value), 2);
    EXPECT_EQ(value, 22);
  }
}

// A reply's header whose bytes come in pieces (the header frame and the header of the payload frame
// behind it, 16 bytes, then the payload): each piece moves the end of the wait for the rest to one
// time-out (2 s) after it came. A header that keeps coming within a time-out of its last piece is
// taken, though it ends past the first end (2 s after the write); one that stops fails one time-out
// after its last piece, also one that stops in the payload frame's header.
struct HeaderCase {
  const char* what;
  std::vector<std::pair<milliseconds, std::size_t>> pieces;  // when, and up to which byte
  std::int32_t result;
  milliseconds ends;  // after the write
};

TEST_F(Batch, AHeaderThatHasBegunIsWaitedForAfterEachByte) {
  constexpr std::size_t kWhole = 24;  // the header frame, the payload frame's header, 8 bytes
  const HeaderCase cases[] = {
      {"spaced under a time-out, the last past the first end",
       {{milliseconds(1000), 5}, {milliseconds(2000), 11}, {milliseconds(3000), kWhole}},
       2,
       milliseconds(3000)},
      {"stops after its first byte", {{milliseconds(1000), 1}}, kNetTimeout, milliseconds(3000)},
      {"stops in the payload frame's header",
       {{milliseconds(500), 12}, {milliseconds(1500), 14}},
       kNetTimeout,
       milliseconds(3500)},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    sent = {};
    replies = {};
    Open({1}, kNetSkipUnmatched, NetTimeout{2, 0});
    Ask(0);
    const auto written = Flush({1});
    const Bytes reply = Answer(1, 11);
    ASSERT_EQ(reply.size(), kWhole);
    std::vector<Piece> pieces;
    std::size_t from = 0;
    for (const auto& [at, to] : c.pieces) {
      pieces.push_back({at, Bytes(reply.begin() + static_cast<std::ptrdiff_t>(from),
                                  reply.begin() + static_cast<std::ptrdiff_t>(to))});
      from = to;
    }
    std::thread peer_thread = WriteAt(written, std::move(pieces));
    std::int32_t value = 0;
    const std::int32_t result = Take(0, &value);
    const auto ended = Clock::now() - written;
    peer_thread.join();
    EXPECT_EQ(result, c.result) << "after " << Ms(ended) << " ms";
    if (c.result >= 0) {
      EXPECT_EQ(value, 11);
    }
    EXPECT_GE(ended, c.ends - kEarly) << Ms(ended) << " ms";
    EXPECT_LT(ended, c.ends + seconds(1)) << Ms(ended) << " ms";
  }
}

// A reply that stops in its payload costs its receive one time-out (2 s); the rest of its payload
// frame, which the receives after it drop first, is waited for as their header is. The next
// receive of the batch, whose end has passed, fails at once (not after another time-out); a
// request written after the cut has a time-out of its own, in which the rest and its own reply
// still come (1 s after its write) and are read.
TEST_F(Batch, TheRestOfAPayloadThatStoppedIsWaitedForAsAHeader) {
  constexpr auto kTimeOut = seconds(2);
  const auto cut = [&](std::uint8_t id, std::uint32_t value) {
    const Bytes reply = Answer(id, value);
    return std::make_pair(Bytes(reply.begin(), reply.end() - 4),
                          Bytes(reply.end() - 4, reply.end()));
  };
  {
    SCOPED_TRACE("in a batch");
    Open({1, 2}, kNetSkipUnmatched, NetTimeout{2, 0});
    Ask(0);
    Ask(1);
    Flush({1, 2});
    link.Write(cut(1, 11).first);
    std::int32_t value = 0;
    const auto began = Clock::now();
    EXPECT_EQ(Take(0, &value), kNetTimeout);
    EXPECT_GE(Clock::now() - began, kTimeOut - kEarly);
    const auto next = Clock::now();
    EXPECT_EQ(Take(1, &value), kNetTimeout);
    EXPECT_LT(Clock::now() - next, seconds(1)) << Ms(Clock::now() - next) << " ms";
  }
  {
    SCOPED_TRACE("a request written after the cut");
    sent = {};
    replies = {};
    Open({1}, kNetSkipUnmatched, NetTimeout{2, 0});
    Ask(0);
    Flush({1});
    const auto [first, rest] = cut(1, 11);
    link.Write(first);
    std::int32_t value = 0;
    EXPECT_EQ(Take(0, &value), kNetTimeout);
    Ask(0);
    const auto written = Flush({1});
    std::thread peer_thread = WriteAt(written, {{milliseconds(1000), Cat({rest, Answer(1, 12)})}});
    EXPECT_EQ(Take(0, &value), 2) << "after " << Ms(Clock::now() - written) << " ms";
    EXPECT_EQ(value, 12);
    peer_thread.join();
  }
}

// A fenced group, and a request sent alone where a group would go, end at their deadline (2 s after
// the request was queued) while their own reply's header has begun to come: a byte 0.5 s in and
// another 1.5 s in, then nothing (the rule of a plain receive would wait until 3.5 s).
TEST_F(Batch, AGroupAndALoneRequestKeepTheirDeadlineWhileTheirHeaderComes) {
  constexpr auto kTimeOut = seconds(2);
  for (const bool group : {true, false}) {
    SCOPED_TRACE(group ? "a fenced group" : "a request sent alone");
    const auto queued = SendFencedAndPlain(group, 2);
    const Bytes reply = Counted(7);
    std::thread peer_thread =
        WriteAt(queued, {{milliseconds(500), {reply[0]}}, {milliseconds(1500), {reply[1]}}});
    std::int32_t value = 0;
    bool closed = false;
    EXPECT_EQ(TakeFenced(group, &value, &closed), kNetTimeout);
    const auto ended = Clock::now() - queued;
    peer_thread.join();
    EXPECT_TRUE(closed);
    EXPECT_GE(ended, kTimeOut - kEarly) << Ms(ended) << " ms";
    EXPECT_LT(ended, kTimeOut + seconds(1)) << Ms(ended) << " ms";
  }
}

// The replies of a fenced group move the end of a plain receive on their connection as any owed
// reply does. A group and a plain request in one write (time-out 3 s): the group's answer and its
// sync reply 1 and 2.5 s in, or its answer alone 2.5 s in (its sync reply lost, the group ends at
// its deadline); the plain reply 4.5 s in is taken, within a time-out of the group's last reply.
struct GroupCase {
  const char* what;
  bool sync_reply;
  milliseconds answer;
};

TEST_F(Batch, AGroupsRepliesMoveAPlainReceivesEnd) {
  const GroupCase cases[] = {
      {"its answer and its sync reply", true, milliseconds(1000)},
      {"its answer alone", false, milliseconds(2500)},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto queued = SendFencedAndPlain(true, 3);
    std::vector<Piece> pieces{{c.answer, Counted(7)}};
    if (c.sync_reply) pieces.push_back({milliseconds(2500), Answer(1, 1)});
    pieces.push_back({milliseconds(4500), Answer(2, 22)});
    std::thread peer_thread = WriteAt(queued, std::move(pieces));
    std::int32_t value = 0;
    bool closed = true;
    EXPECT_EQ(TakeFenced(true, &value, &closed), 2);
    EXPECT_FALSE(closed);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(TakeFenced(true, &value, &closed), 0);
    EXPECT_TRUE(closed);
    EXPECT_EQ(Take(1, &value), 2) << "after " << Ms(Clock::now() - queued) << " ms";
    EXPECT_EQ(value, 22);
    peer_thread.join();
  }
}

// A reply given up on moves the end when it comes late: a module's reply lost to a time-out (3 s)
// comes 2 s after the write of the next request, whose own reply comes 4 s after that write, within
// a time-out of the late one: taken.
TEST_F(Batch, ALateReplyMovesTheEnd) {
  Open({1}, kNetSkipUnmatched, NetTimeout{3, 0});
  Ask(0);
  Flush({1});
  std::int32_t value = 0;
  EXPECT_EQ(Take(0, &value), kNetTimeout);
  Ask(0);
  const auto written = Flush({1});
  std::thread peer_thread =
      WriteAt(written, {{milliseconds(2000), Answer(1, 1)}, {milliseconds(4000), Answer(1, 2)}});
  EXPECT_EQ(Take(0, &value), 2) << "after " << Ms(Clock::now() - written) << " ms";
  EXPECT_EQ(value, 2);
  peer_thread.join();
}

// A receive from any node waits for the reply whose request went first: requests to two nodes
// written 2 s apart (time-out 3 s), the first node silent and the second answering 4 s after the
// first write. The first receive times out 3 s after that write, and gives up the first node's
// reply; the second takes the second node's, within a time-out of its own write.
TEST_F(Batch, AReceiveFromAnyNodeCountsFromTheOldestRequest) {
  constexpr auto kTimeOut = seconds(3);
  Open({1, 2}, kNetSkipUnmatched, NetTimeout{3, 0});
  Ask(0);
  const auto first = Flush({1});
  std::this_thread::sleep_until(first + seconds(2));  // the program's own work
  Ask(1);
  Flush({2});
  std::thread peer_thread = WriteAt(first, {{milliseconds(4000), Answer(2, 22)}});
  std::int32_t node = -1, value = 0;
  EXPECT_EQ(Take(&node, &value), kNetTimeout) << "after " << Ms(Clock::now() - first) << " ms";
  const auto ended = Clock::now() - first;
  EXPECT_GE(ended, kTimeOut - kEarly) << Ms(ended) << " ms";
  EXPECT_LT(ended, kTimeOut + seconds(1)) << Ms(ended) << " ms";
  node = -1;
  EXPECT_EQ(Take(&node, &value), 2) << "after " << Ms(Clock::now() - first) << " ms";
  EXPECT_EQ(node, 1);
  EXPECT_EQ(value, 22);
  peer_thread.join();
}

// The rest of a payload that stopped, coming in pieces, is the start of what the next receive
// waits for: each piece moves its end as a header's bytes do. A reply cut 4 bytes before its end
// (a 1 s time-out for that receive); then, with a time-out of 3 s, a request whose receive gets 2
// bytes of the rest 2 s after its write and the other 2 with its own reply 4 s after it: taken,
// though its first end (3 s after the write) has passed.
TEST_F(Batch, TheRestOfAPayloadThatStoppedMovesTheNextReceivesEnd) {
  Open({1}, kNetSkipUnmatched, NetTimeout{1, 0});
  Ask(0);
  Flush({1});
  const Bytes reply = Answer(1, 11);
  link.Write(Bytes(reply.begin(), reply.end() - 4));
  std::int32_t value = 0;
  ASSERT_EQ(Take(0, &value), kNetTimeout);

  const NetTimeout longer{3, 0};
  ASSERT_EQ(net_set_timeout(client, &longer), 0);
  Ask(0);
  const auto written = Flush({1});
  std::thread peer_thread = WriteAt(
      written, {{milliseconds(2000), Bytes(reply.end() - 4, reply.end() - 2)},
                {milliseconds(4000), Cat({Bytes(reply.end() - 2, reply.end()), Answer(1, 12)})}});
  const std::int32_t result = Take(0, &value);
  const auto ended = Clock::now() - written;
  peer_thread.join();
  EXPECT_EQ(result, 2) << "after " << Ms(ended) << " ms";
  EXPECT_EQ(value, 12);
  EXPECT_GE(ended, milliseconds(4000) - kEarly) << Ms(ended) << " ms";
  EXPECT_LT(ended, milliseconds(4000) + seconds(1)) << Ms(ended) << " ms";
}

}  // namespace
