// Request rows against a scripted instrument: what the requests put on the wire, and what each
// kind of reply gives the caller.
#include "libzelk/net/request.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>

#include "tests/net/link_fixture.h"

namespace {

using net_test::Be32;
using net_test::Be64;
using net_test::Bytes;
using net_test::Cat;
using net_test::Text;

// A query with a number and a text in its reply, a command with arguments of every kind, and an
// item property.
constexpr net::Request<net::In<>, net::Out<std::int32_t, std::string>> kQuery{0x00020002, "query",
                                                                              "", "%4 %4 %a1"};
constexpr net::Request<net::In<std::int32_t, std::string, bool, double>, net::Out<>> kCommand{
    0x00030100, "command", "%4 %a1 %1 %8", "%4"};
constexpr net::Property<double, std::string> kPeriod{0x0003000E, 0x0003000F, "Period", "%8"};

constexpr std::int32_t kPreset = 77;
constexpr std::int32_t kRefused = static_cast<std::int32_t>(0x80028006);
constexpr std::int32_t kWarning = 0x3FFF0001;

class Request : public net_test::LinkTest {
 protected:
  void SetUp() override { Open({3}); }
  net::Link Link() const { return {client, 0}; }
};

struct ReplyCase {
  const char* what;
  std::optional<Bytes> payload;  // nullopt: a reply without payload
  std::int32_t result;
  std::int32_t number;              // kPreset when the reply does not reach it
  std::optional<std::string> text;  // nullopt when the reply does not reach it
};

// The transport counts every field of the format, reached or not, so a reply that stops early is
// not told apart by its count; the fields it held are. A payload that stops before a value the
// caller asks for is no answer, whatever its fields left in the outputs; a reply without payload
// writes nothing and keeps what the caller put there.
TEST_F(Request, EachKindOfReplyGivesItsResultAndWritesOnlyWhatItCarries) {
  const Bytes abc = Cat({Be32(4), Text("abc"), {0}});
  const ReplyCase cases[] = {
      {"complete", Cat({Be32(0), Be32(5), abc}), 0, 5, "abc"},
      {"a warning", Cat({Be32(kWarning), Be32(5), abc}), kWarning, 5, "abc"},
      {"negative status", Cat({Be32(kRefused), Be32(5), abc}), kRefused, 5, "abc"},
      {"no payload", std::nullopt, 0, kPreset, std::nullopt},
      {"an empty payload", Bytes{}, kErrUnexpectedResponse, kPreset, std::nullopt},
      {"status only", Be32(0), kErrUnexpectedResponse, kPreset, std::nullopt},
      {"a warning only", Be32(kWarning), kErrUnexpectedResponse, kPreset, std::nullopt},
      {"negative status only", Be32(kRefused), kRefused, kPreset, std::nullopt},
      {"one field short", Cat({Be32(0), Be32(5)}), kErrUnexpectedResponse, 5, std::nullopt},
      {"one field too many", Cat({Be32(0), Be32(5), abc, Be32(9)}), 0, 5, "abc"},
      {"array count beyond the payload", Cat({Be32(0), Be32(7), Be32(9), Text("ok")}),
       kNetUndecodable, 7, std::nullopt},
      {"text without terminator", Cat({Be32(0), Be32(6), Be32(2), Text("ok")}), 0, 6, "ok"},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.what);
    link.Write(c.payload ? replies.Reply(3, ~kQuery.code, *c.payload)
                         : replies.Reply(3, ~kQuery.code));
    std::int32_t number = kPreset;
    std::optional<std::string> text;
    EXPECT_EQ(net::Ask(Link(), kQuery, &number, &text), c.result);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(text, c.text);
    ExpectRequest(3, kQuery.code);
  }
}

// A value the caller does not use takes a null output: it is read when it comes, and may be
// missing; a value before it that the caller asks for may not.
TEST_F(Request, AValueTheCallerDoesNotUseMayBeMissing) {
  const Bytes abc = Cat({Be32(4), Text("abc"), {0}});
  struct Case {
    const char* what;
    Bytes payload;
    std::int32_t result;
    std::int32_t number;
  };
  const Case cases[] = {
      {"complete", Cat({Be32(0), Be32(5), abc}), 0, 5},
      {"without the text", Cat({Be32(0), Be32(5)}), 0, 5},
      {"status only", Be32(0), kErrUnexpectedResponse, kPreset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    link.Write(replies.Reply(3, ~kQuery.code, c.payload));
    std::int32_t number = kPreset;
    EXPECT_EQ(net::Ask(Link(), kQuery, &number, nullptr), c.result);
    EXPECT_EQ(number, c.number);
    ExpectRequest(3, kQuery.code);
  }
  // Asking for neither value leaves the status word to judge, which a payload must hold.
  for (const auto& [what, payload, result] :
       {std::tuple{"status only", Be32(0), 0},
        {"an empty payload", Bytes{}, kErrUnexpectedResponse}}) {
    SCOPED_TRACE(what);
    link.Write(replies.Reply(3, ~kQuery.code, payload));
    EXPECT_EQ(net::Ask(Link(), kQuery, static_cast<std::int32_t*>(nullptr), nullptr), result);
    ExpectRequest(3, kQuery.code);
  }
}

// A request whose reply is its status word alone: a payload frame that came holds that word, or
// it is no answer (a refusal cut off would read as success), and the cut is noted; a reply without
// payload frame is status 0.
TEST_F(Request, AStatusOnlyReplyWithoutItsStatusWordIsNoAnswer) {
  const struct {
    const char* what;
    std::optional<Bytes> payload;  // nullopt: a reply without payload frame
    std::int32_t result;
  } cases[] = {
      {"the status word", Be32(0), 0},
      {"a warning", Be32(kWarning), kWarning},
      {"a refusal", Be32(kRefused), kRefused},
      {"no payload frame", std::nullopt, 0},
      {"a payload of no bytes", Bytes{}, kErrUnexpectedResponse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const net::CutWatch cuts;
    link.Write(c.payload ? replies.Reply(3, ~kPeriod.put.code, *c.payload)
                         : replies.Reply(3, ~kPeriod.put.code));
    EXPECT_EQ(net::Put(Link(), kPeriod, "ALARM0", 0.5), c.result);
    ExpectRequest(3, kPeriod.put.code,
                  Cat({Be32(7), Text("ALARM0"), {0}, Be64(0x3FE0000000000000)}));
    EXPECT_EQ(cuts.Last().has_value(), c.result == kErrUnexpectedResponse);
  }
}

// A receive that a cut reply fails notes the request, the node it came from (that of any node:
// the one that answered), how many fields its payload held and its status word in every watch of
// its thread; a whole reply notes nothing.
TEST_F(Request, ACutReplyIsNotedInTheWatchesOfItsThread) {
  const net::CutWatch outer;
  std::int32_t number = kPreset;
  link.Write(replies.Reply(3, ~kQuery.code, Cat({Be32(0), Be32(5)})));
  EXPECT_EQ(net::Ask(Link(), kQuery, &number, nullptr), 0);
  ExpectRequest(3, kQuery.code);
  EXPECT_FALSE(outer.Last());
  {
    const net::CutWatch inner;
    link.Write(replies.Reply(3, ~kQuery.code, Be32(3)));  // a warning, and no value
    ASSERT_EQ(net::Send(Link(), kQuery), 0);
    EXPECT_EQ(net::Receive({client, -1}, kQuery, &number, nullptr), kErrUnexpectedResponse);
    ExpectRequest(3, kQuery.code);
    for (const net::CutWatch* watch : {&inner, &outer}) {
      ASSERT_TRUE(watch->Last());
      EXPECT_STREQ(watch->Last()->request, "query");
      EXPECT_EQ(watch->Last()->node, 0);
      EXPECT_EQ(watch->Last()->reached, 1);
      EXPECT_EQ(watch->Last()->status, 3);
    }
  }
}

TEST_F(Request, ArgumentsArePackedInTheRowsFormat) {
  link.Write(replies.Reply(3, ~kCommand.code, Be32(0)));
  EXPECT_EQ(net::Ask(Link(), kCommand, -2, std::string("LAN0"), true, 0.5), 0);
  ExpectRequest(
      3, kCommand.code,
      Cat({Be32(0xFFFFFFFE), Be32(5), Text("LAN0"), {0}, {0xFF}, Be64(0x3FE0000000000000)}));
}

TEST_F(Request, PropertyRowsPutTheKeyBeforeTheValue) {
  link.Write(replies.Reply(3, ~kPeriod.put.code, Be32(0)));
  EXPECT_EQ(net::Put(Link(), kPeriod, "ALARM0", 0.5), 0);
  ExpectRequest(3, kPeriod.put.code, Cat({Be32(7), Text("ALARM0"), {0}, Be64(0x3FE0000000000000)}));

  link.Write(replies.Reply(3, ~kPeriod.get.code, Cat({Be32(kRefused), Be64(0x4000000000000000)})));
  double period = 1.5;
  EXPECT_EQ(net::Get(Link(), kPeriod, "ALARM1", &period), kRefused);
  EXPECT_EQ(period, 2.0);
  ExpectRequest(3, kPeriod.get.code, Cat({Be32(7), Text("ALARM1"), {0}}));
}

// A text that no longer fits one frame is refused before a byte of its request is written: a
// property read or write then waits for no reply (which could only end in the time-out) and
// gives the refusal at once. The connection stays in step.
TEST_F(Request, ARequestTooLargeForAFrameWaitsForNoReply) {
  const std::string huge(kNetMaxPayload, 'x');
  double period = 1.5;
  EXPECT_EQ(net::Put(Link(), kPeriod, huge, 0.5), kNetSizeNotSupported);
  EXPECT_EQ(net::Get(Link(), kPeriod, huge, &period), kNetSizeNotSupported);
  EXPECT_EQ(net::SendThenReceive(Link(), kCommand, 1, huge, true, 0.5), kNetSizeNotSupported);
  EXPECT_EQ(period, 1.5);
  EXPECT_EQ(net_get_sent_count(client, 0), 0);

  link.Write(replies.Reply(3, ~kPeriod.get.code, Cat({Be32(0), Be64(0x4000000000000000)})));
  EXPECT_EQ(net::Get(Link(), kPeriod, "ALARM0", &period), 0);
  EXPECT_EQ(period, 2.0);
  ExpectRequest(3, kPeriod.get.code, Cat({Be32(7), Text("ALARM0"), {0}}));
}

TEST_F(Request, ADisabledClientExchangesNothingAndKeepsThePresetValues) {
  ASSERT_EQ(net_set_flags(client, kNetDisabled), 0);
  std::int32_t number = kPreset;
  std::optional<std::string> text;
  EXPECT_EQ(net::Ask(Link(), kQuery, &number, &text), 0);
  double period = 1.5;
  EXPECT_EQ(net::Get(Link(), kPeriod, "ALARM0", &period), 0);
  EXPECT_EQ(number, kPreset);
  EXPECT_EQ(text, std::nullopt);
  EXPECT_EQ(period, 1.5);
  EXPECT_EQ(net_get_sent_count(client, 0), 0);
}

// A row whose formats disagree with the transport's count of its fields is refused at run time;
// the compiler already refuses one whose formats disagree with its types.
TEST(RequestResult, ACountOtherThanTheFormatsOwnIsAMismatch) {
  EXPECT_EQ(net::SendResult(2, 1), kNetArgumentMismatch);
  EXPECT_EQ(net::ReceiveResult(2, 3, 0, 2, 3), kNetArgumentMismatch);
  EXPECT_EQ(net::ReceiveResult(kNetTimeout, 3, 0, 0, 3), kNetTimeout);
  EXPECT_EQ(net::ReceiveResult(0, 3, 0, 0, 3), 0);
  EXPECT_EQ(net::ReceiveResult(3, 3, kRefused, 1, 3), kRefused);
  EXPECT_EQ(net::ReceiveResult(3, 3, 0, 1, 3), kErrUnexpectedResponse);
}

TEST_F(Request, ABufferReplyFillsTheCallersBufferOrCountsNoBytes) {
  constexpr net::Request<net::In<>, net::Out<net::Bytes>> kRead{7, "read", "", "%4 %a1"};
  char buffer[4] = {};
  // Without a buffer nothing is kept, and nothing the transport allocated is left behind.
  for (const auto& [text, data, result, count] : {std::tuple{"abcd", buffer, 0, 4},
                                                  {"abcde", buffer, kNetArrayTooLong, 0},
                                                  {"abcd", nullptr, 0, 0}}) {
    SCOPED_TRACE(text);
    const std::string bytes = text;
    link.Write(
        replies.Reply(3, ~kRead.code,
                      Cat({Be32(0), Be32(static_cast<std::uint32_t>(bytes.size())), Text(bytes)})));
    net::Bytes into{data, sizeof buffer};
    EXPECT_EQ(net::Ask(Link(), kRead, &into), result);
    EXPECT_EQ(into.count, count);
    ExpectRequest(3, kRead.code);
  }
}

}  // namespace
