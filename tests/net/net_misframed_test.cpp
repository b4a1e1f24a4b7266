// One misframed reply on a client with the driver's sync requests: the receive that meets it fails,
// and so may the one after it, but no receive ever takes the reply to another request. A refused
// frame answers no request and gives up the reply its receive waited for; the next request of that
// code goes after a sync request, whose reply lets go everything owed before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/net/link_fixture.h"

namespace misframed_test {
namespace {

using net_test::Be16;
using net_test::Be32;
using net_test::Bytes;
using net_test::Cat;
using net_test::kModuleType;
using net_test::Tag;

constexpr std::uint32_t kInUse = 0x7FFF0007;
constexpr std::uint32_t kGet = 0x7FFF00F3;       // an item's value, "%4" item
constexpr std::uint32_t kOtherGet = 0x7FFF00F4;  // another item's value, of another code
constexpr NetTimeout kShort{0, 300000000};
constexpr std::int32_t kOwn = 2;  // the receive took its own reply: two fields
constexpr std::uint8_t kNobody = 9;  // a node id that no node of the client has

// What the peer does with the reply to one request.
enum class Fault {
  kNone,
  kShortHeader,      // its header frame holds tag and flags only; its 8-byte payload frame follows
  kShortHeaderLong,  // the same, with a payload frame of 16 bytes
  kNoPayloadFrame,   // its header frame announces a payload frame that never comes
  kCopy,             // it comes twice, the copy byte for byte (the peer counts the copy's frames)
  kWrongTag,         // its header frame carries another frame's tag
  kLost,             // it never comes
  kFlightLost,       // neither it nor the sync reply ahead of it comes
  kStrayBefore,      // a reply of a node id nobody has, of a code nobody owes, comes just before it
};

struct Step {
  std::int32_t node;   // index: 0 the module of the fault, 1 another module on the connection
  std::uint32_t code;  // kGet or kOtherGet
  std::int32_t item;
  Fault fault = Fault::kNone;
};

Step Get(std::int32_t item, Fault fault = Fault::kNone) { return {0, kGet, item, fault}; }
Step Other(std::int32_t item, Fault fault = Fault::kNone) { return {0, kOtherGet, item, fault}; }
Step GetOfAnother(std::int32_t item) { return {1, kGet, item}; }

// The get with the fault, then six gets alternating two items of its code, a get of another code
// and two more of the first.
std::vector<Step> Alternating(Fault fault) {
  return {Get(0, fault), Get(1), Get(0), Get(1), Get(0), Get(1), Get(0), Other(0), Get(1), Get(0)};
}

// The get with the fault, three gets of another module alternating two items, then two more of the
// first module.
std::vector<Step> ThenAnotherModule(Fault fault) {
  return {Get(0, fault), GetOfAnother(0), GetOfAnother(1), GetOfAnother(0), Get(1), Get(0)};
}

// The value a step's own reply carries: distinct for every node, code and item.
std::int32_t Value(const Step& step) {
  return 1000 * (step.node + 1) + (step.code == kOtherGet ? 100 : 0) + step.item;
}

struct MisframedCase {
  const char* name;
  std::vector<Step> steps;
  // Each step's result (kOwn: its own value came), and 's' where a sync request went ahead of
  // its request.
  std::vector<std::int32_t> results;
  std::string synced;
  // The second step's request goes with the first's, and its reply is on the wire behind the
  // first's before the first is read.
  bool next_behind = false;
  // With next_behind: the second step's receive comes first, and meets the first's reply.
  bool behind_read_first = false;
};

void PrintTo(const MisframedCase& c, std::ostream* out) { *out << c.name; }

class Misframed : public net_test::LinkTest, public testing::WithParamInterface<MisframedCase> {
 protected:
  void SetUp() override {
    Open({1, 2}, kNetSkipUnmatched, kShort);
    const std::uint32_t syncs[] = {kModuleType, kInUse};
    ASSERT_EQ(net_set_sync_requests(client, syncs, 2), 0);
  }

  std::int32_t Send(const Step& step) {
    return net_send_operation(client, step.node, step.code, "%4", &step.item);
  }

  // The peer reads the requests of one flight, up to the step's own, and answers them with its
  // fault. Returns whether a sync request went ahead.
  bool Serve(const Step& step) {
    const auto id = static_cast<std::uint8_t>(step.node + 1);
    bool synced = false;
    for (;;) {
      const Bytes header = link.Read(12);
      const Bytes length = link.Read(4);
      if (header.size() != 12 || length.size() != 4) {
        ADD_FAILURE() << "no request came";
        return synced;
      }
      link.Read(static_cast<std::size_t>(length[2] << 8 | length[3]));
      EXPECT_EQ(header[1], id);
      const std::uint32_t code = static_cast<std::uint32_t>(header[8]) << 24 |
                                 static_cast<std::uint32_t>(header[9]) << 16 |
                                 static_cast<std::uint32_t>(header[10]) << 8 | header[11];
      if (code == step.code) break;
      EXPECT_TRUE(code == kModuleType || code == kInUse) << std::hex << code;
      synced = true;
      if (step.fault != Fault::kFlightLost) {
        link.Write(replies.Reply(id, ~code, Cat({Be32(0), Be32(7)})));
      }
    }
    link.Write(Answer(step, id));
    return synced;
  }

  // The peer's bytes for the step's reply, its fault committed.
  Bytes Answer(const Step& step, std::uint8_t id) {
    const Bytes payload = Cat({Be32(0), Be32(static_cast<std::uint32_t>(Value(step)))});
    switch (step.fault) {
      case Fault::kNone:
        return replies.Reply(id, ~step.code, payload);
      case Fault::kShortHeader:
      case Fault::kShortHeaderLong: {
        const Bytes header = replies.Raw(id, Cat({Be16(Tag(replies.frames())), Be16(1)}));
        const Bytes tail = step.fault == Fault::kShortHeaderLong ? Bytes(8, 0x41) : Bytes{};
        return Cat({header, replies.Raw(id, Cat({payload, tail}))});
      }
      case Fault::kNoPayloadFrame:
        return replies.Header(id, net_protocol::kPayloadFollows, ~step.code);
      case Fault::kCopy: {
        const Bytes reply = replies.Reply(id, ~step.code, payload);
        (void)replies.Reply(id, ~step.code, payload);  // the copy's two frames, counted
        return Cat({reply, reply});
      }
      case Fault::kWrongTag: {
        Bytes reply = replies.Reply(id, ~step.code, payload);
        reply[5] ^= 0x01;  // the low byte of the header frame's tag
        return reply;
      }
      case Fault::kLost:
      case Fault::kFlightLost:
        return {};
      case Fault::kStrayBefore: {
        const Bytes stray = replies.Reply(kNobody, 0x8000ABCD, Cat({Be32(0), Be32(99)}));
        return Cat({stray, replies.Reply(id, ~step.code, payload)});
      }
    }
    return {};
  }

  // The step's receive: its result, checked to be its own value when it succeeds.
  std::int32_t Receive(const Step& step) {
    std::int32_t node = step.node, status = -1, value = -1;
    const std::int32_t result =
        net_receive_operation(client, &node, ~step.code, "%4 %4", &status, &value);
    if (result >= 0) {
      EXPECT_EQ(value, Value(step));
    }
    return result;
  }
};

TEST_P(Misframed, NoReceiveTakesAnotherRequestsReply) {
  const MisframedCase& c = GetParam();
  std::vector<std::int32_t> results;
  std::string synced;
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    SCOPED_TRACE(i);
    const Step& step = c.steps[i];
    if (i == 0 && c.next_behind) {
      const Step& next = c.steps[1];
      ASSERT_EQ(Send(step), 1);
      ASSERT_EQ(Send(next), 1);
      ASSERT_EQ(net_flush(client), 0);
      synced += Serve(step) ? "s" : ".";
      synced += Serve(next) ? "s" : ".";
      if (c.behind_read_first) {
        const std::int32_t behind = Receive(next);
        results.push_back(Receive(step));
        results.push_back(behind);
      } else {
        results.push_back(Receive(step));
        results.push_back(Receive(next));
      }
      ++i;
      continue;
    }
    const std::int32_t sent = Send(step);
    if (sent < 0) {
      results.push_back(sent);
      synced += "-";
      continue;
    }
    ASSERT_EQ(net_flush(client), 0);
    synced += Serve(step) ? "s" : ".";
    results.push_back(Receive(step));
  }
  EXPECT_EQ(results, c.results);
  EXPECT_EQ(synced, c.synced);
}

constexpr std::int32_t kBad = kNetBadResponse;
constexpr std::int32_t kLostLink = kNetConnectionLost;

INSTANTIATE_TEST_SUITE_P(
    Faults, Misframed,
    testing::Values(
        // Its payload frame is read as the next reply's header frame and refused too. That
        // receive gave its reply up: the next request of the code goes after a sync request.
        MisframedCase{"AShortHeaderFrame",
                      Alternating(Fault::kShortHeader),
                      {kBad, kBad, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn},
                      ".ss......."},
        MisframedCase{"AShortHeaderFrameAndALongerPayloadFrame",
                      Alternating(Fault::kShortHeaderLong),
                      {kBad, kBad, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn},
                      ".ss......."},
        // The payload frame is refused by the other module's receive, which gives its own reply
        // up; the faulted module's next request of the code goes after a sync request.
        MisframedCase{"AShortHeaderFrameThenAnotherModule",
                      ThenAnotherModule(Fault::kShortHeader),
                      {kBad, kBad, kOwn, kOwn, kOwn, kOwn},
                      "..s.s."},
        // The stale header frame counts as a reply without payload, given up: dropped, and the
        // next reply read as itself.
        MisframedCase{"APayloadFrameThatNeverComesThenAnotherModule",
                      ThenAnotherModule(Fault::kNoPayloadFrame),
                      {kNetTimeout, kOwn, kOwn, kOwn, kOwn, kOwn},
                      "......"},
        MisframedCase{"APayloadFrameThatNeverComesWithAnotherModulesReplyBehindIt",
                      ThenAnotherModule(Fault::kNoPayloadFrame),
                      {kNetUndecodable, kOwn, kOwn, kOwn, kOwn, kOwn},
                      "......",
                      true},
        // The sync reply's header frame where the payload frame should be is read as itself.
        MisframedCase{"APayloadFrameThatNeverComesThenTheSameModule",
                      {Get(0, Fault::kNoPayloadFrame), Get(1), Get(0), Get(1), Get(0)},
                      {kNetTimeout, kOwn, kOwn, kOwn, kOwn},
                      ".s..."},
        // Kept for its node while another node's receive read on, it leaves a marker that fails
        // its own receive; the frame in its place is read as itself.
        MisframedCase{"APayloadFrameThatNeverComesKeptForItsNode",
                      ThenAnotherModule(Fault::kNoPayloadFrame),
                      {kNetUndecodable, kOwn, kOwn, kOwn, kOwn, kOwn},
                      "......",
                      true,
                      true},
        // Dropped whole, it answers no request: its receive gives its own reply up, and the next
        // request of the code goes after a sync request, whose reply lets that reply go.
        MisframedCase{"AReplyOfNobodyWithACodeNobodyOwes",
                      Alternating(Fault::kStrayBefore),
                      {kNetUndecodable, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn},
                      ".s........"},
        MisframedCase{"ACopyByteForByte",
                      Alternating(Fault::kCopy),
                      {kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn},
                      ".........."},
        MisframedCase{"AWrongTag",
                      Alternating(Fault::kWrongTag),
                      {kBad, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn},
                      ".s........"},
        // Lost replies leave the replies of both sync requests owed. A reply given up for a
        // refusal then cannot be placed: the next request of its code gives the connection up.
        MisframedCase{"AShortHeaderFrameWithNoSyncRequestFree",
                      {Get(0, Fault::kLost), Get(1, Fault::kFlightLost), Get(0, Fault::kFlightLost),
                       Other(0, Fault::kShortHeader), Other(1), Get(0)},
                      {kNetTimeout, kNetTimeout, kNetTimeout, kBad, kLostLink, kLostLink},
                      ".ss.--"}),
    [](const testing::TestParamInfo<MisframedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace misframed_test
