// One misframed reply on a client with the driver's sync requests: the receive that meets it fails,
// and so may the one after it, but no receive ever takes the reply to another request, and the
// connection is kept. A refused frame answers no request and gives up the reply its receive waited
// for; the next request of that code goes after a sync request, whose reply lets go everything
// owed before it. Each case runs from a fresh client, and the ones a fenced group leaves its mark
// on also after a group (its node owes a possible copy of each of its replies).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/net/link_fixture.h"
#include "tests/support/thread_wait.h"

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
constexpr std::uint32_t kFencedGet = 0x7FFF00F5;  // a request whose reply may come more than once
constexpr NetTimeout kShort{0, 300000000};
constexpr std::int32_t kOwn = 2;  // the receive took its own reply: two fields
constexpr std::uint8_t kNobody = 9;  // a node id that no node of the client has

// What the peer does with the reply to one request.
enum class Fault {
  kNone,
  kShortHeader,      // its header frame holds tag and flags only; its 8-byte payload frame follows
  kShortHeaderLong,  // the same, with a payload frame of 16 bytes
  kCutBelowFlags,  // its header frame holds `Step::header_bytes` bytes, 0 to 3; its payload follows
  kCutBelowFlagsPayloadLate,  // the same, its payload frame written once the step's receive has
                              // returned (after the receive's look for it)
  kCutBelowFlagsAlone,        // the same, of a reply without payload frame
  kShortHeaderAlone,  // its header frame holds tag and flags, which announce a payload frame that
                      // never comes
  kNoPayloadFrame,    // its header frame announces a payload frame that never comes
  kCopy,              // it comes twice, the copy byte for byte (the peer counts the copy's frames)
  kWrongTag,          // its header frame carries another frame's tag
  kLost,              // it never comes
  kFlightLost,        // neither it nor the sync reply ahead of it comes
  kStrayBefore,     // a reply of a node id nobody has, of a code nobody owes, comes just before it
  kNobodyAhead,     // a reply of a node id nobody has, with its code and value, comes ahead of it
  kHeaderOfNobody,  // its header frame carries a node id nobody has; its payload frame its own
};

struct Step {
  std::int32_t node;   // index: 0 the module of the fault, 1 another module on the connection
  std::uint32_t code;  // kGet or kOtherGet
  std::int32_t item;
  Fault fault = Fault::kNone;
  int header_bytes = 0;   // for kCutBelowFlags and the faults like it
  bool any_node = false;  // its receive is one from any node
};

Step Get(std::int32_t item, Fault fault = Fault::kNone) { return {0, kGet, item, fault}; }
// A get whose reply's header frame is cut to `bytes`, 0 to 3: too short to hold its flags.
Step CutBelowFlags(int bytes, Fault fault = Fault::kCutBelowFlags) {
  return {0, kGet, 0, fault, bytes};
}
// The step with its receive one from any node.
Step FromAnyNode(Step step) {
  step.any_node = true;
  return step;
}
Step Other(std::int32_t item, Fault fault = Fault::kNone) { return {0, kOtherGet, item, fault}; }
Step GetOfAnother(std::int32_t item) { return {1, kGet, item}; }

// The get with the fault, then six gets alternating two items of its code, a get of another code
// and two more of the first.
std::vector<Step> Alternating(Fault fault) {
  return {Get(0, fault), Get(1), Get(0), Get(1), Get(0), Get(1), Get(0), Other(0), Get(1), Get(0)};
}

// The get with the fault, eight gets alternating two items of its code, a get of another code and
// four more of the first.
std::vector<Step> LongRun(const Step& faulted) {
  return {faulted, Get(1), Get(0),   Get(1), Get(0), Get(1), Get(0),
          Get(1),  Get(0), Other(0), Get(1), Get(0), Get(1), Get(0)};
}
std::vector<Step> LongRun(Fault fault) { return LongRun(Get(0, fault)); }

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
  std::string name;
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
  // A fenced group of the faulted module, read to its end, comes first.
  bool after_group = false;
};

void PrintTo(const MisframedCase& c, std::ostream* out) { *out << c.name; }

// The case again after a fenced group of its module, read to its end.
MisframedCase AfterAGroup(MisframedCase c) {
  c.name += "AfterAGroup";
  c.after_group = true;
  return c;
}

// Cases that run both from a fresh client and after a group.
const MisframedCase kHeaderFrameOfNobody{
    "AHeaderFrameOfNobody",
    LongRun(Fault::kHeaderOfNobody),
    {kNetUndecodable, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn},
    ".s............"};
// A header frame cut below its flags, of each length: its payload frame, there already, goes too.
MisframedCase CutBelowFlagsCase(int bytes) {
  return {"AHeaderFrameCutTo" + std::to_string(bytes) + "Bytes",
          LongRun(CutBelowFlags(bytes)),
          {kNetBadResponse, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn,
           kOwn},
          ".s............"};
}
// The same with its payload frame late, after the receive's look for it: that frame is left, and
// the next receive reads it as a reply's header frame and refuses it too, which gives its reply up
// as well.
MisframedCase PayloadLateCase(int bytes) {
  return {"AHeaderFrameCutTo" + std::to_string(bytes) + "BytesItsPayloadFrameLate",
          LongRun(CutBelowFlags(bytes, Fault::kCutBelowFlagsPayloadLate)),
          {kNetBadResponse, kNetBadResponse, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn,
           kOwn, kOwn, kOwn},
          ".ss..........."};
}
const MisframedCase kReplyOfNobodyAhead{
    "AReplyOfNobodyAheadOfTheRealOne",
    LongRun(Fault::kNobodyAhead),
    {kNetUndecodable, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn},
    ".s............"};

// A client on modules 1 and 2 of a peer with the driver's two sync requests, and the peer's side of
// its exchanges.
class MisframedLink : public net_test::LinkTest {
 protected:
  void SetUp() override {
    Open({1, 2}, kNetSkipUnmatched, timeout_);
    const std::uint32_t syncs[] = {kModuleType, kInUse};
    ASSERT_EQ(net_set_sync_requests(client, syncs, 2), 0);
  }

  std::int32_t Send(const Step& step) {
    return net_send_operation(client, step.node, step.code, "%4", &step.item);
  }

  NetTimeout timeout_ = kShort;  // the client's

  // The peer reads the next request of module `id`: its code, or none once the client closed.
  std::optional<std::uint32_t> NextRequest(std::uint8_t id) {
    const Bytes header = link.Read(12);
    const Bytes length = link.Read(4);
    if (header.size() != 12 || length.size() != 4) return std::nullopt;
    link.Read(static_cast<std::size_t>(length[2] << 8 | length[3]));
    EXPECT_EQ(header[1], id);
    return static_cast<std::uint32_t>(header[8]) << 24 |
           static_cast<std::uint32_t>(header[9]) << 16 |
           static_cast<std::uint32_t>(header[10]) << 8 | header[11];
  }

  // The peer reads the requests of one flight, up to the step's own, and answers them with its
  // fault, `before_answer` called before it writes the step's own. Whether a sync request went
  // ahead; none when the client closed first.
  std::optional<bool> ServeFlight(const Step& step,
                                  const std::function<void()>& before_answer = nullptr) {
    const auto id = static_cast<std::uint8_t>(step.node + 1);
    bool synced = false;
    for (;;) {
      const std::optional<std::uint32_t> code = NextRequest(id);
      if (!code) return std::nullopt;
      if (*code == step.code) break;
      EXPECT_TRUE(*code == kModuleType || *code == kInUse) << std::hex << *code;
      synced = true;
      if (step.fault != Fault::kFlightLost) {
        link.Write(replies.Reply(id, ~*code, Cat({Be32(0), Be32(7)})));
      }
    }
    if (before_answer) before_answer();
    link.Write(Answer(step, id));
    return synced;
  }

  // The same when the flight must come.
  bool Serve(const Step& step) {
    const std::optional<bool> synced = ServeFlight(step);
    if (!synced) ADD_FAILURE() << "no request came";
    return synced.value_or(false);
  }

  // A fenced group of module 1 read to its end: the request and the sync request behind it, both
  // answered.
  void ReadAGroup() {
    bool fenced = false;
    const std::int32_t item = 5;
    ASSERT_EQ(net_send_fenced_operation(client, 0, kFencedGet, &fenced, "%4", &item), 1);
    ASSERT_TRUE(fenced);
    ASSERT_EQ(net_flush(client), 0);
    for (int request = 0; request < 2; ++request) {
      const std::optional<std::uint32_t> code = NextRequest(1);
      ASSERT_TRUE(code.has_value());
      link.Write(replies.Reply(1, ~*code, Cat({Be32(0), Be32(5)})));
    }
    bool closed = false;
    std::int32_t status = -1, value = -1;
    ASSERT_EQ(net_receive_fenced_operation(client, 0, &closed, "%4 %4", &status, &value), 2);
    ASSERT_FALSE(closed);
    EXPECT_EQ(value, 5);
    ASSERT_EQ(net_receive_fenced_operation(client, 0, &closed, "%4 %4", &status, &value), 0);
    ASSERT_TRUE(closed);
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
      case Fault::kCutBelowFlags:
      case Fault::kCutBelowFlagsPayloadLate:
      case Fault::kCutBelowFlagsAlone: {
        Bytes cut = Cat({Be16(Tag(replies.frames())), Be16(1)});
        cut.resize(static_cast<std::size_t>(step.header_bytes));
        const Bytes header = replies.Raw(id, cut);
        if (step.fault == Fault::kCutBelowFlagsAlone) return header;
        const Bytes payload_frame = replies.Raw(id, payload);
        if (step.fault == Fault::kCutBelowFlags) return Cat({header, payload_frame});
        late_ = payload_frame;
        return header;
      }
      case Fault::kShortHeaderAlone:
        return replies.Raw(id, Cat({Be16(Tag(replies.frames())), Be16(1)}));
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
      case Fault::kNobodyAhead: {
        const Bytes stray = replies.Reply(kNobody, ~step.code, payload);
        return Cat({stray, replies.Reply(id, ~step.code, payload)});
      }
      case Fault::kHeaderOfNobody: {
        Bytes reply = replies.Reply(id, ~step.code, payload);
        reply[1] = kNobody;  // the header frame's node id
        return reply;
      }
    }
    return {};
  }

  // The step's receive: its result, checked to be its own value (and node) when it succeeds.
  std::int32_t Receive(const Step& step) {
    std::int32_t node = step.any_node ? -1 : step.node, status = -1, value = -1;
    const std::int32_t result =
        net_receive_operation(client, &node, ~step.code, "%4 %4", &status, &value);
    if (result >= 0) {
      EXPECT_EQ(value, Value(step));
      EXPECT_EQ(node, step.node);
    }
    return result;
  }

  // The peer's frames that Answer held back until the step's receive has returned.
  Bytes late_;
};

class Misframed : public MisframedLink, public testing::WithParamInterface<MisframedCase> {};

TEST_P(Misframed, NoReceiveTakesAnotherRequestsReply) {
  const MisframedCase& c = GetParam();
  if (c.after_group) ReadAGroup();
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
    link.Write(std::exchange(late_, {}));
  }
  EXPECT_EQ(results, c.results);
  EXPECT_EQ(synced, c.synced);
}

constexpr std::int32_t kBad = kNetBadResponse;
constexpr std::int32_t kLostLink = kNetConnectionLost;

INSTANTIATE_TEST_SUITE_P(
    Faults, Misframed,
    testing::Values(
        // Its tag and flags say a payload frame follows: that frame goes with it. The receive gave
        // its reply up: the next request of the code goes after a sync request.
        MisframedCase{"AShortHeaderFrame",
                      Alternating(Fault::kShortHeader),
                      {kBad, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn},
                      ".s........"},
        MisframedCase{"AShortHeaderFrameAndALongerPayloadFrame",
                      Alternating(Fault::kShortHeaderLong),
                      {kBad, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn},
                      ".s........"},
        MisframedCase{"AShortHeaderFrameThenAnotherModule",
                      ThenAnotherModule(Fault::kShortHeader),
                      {kBad, kOwn, kOwn, kOwn, kOwn, kOwn},
                      "....s."},
        // After a group: the refused frame is the module's next, and lets go the possible copies
        // of the group's replies, which would hold a sync request each.
        AfterAGroup({"AShortHeaderFrame",
                     LongRun(Fault::kShortHeader),
                     {kBad, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn,
                      kOwn},
                     ".s............"}),
        // Cut too short to hold its flags, it may have had a payload frame: the module's next
        // frame, there already, goes with it unless it reads as the header frame of a reply the
        // module owes. After a group, the refused frame lets the group's possible copies go.
        CutBelowFlagsCase(0), CutBelowFlagsCase(1), CutBelowFlagsCase(2), CutBelowFlagsCase(3),
        AfterAGroup(CutBelowFlagsCase(2)),
        // Its payload frame comes once the receive has looked for it: the next receive refuses it
        // too. After a group, the first refused frame, the module's next, let the group's possible
        // copies go: else they would hold a sync request each through the second refusal, and the
        // request after it could not be placed (the connection would be given up).
        PayloadLateCase(2), AfterAGroup(PayloadLateCase(2)), AfterAGroup(PayloadLateCase(0)),
        // Its flags announce a payload frame that never came, and the next reply, there already,
        // is of another code the module owes: read as itself, not dropped as the payload frame.
        MisframedCase{"AShortHeaderFrameAloneWithTheNextReplyBehindIt",
                      {Get(0, Fault::kShortHeaderAlone), Other(0), Get(1), Get(0), Get(1)},
                      {kBad, kOwn, kOwn, kOwn, kOwn},
                      ".....",
                      true},
        // Dropped for its node id, it answers no request: the receive gives its reply up. Its
        // payload frame, of the module's id, goes with it and counts as the module's next frame:
        // after a group, it lets the group's possible copies go, so that a sync request is free
        // for the request after it.
        kHeaderFrameOfNobody, AfterAGroup(kHeaderFrameOfNobody),
        // ...to a receive from any node: the dropped payload frame names the module whose reply it
        // gives up, and the next get of its code goes after a sync request.
        MisframedCase{"AHeaderFrameOfNobodyToAReceiveFromAnyNode",
                      LongRun(FromAnyNode(Get(0, Fault::kHeaderOfNobody))),
                      {kNetUndecodable, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn,
                       kOwn, kOwn, kOwn},
                      ".s............"},
        // A whole reply of nobody's node id with the asked code, the real reply after it: the
        // receive fails and gives its reply up, which is dropped when it comes.
        kReplyOfNobodyAhead, AfterAGroup(kReplyOfNobodyAhead),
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
        AfterAGroup({"ACopyByteForByte",
                     LongRun(Fault::kCopy),
                     {kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn,
                      kOwn},
                     ".............."}),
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
    [](const testing::TestParamInfo<MisframedCase>& info) { return info.param.name; });

// A header frame cut below its flags, of a reply that had no payload frame, with nothing after it:
// the look for a payload frame it may have left takes only a frame that has come, and the receive
// fails at once, not after the client's time-out (10 s here: the bound of 2 s is far from both).
// The next get goes after a sync request and takes its own reply.
class CutHeaderAlone : public MisframedLink {
 protected:
  CutHeaderAlone() { timeout_ = {10, 0}; }
};

TEST_F(CutHeaderAlone, FailsItsReceiveAtOnce) {
  const Step cut = CutBelowFlags(2, Fault::kCutBelowFlagsAlone);
  ASSERT_EQ(Send(cut), 1);
  ASSERT_EQ(net_flush(client), 0);
  EXPECT_FALSE(Serve(cut));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Receive(cut), kNetBadResponse);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

  const Step next = Get(1);
  ASSERT_EQ(Send(next), 1);
  ASSERT_EQ(net_flush(client), 0);
  EXPECT_TRUE(Serve(next));
  EXPECT_EQ(Receive(next), kOwn);
}

// Copies of a reply byte for byte, its tag and all, that keep coming: each brings the tag due one
// or two frames on, and 65,536 frames after the reply the tag due is the copy's own again. Long
// before that the stream is taken as out of step and the connection given up, whether the copies
// come to one receive or to several: no receive ever takes a copy for its answer.
struct CopiesCase {
  const char* name;
  int copies;  // copies of the first get's reply, after it
  // The first `slowly` of them come one at a time while the second get waits, until its time-out
  // ends it; the rest in one burst.
  int slowly;
  std::vector<std::int32_t> results;  // as for MisframedCase
};

void PrintTo(const CopiesCase& c, std::ostream* out) { *out << c.name; }

class Copies : public MisframedLink, public testing::WithParamInterface<CopiesCase> {
 protected:
  // Long enough for a receive to read every copy of a burst, on a loaded machine too. The receive
  // the copies come to one at a time waits for a shorter one (kSlowly).
  Copies() { timeout_ = {30, 0}; }
  static constexpr NetTimeout kSlowly{2, 0};

  // The peer writes `count` copies of `reply`, its reply to `step`, each counted as frames sent.
  void WriteCopies(const Bytes& reply, const Step& step, int count) {
    const Bytes payload = Cat({Be32(0), Be32(static_cast<std::uint32_t>(Value(step)))});
    Bytes burst;
    burst.reserve(reply.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      (void)replies.Reply(1, ~step.code, payload);
      burst.insert(burst.end(), reply.begin(), reply.end());
    }
    link.Write(burst);
  }
};

TEST_P(Copies, NeverTakenForAnAnswer) {
  const CopiesCase& c = GetParam();
  const std::vector<Step> steps{Get(0), Get(1), Get(0), Get(1), Get(0),
                                Get(1), Get(0), Get(1), Get(0), Other(0)};
  const std::atomic<pid_t> receiver{testing_support::ThisThreadId()};
  std::promise<void> slow_part_over;
  std::thread peer([&, over = slow_part_over.get_future()] {
    // The first get's reply, as the copies repeat it: the stream sends nothing ahead of it.
    net_test::FrameStream at_reply = replies;
    const Bytes reply =
        at_reply.Reply(1, ~kGet, Cat({Be32(0), Be32(static_cast<std::uint32_t>(Value(steps[0])))}));
    if (!ServeFlight(steps[0])) return;
    if (c.slowly == 0) WriteCopies(reply, steps[0], c.copies);
    const std::function<void()> slowly = [&] {
      int sent = 0;
      while (sent < c.slowly &&
             over.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        if (!testing_support::WaitUntilBlocked(receiver)) continue;
        WriteCopies(reply, steps[0], 1);
        ++sent;
      }
      EXPECT_EQ(over.wait_for(std::chrono::seconds(60)), std::future_status::ready);
      WriteCopies(reply, steps[0], c.copies - sent);
    };
    for (std::size_t i = 1; i < steps.size(); ++i) {
      if (!ServeFlight(steps[i], i == 1 && c.slowly > 0 ? slowly : nullptr)) return;
    }
  });
  std::vector<std::int32_t> results;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const bool slow_part = i == 1 && c.slowly > 0;
    if (slow_part) {
      EXPECT_EQ(net_set_timeout(client, &kSlowly), 0);
    }
    std::int32_t sent = Send(steps[i]);
    if (sent >= 0) sent = net_flush(client);
    results.push_back(sent < 0 ? sent : Receive(steps[i]));
    if (slow_part) {
      EXPECT_EQ(net_set_timeout(client, &timeout_), 0);
    }
    if (i == 1) slow_part_over.set_value();
  }
  peer.join();
  EXPECT_EQ(results, c.results);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Copies,
    testing::Values(CopiesCase{"ABurstOf999",
                               999,
                               0,
                               {kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn}},
                    // The reply sent 32,769 times in all: the copies reach the bound before the tag
                    // comes round.
                    CopiesCase{"ABurstThatWouldBringTheTagRound",
                               32768,
                               0,
                               {kOwn, kBad, kLostLink, kLostLink, kLostLink, kLostLink, kLostLink,
                                kLostLink, kLostLink, kLostLink}},
                    // ...the first 8,000 of them while the second get waits, which ends by its
                    // time-out: the bound counts the copies across receives.
                    CopiesCase{"CopiesOverTwoReceives",
                               32768,
                               8000,
                               {kOwn, kNetTimeout, kBad, kLostLink, kLostLink, kLostLink, kLostLink,
                                kLostLink, kLostLink, kLostLink}}),
    [](const testing::TestParamInfo<CopiesCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace misframed_test
