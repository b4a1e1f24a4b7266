// Replies: unpacking, refused replies, skipping, time-outs, late replies and lost peers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "tests/net/link_fixture.h"
#include "tests/support/thread_wait.h"

namespace {

using net_test::Be16;
using net_test::Be32;
using net_test::Be64;
using net_test::Bytes;
using net_test::Cat;
using net_test::Frame;
using net_test::kModuleType;
using net_test::kModuleTypeReply;
using net_test::Tag;
using net_test::Text;

class Receive : public net_test::LinkTest {
 protected:
  // Queues a module-type request to node index `index` and has the peer answer with `payload`.
  void Answer(std::int32_t index, std::uint8_t id, const Bytes& payload) {
    ASSERT_EQ(net_send_operation(client, index, kModuleType, ""), 0);
    link.Write(replies.Reply(id, kModuleTypeReply, payload));
  }

  // A full module-type exchange that must succeed: the connection is still in step.
  void ExpectInStep(std::int32_t index, std::uint8_t id, std::int32_t type) {
    Answer(index, id, Cat({Be32(0), Be32(static_cast<std::uint32_t>(type))}));
    std::int32_t node = index, status = -1, got = -1;
    EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %4", &status, &got), 2);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(got, type);
  }
};

TEST_F(Receive, ScalarsAreUnpackedFromBigEndian) {
  Open({3});
  Answer(0, 3, Cat({Be32(0xBAADF00D), {0xFF}, Be16(0xFFFE), Be64(0xC000000000000000),
                    Be32(0x01020304), Be32(0x05060708)}));
  std::int32_t node = 0, status = 0;
  std::uint8_t flag = 0;
  std::int16_t small = 0;
  double real = 0;
  std::uint32_t words[2] = {};
  EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %1 %2 %8 %84", &status,
                                  &flag, &small, &real, &words),
            5);
  EXPECT_EQ(status, kNetOperationNotSupported);
  EXPECT_EQ(flag, 0xFF);
  EXPECT_EQ(small, -2);
  EXPECT_EQ(real, -2.0);
  EXPECT_EQ(words[0], 0x01020304u);
  EXPECT_EQ(words[1], 0x05060708u);
  EXPECT_EQ(node, 0);
  EXPECT_EQ(net_get_received_count(client, 0), 1);
  ExpectRequest(3, kModuleType);
}

TEST_F(Receive, ArraysGoIntoAllocatedOrCallerBuffers) {
  Open({3});
  Answer(0, 3, Cat({Be32(0), Be32(4), Text("abc"), {0}, Be32(2), Be32(7), Be32(0xFFFFFFFF),
                    Be32(0)}));
  std::int32_t node = 0, status = -1, text_count = 0, word_count = 3, empty_count = 5;
  char* text = nullptr;
  std::int32_t caller_words[3] = {};
  std::int32_t* words = caller_words;
  char* empty = nullptr;
  EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %a1 %a4 %a1", &status,
                                  &text_count, &text, &word_count, &words, &empty_count, &empty),
            7);
  NetBuffer<char> owned(text);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text_count, 4);
  EXPECT_EQ(net_received_text(text, text_count), "abc");
  EXPECT_EQ(word_count, 2);
  EXPECT_EQ(words, caller_words);
  EXPECT_EQ(caller_words[0], 7);
  EXPECT_EQ(caller_words[1], -1);
  // A received count of 0 allocates nothing.
  EXPECT_EQ(empty_count, 0);
  EXPECT_EQ(empty, nullptr);
}

TEST_F(Receive, AllocatedTextsAreTerminatedEvenWhenTheInstrumentDidNot) {
  Open({3});
  Answer(0, 3, Cat({Be32(0), Be32(3), Text("xyz")}));
  std::int32_t node = 0, status = -1, count = 0;
  char* text = nullptr;
  EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %a1", &status, &count,
                                  &text),
            3);
  NetBuffer<char> owned(text);
  EXPECT_EQ(count, 3);
  EXPECT_STREQ(text, "xyz");
}

// Scalars the payload does not reach keep their values; an array it does not reach reads as
// empty, since its count doubles as the caller's capacity.
TEST_F(Receive, APayloadShorterThanItsFormatLeavesScalarsAndReadsArraysAsEmpty) {
  Open({3});
  Answer(0, 3, Be32(0xFFFFFFFB));
  std::int32_t node = 0, status = 0, type = 77, count = 5;
  char* text = nullptr;
  EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %4 %a1", &status, &type,
                                  &count, &text),
            4);
  EXPECT_EQ(status, -5);
  EXPECT_EQ(type, 77);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(text, nullptr);
  ExpectInStep(0, 3, 1);
}

TEST_F(Receive, APayloadLongerThanItsFormatHasTheSurplusDropped) {
  Open({3});
  Answer(0, 3, Cat({Be32(0), Be32(1), Be32(2), Text("surplus")}));
  std::int32_t node = 0, status = -1;
  EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4", &status), 1);
  EXPECT_EQ(status, 0);
  ExpectInStep(0, 3, 2);
}

TEST_F(Receive, AReplyWithoutPayloadReturnsZeroAndLeavesTheFields) {
  Open({3});
  ASSERT_EQ(net_send_operation(client, 0, kModuleType, ""), 0);
  link.Write(replies.Reply(3, kModuleTypeReply));
  std::int32_t node = 0, status = 12;
  EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4", &status), 0);
  EXPECT_EQ(status, 12);
  ExpectInStep(0, 3, 1);
}

struct BadPayload {
  const char* name;
  Bytes payload;
  std::int32_t status;
};

// Every count and length from the wire is checked against the frame before anything is allocated
// or written; afterwards the rest of the payload is dropped and the next reply reads normally.
TEST_F(Receive, PayloadsThatDoNotFitTheirFormatAreRefusedAndDropped) {
  Open({3});
  const std::vector<BadPayload> cases = {
      {"ends inside the status", Be16(0), kNetUndecodable},
      {"ends inside an array count", Cat({Be32(0), Be16(0)}), kNetUndecodable},
      {"negative array count", Cat({Be32(0), Be32(0xFFFFFFFF), Text("abcd")}), kNetUndecodable},
      {"count beyond the frame", Cat({Be32(0), Be32(1000), Text("abc")}), kNetUndecodable},
      {"huge count", Cat({Be32(0), Be32(0x7FFFFFFF), Text("abc")}), kNetUndecodable},
  };
  for (const BadPayload& c : cases) {
    SCOPED_TRACE(c.name);
    Answer(0, 3, c.payload);
    std::int32_t node = 0, status = 0, count = 0;
    char* data = nullptr;
    EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %a1", &status, &count,
                                    &data),
              c.status);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(count, 0);
    ExpectInStep(0, 3, 4);
  }
}

TEST_F(Receive, AnArrayLongerThanTheCallerAllowsIsRefused) {
  Open({3});
  Bytes twelve = Cat({Be32(0), Be32(12)});
  for (std::uint32_t i = 0; i < 12; ++i) twelve = Cat({twelve, Be32(i)});

  // A count of 10 limits the array, allocated or not; the count then tells what came.
  Answer(0, 3, twelve);
  std::int32_t node = 0, status = 0, count = 10;
  std::int32_t* words = nullptr;
  EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %a4", &status, &count,
                                    &words),
            kNetArrayTooLong);
  EXPECT_EQ(count, 12);
  EXPECT_EQ(words, nullptr);
  ExpectInStep(0, 3, 1);

  // A buffer of the caller's own with no count given holds nothing.
  Answer(0, 3, twelve);
  std::int32_t room[1] = {-1};
  words = room;
  count = 0;
  EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %a4", &status, &count,
                                    &words),
            kNetArrayTooLong);
  EXPECT_EQ(room[0], -1);
  ExpectInStep(0, 3, 2);
}

TEST_F(Receive, LargePayloadsAreReadInPieces) {
  Open({3});
  Bytes text(20000);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>('a' + i % 26);
  std::vector<std::int32_t> words(2000);
  Bytes packed_words;
  for (std::size_t i = 0; i < words.size(); ++i) {
    packed_words = Cat({packed_words, Be32(static_cast<std::uint32_t>(i * 3))});
  }
  Answer(0, 3, Cat({Be32(0), Be32(20000), text, Be32(2000), packed_words}));
  std::int32_t node = 0, status = -1, text_count = 0, word_count = 0;
  std::uint8_t* got_text = nullptr;
  std::int32_t* got_words = nullptr;
  EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %a1 %a4", &status,
                                  &text_count, &got_text, &word_count, &got_words),
            5);
  NetBuffer<std::uint8_t> owned_text(got_text);
  NetBuffer<std::int32_t> owned_words(got_words);
  ASSERT_EQ(text_count, 20000);
  EXPECT_EQ(Bytes(got_text, got_text + text_count), text);
  ASSERT_EQ(word_count, 2000);
  EXPECT_EQ(got_words[1999], 1999 * 3);
  ExpectInStep(0, 3, 9);
}

struct RejectCase {
  const char* name;
  std::uint32_t flags;
  // The peer's bytes for the reply to a module-type request to node 3.
  std::function<Bytes(net_test::FrameStream&)> reply;
  std::int32_t status;
  std::int32_t node_after;  // the node argument after the receive
};

class Rejection : public net_test::LinkTest, public testing::WithParamInterface<RejectCase> {};

void PrintTo(const RejectCase& c, std::ostream* out) { *out << c.name; }

TEST_P(Rejection, RepliesThatBreakTheRulesAreRefusedWithTheirCode) {
  const RejectCase& c = GetParam();
  Open({3, 4}, c.flags);
  ASSERT_EQ(net_send_operation(client, 0, kModuleType, ""), 0);
  link.Write(c.reply(replies));
  std::int32_t node = 0, status = -1, type = -1;
  EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %4", &status, &type),
            c.status);
  EXPECT_EQ(node, c.node_after);
  if (c.status >= 0) {
    EXPECT_EQ(status, 0);
    EXPECT_EQ(type, 1);
  }
}

const Bytes kTypeOne = Cat({Be32(0), Be32(1)});

INSTANTIATE_TEST_SUITE_P(
    Replies, Rejection,
    testing::Values(
        RejectCase{"the expected reply", 0,
                   [](auto& s) { return s.Reply(3, kModuleTypeReply, kTypeOne); }, 2, 0},
        RejectCase{"wrong tag", 0,
                   [](auto& s) {
                     s.Raw(0, {});  // the tag of a frame that never came
                     return s.Reply(3, kModuleTypeReply, kTypeOne);
                   },
                   kNetBadResponse, 0},
        RejectCase{"wrong magic", 0,
                   [](auto&) {
                     Bytes b = Frame(3, Cat({Be16(Tag(0)), Be16(1), Be32(kModuleTypeReply)}));
                     b[0] = 0xB7;
                     return b;
                   },
                   kNetUndecodable, 0},
        RejectCase{"length bit 15", 0,
                   [](auto&) {
                     Bytes b = Frame(3, Cat({Be16(Tag(0)), Be16(1), Be32(kModuleTypeReply)}));
                     b[2] |= 0x80;
                     return b;
                   },
                   kNetUndecodable, 0},
        RejectCase{"header frame of 7 bytes", 0,
                   [](auto& s) { return s.Raw(3, Cat({Be16(Tag(0)), Be16(1), Be16(0x8000), {0xFF}})); },
                   kNetBadResponse, 0},
        RejectCase{"header frame of 9 bytes", 0,
                   [](auto& s) { return s.Raw(3, Cat({Be16(Tag(0)), Be16(1), Be32(kModuleTypeReply), {0}})); },
                   kNetBadResponse, 0},
        RejectCase{"unregistered node id", kNetSkipUnmatched,
                   [](auto& s) { return s.Reply(9, kModuleTypeReply, kTypeOne); },
                   kNetUndecodable, 0},
        RejectCase{"payload frame from another node", 0,
                   [](auto& s) {
                     Bytes header = s.Header(3, 1, kModuleTypeReply);
                     return Cat({header, s.Raw(4, kTypeOne)});
                   },
                   kNetUndecodable, 0},
        RejectCase{"another code", 0,
                   [](auto& s) { return s.Reply(3, ~0x7FFF0001u, kTypeOne); },
                   kNetUnexpectedResponse, 0},
        RejectCase{"another node", 0,
                   [](auto& s) { return s.Reply(4, kModuleTypeReply, kTypeOne); },
                   kNetUnexpectedResponse, 1},
        RejectCase{"another code, skipped", kNetSkipUnmatched,
                   [](auto& s) {
                     Bytes other = s.Reply(3, ~0x7FFF0001u, Cat({Be32(0), Be32(66)}));
                     return Cat({other, s.Reply(3, kModuleTypeReply, kTypeOne)});
                   },
                   2, 0},
        RejectCase{"another node, skipped", kNetSkipUnmatched,
                   [](auto& s) {
                     Bytes other = s.Reply(4, kModuleTypeReply);
                     return Cat({other, s.Reply(3, kModuleTypeReply, kTypeOne)});
                   },
                   2, 0}),
    [](const testing::TestParamInfo<RejectCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// A refusal alone (a reply refused for its tag, a frame dropped for its length) leaves the
// connection in step: the reply after it is read as itself. A stray frame counted ahead of a reply
// puts every later tag one frame off: the reply it shifts is refused too, and that second refusal
// in a row, of a reply its node owes, gives the connection up. Nothing more is sent on it. A short
// header frame is refused twice as well (its payload frame is read as a header), but the second
// is no reply of an owed code: the session goes on.
TEST_F(Receive, TwoRefusalsInARowGiveTheConnectionUp) {
  const auto wrong_tag = [](Bytes reply) {
    reply[5] ^= 0x01;  // the low byte of the header frame's tag
    return reply;
  };
  const struct {
    const char* name;
    std::function<Bytes(net_test::FrameStream&)> script;  // answers one module-type request
    int refusals;
    bool given_up;
  } cases[] = {
      {"a stray frame ahead of the reply",
       [](auto& s) {
         return Cat({Frame(3, Be32(0xDEADBEEF)), s.Reply(3, kModuleTypeReply, kTypeOne)});
       },
       2, true},
      {"one wrong tag", [&](auto& s) { return wrong_tag(s.Reply(3, kModuleTypeReply, kTypeOne)); },
       1, false},
      {"a short header frame",
       [](auto& s) {
         return Cat({s.Raw(3, Cat({Be16(Tag(0)), Be16(1)})), s.Raw(3, kTypeOne)});
       },
       2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sent = {};
    replies = {};
    Open({3});
    ASSERT_EQ(net_send_operation(client, 0, kModuleType, ""), 0);
    link.Write(c.script(replies));
    for (int i = 0; i < c.refusals; ++i) {
      std::int32_t node = 0, status = -1, type = -1;
      EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %4", &status, &type),
                kNetBadResponse);
    }
    if (c.given_up) {
      EXPECT_EQ(net_send_operation(client, 0, kModuleType, ""), kNetConnectionLost);
      bool closed = false;
      EXPECT_EQ(link.ReadToEnd(&closed), sent.Request(3, kModuleType));  // the first request only
      EXPECT_TRUE(closed);
    } else {
      ExpectInStep(0, 3, 9);
    }
  }
}

TEST_F(Receive, AnyNodeTakesTheNextReplyAndNamesItsNode) {
  Open({1, 2}, kNetSkipUnmatched);
  ASSERT_EQ(net_send_operation(client, 0, kModuleType, ""), 0);
  ASSERT_EQ(net_send_operation(client, 1, kModuleType, ""), 0);
  link.Write(Cat({replies.Reply(2, kModuleTypeReply, Cat({Be32(0), Be32(22)})),
                  replies.Reply(1, kModuleTypeReply, Cat({Be32(0), Be32(11)}))}));
  std::int32_t node = -1, status = -1, type = 0;
  EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %4", &status, &type), 2);
  EXPECT_EQ(node, 1);
  EXPECT_EQ(type, 22);
  node = -1;
  EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %4", &status, &type), 2);
  EXPECT_EQ(node, 0);
  EXPECT_EQ(type, 11);
}

TEST_F(Receive, ReceiveArgumentsAreChecked) {
  Open({1});
  std::int32_t node = 0, status = 0;
  EXPECT_EQ(net_receive_operation(nullptr, &node, 1, ""), kNetInvalidClient);
  EXPECT_EQ(net_receive_operation(client, nullptr, 1, ""), kNetInvalidIndex);
  node = 1;
  EXPECT_EQ(net_receive_operation(client, &node, 1, ""), kNetInvalidIndex);
  node = -2;
  EXPECT_EQ(net_receive_operation(client, &node, 1, ""), kNetInvalidIndex);

  // A disabled client answers at once and touches nothing.
  ASSERT_EQ(net_set_flags(client, kNetDisabled), 0);
  node = 0;
  status = 42;
  EXPECT_EQ(net_receive_operation(client, &node, 1, "%4", &status), 0);
  EXPECT_EQ(status, 42);
  EXPECT_EQ(net_get_received_count(client, 0), -1);
}

TEST_F(Receive, ASilentPeerEndsTheWaitWithATimeOut) {
  Open({3}, 0, NetTimeout{0, 500000000});
  ASSERT_EQ(net_send_operation(client, 0, kModuleType, ""), 0);
  std::int32_t node = 0, status = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4", &status), kNetTimeout);
  // Two idle slices of 250 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
  ExpectRequest(3, kModuleType);

  node = -1;
  EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4", &status), kNetTimeout);
}

// The reply to a request whose receive timed out must never be taken as the answer to the next
// request with the same code: it is dropped when it finally comes, wherever the time-out cut it
// (inside its header frame, between its two frames, inside the payload frame's header or payload).
TEST_F(Receive, ALateReplyIsNotTakenForTheNextRequest) {
  Open({3, 4}, 0, NetTimeout{0, 500000000});
  for (const std::size_t cut : {6, 12, 14, 18}) {
    SCOPED_TRACE(testing::Message() << "first " << cut << " bytes on time");
    ASSERT_EQ(net_send_operation(client, 0, kModuleType, ""), 0);
    const Bytes late = replies.Reply(3, kModuleTypeReply, Cat({Be32(0), Be32(111)}));
    link.Write(Bytes(late.begin(), late.begin() + static_cast<std::ptrdiff_t>(cut)));
    std::int32_t node = 0, status = -1, type = 0;
    EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %4", &status, &type),
              kNetTimeout);

    // Another node on the connection is not concerned.
    ASSERT_EQ(net_send_operation(client, 1, kModuleType, ""), 0);
    ASSERT_EQ(net_send_operation(client, 0, kModuleType, ""), 0);
    link.Write(Cat({Bytes(late.begin() + static_cast<std::ptrdiff_t>(cut), late.end()),
                    replies.Reply(4, kModuleTypeReply, Cat({Be32(0), Be32(44)})),
                    replies.Reply(3, kModuleTypeReply, Cat({Be32(0), Be32(222)}))}));
    node = 1;
    EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %4", &status, &type), 2);
    EXPECT_EQ(type, 44);
    node = 0;
    EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %4", &status, &type), 2);
    EXPECT_EQ(type, 222);
  }
  ExpectInStep(0, 3, 1);
}

// A long array is read past the receive buffer once that is empty. A time-out that cuts it
// anywhere, inside an element too, leaves the rest to be dropped when it comes: the words that
// arrived are the caller's, and the next exchange is in step.
TEST_F(Receive, ALongArrayCutByATimeOutLeavesTheConnectionInStep) {
  Open({3}, 0, NetTimeout{0, 250000000});
  // One and a half receive buffers of words, read at most a buffer's worth at a time.
  constexpr std::uint32_t kWords = 3 * kNetReceiveBufferSize / 8;
  constexpr std::size_t kBuffer = kNetReceiveBufferSize;
  Bytes packed;
  packed.reserve(4 * kWords);
  for (std::uint32_t i = 0; i < kWords; ++i) {
    const Bytes word = Be32(i * 7);
    packed.insert(packed.end(), word.begin(), word.end());
  }
  // The words start after two frame headers, the operation header, the status and the count.
  constexpr std::size_t kStart = 4 + 8 + 4 + 4 + 4;
  for (const std::size_t cut :
       {kStart + kBuffer + 2, kStart + kBuffer + kBuffer / 4, kStart + 4 * kWords - 1}) {
    SCOPED_TRACE(testing::Message() << "first " << cut << " bytes on time");
    const Bytes reply = replies.Reply(3, kModuleTypeReply, Cat({Be32(0), Be32(kWords), packed}));
    ASSERT_EQ(net_send_operation(client, 0, kModuleType, ""), 0);
    link.Write(Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(cut)));
    std::int32_t node = 0, status = -1, count = 0;
    std::int32_t* words = nullptr;
    EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %a4", &status, &count,
                                    &words),
              kNetTimeout);
    NetBuffer<std::int32_t> owned(words);
    ASSERT_NE(words, nullptr);
    const std::size_t whole = (cut - kStart) / 4;
    for (std::size_t i = 0; i < whole; ++i) ASSERT_EQ(words[i], static_cast<std::int32_t>(i * 7));
    link.Write(Bytes(reply.begin() + static_cast<std::ptrdiff_t>(cut), reply.end()));
    ExpectInStep(0, 3, 5);
  }
}

// Replies that are skipped keep the wait busy, so a peer that keeps answering something else must
// not hold a receive for ever: it gives up once its time-out has passed. So does a peer that keeps
// repeating its last reply byte for byte (with sync requests set, such a copy is dropped while the
// receive reads on).
TEST_F(Receive, APeerThatKeepsSendingOtherRepliesEndsTheWaitWithATimeOut) {
  for (const bool copies : {false, true}) {
    SCOPED_TRACE(copies ? "copies of the last reply" : "replies of another code");
    sent = {};
    replies = {};
    // Copies come one a wait, some 40,000 a second here: the time-out ends the wait long before
    // they reach the bound on copies of one reply (Copies in net_misframed_test.cpp).
    Open({3}, kNetSkipUnmatched, NetTimeout{0, copies ? 200000000 : 500000000});
    Bytes last;
    if (copies) {
      const std::uint32_t syncs[] = {0x7FFF0007};
      ASSERT_EQ(net_set_sync_requests(client, syncs, 1), 0);
      ASSERT_EQ(net_send_operation(client, 0, kModuleType, ""), 0);
      last = replies.Reply(3, kModuleTypeReply, Cat({Be32(0), Be32(1)}));
      link.Write(last);
      std::int32_t node = 0, status = -1, type = -1;
      ASSERT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %4", &status, &type), 2);
    }
    ASSERT_EQ(net_send_operation(client, 0, kModuleType, ""), 0);
    std::atomic<bool> given_up{false};
    const std::atomic<pid_t> receiver{testing_support::ThisThreadId()};
    std::thread chatter([&] {
      // Another reply each time the receive waits again, long past the time-out: without a bound
      // the receive would take the reply at the end. A copy is the last reply's bytes, its frames
      // counted by the peer.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!given_up && std::chrono::steady_clock::now() < until) {
        if (!testing_support::WaitUntilBlocked(receiver)) continue;
        if (copies) {
          (void)replies.Reply(3, kModuleTypeReply, Cat({Be32(0), Be32(1)}));
          link.Write(last);
        } else {
          link.Write(replies.Reply(3, ~0x7FFF0001u, Cat({Be32(0), Be32(5)})));
        }
      }
      if (!given_up) link.Write(replies.Reply(3, kModuleTypeReply, Cat({Be32(0), Be32(1)})));
    });
    std::int32_t node = 0, status = -1, type = -1;
    EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %4", &status, &type),
              kNetTimeout);
    given_up = true;
    chatter.join();
  }
}

TEST_F(Receive, APeerThatClosesEndsTheWaitWithConnectionLost) {
  Open({3});
  ASSERT_EQ(net_send_operation(client, 0, kModuleType, ""), 0);
  // The close comes while the receive waits.
  const std::atomic<pid_t> receiver{testing_support::ThisThreadId()};
  std::thread closer([&] {
    ExpectRequest(3, kModuleType);
    EXPECT_TRUE(testing_support::WaitUntilBlocked(receiver));
    link.Close();
  });
  std::int32_t node = 0, status = 0;
  EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4", &status),
            kNetConnectionLost);
  closer.join();
}

TEST_F(Receive, APeerThatClosesInsideAFrameEndsTheReadWithConnectionLost) {
  Open({3});
  ASSERT_EQ(net_send_operation(client, 0, kModuleType, ""), 0);
  const Bytes reply = replies.Reply(3, kModuleTypeReply, Cat({Be32(0), Be32(1)}));
  link.Write(Bytes(reply.begin(), reply.end() - 3));
  link.Close();
  std::int32_t node = 0, status = 0, type = 0;
  EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %4", &status, &type),
            kNetConnectionLost);
  // Nothing reconnects: the connection stays lost.
  ASSERT_EQ(net_send_operation(client, 0, kModuleType, ""), 0);
  EXPECT_LT(net_receive_operation(client, &node, kModuleTypeReply, "%4 %4", &status, &type), 0);
}

// A receive from any node waits on every connection of the client and names the node that
// answered, whichever connection its reply came on.
TEST(Connections, AnAnyNodeReceiveTakesRepliesFromEveryConnection) {
  net_test::RawPeer first, second;
  auto opened = net_test::OpenClient({first.Endpoint(1), second.Endpoint(2)}, 0);
  ASSERT_EQ(opened->result, 0);
  NetClient* client = opened->client;
  net_test::PeerLink one = first.Accept(), two = second.Accept();
  ASSERT_TRUE(one.valid() && two.valid());
  net_test::FrameStream from_one, from_two;
  ASSERT_EQ(net_send_operation(client, 0, kModuleType, ""), 0);
  ASSERT_EQ(net_send_operation(client, 1, kModuleType, ""), 0);

  std::int32_t node = -1, status = -1, type = -1;
  two.Write(from_two.Reply(2, kModuleTypeReply, Cat({Be32(0), Be32(22)})));
  EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %4", &status, &type), 2);
  EXPECT_EQ(node, 1);
  EXPECT_EQ(type, 22);

  one.Write(from_one.Reply(1, kModuleTypeReply, Cat({Be32(0), Be32(11)})));
  node = -1;
  EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %4", &status, &type), 2);
  EXPECT_EQ(node, 0);
  EXPECT_EQ(type, 11);

  // A frame refused on one connection does not tie the next receives to that connection.
  ASSERT_EQ(net_send_operation(client, 1, kModuleType, ""), 0);
  one.Write(from_one.Raw(1, Cat({Be16(Tag(2)), Be16(1), Be32(kModuleTypeReply), {0}})));
  node = -1;
  EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %4", &status, &type),
            kNetBadResponse);
  two.Write(from_two.Reply(2, kModuleTypeReply, Cat({Be32(0), Be32(23)})));
  node = -1;
  EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %4", &status, &type), 2);
  EXPECT_EQ(node, 1);
  EXPECT_EQ(type, 23);
}

// One lost mainframe must not take the others of its client with it: its unsent requests are
// dropped, the other connections' requests still go out (also while a request larger than the
// send buffer is packed) and their replies are read; the loss shows on its own exchanges.
TEST(Connections, ALostConnectionDoesNotHoldBackTheOthers) {
  net_test::RawPeer healthy, lost;
  // The connection made last comes first when the client flushes.
  auto opened = net_test::OpenClient({healthy.Endpoint(1), lost.Endpoint(1)}, kNetSkipUnmatched);
  ASSERT_EQ(opened->result, 0);
  NetClient* client = opened->client;
  net_test::PeerLink good = healthy.Accept(), gone = lost.Accept();
  ASSERT_TRUE(good.valid() && gone.valid());
  net_test::FrameStream to_good, from_good;
  gone.Reset();

  std::int32_t node = 1, status = -1, type = -1;
  ASSERT_EQ(net_send_operation(client, 1, kModuleType, ""), 0);
  EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %4", &status, &type),
            kNetConnectionLost);

  ASSERT_EQ(net_send_operation(client, 1, kModuleType, ""), 0);
  ASSERT_EQ(net_send_operation(client, 0, kModuleType, ""), 0);
  good.Write(from_good.Reply(1, kModuleTypeReply, Cat({Be32(0), Be32(7)})));
  node = 0;
  EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %4", &status, &type), 2);
  EXPECT_EQ(type, 7);
  EXPECT_EQ(good.Read(16), to_good.Request(1, kModuleType));
  node = 1;
  EXPECT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %4", &status, &type),
            kNetConnectionLost);

  ASSERT_EQ(net_send_operation(client, 1, kModuleType, ""), 0);
  Bytes big(6000, 0x5A);
  std::int32_t count = static_cast<std::int32_t>(big.size());
  std::uint8_t* data = big.data();
  EXPECT_EQ(net_send_operation(client, 0, 0x10, "%a1", &count, &data), 2);
  (void)net_flush(client);
  const Bytes wanted = to_good.Request(1, 0x10, Cat({Be32(6000), big}));
  EXPECT_EQ(good.Read(wanted.size()), wanted);
}

// Two rounds of two requests to each of 255 nodes: more requests than the send buffer holds, and
// more replies than the receive buffer holds, odd-sized so that frames straddle its end.
TEST_F(Receive, RepliesToMoreThanABufferOfRequestsAreReadInOrder) {
  constexpr int kRounds = 2;
  std::vector<int> all(255);
  for (int i = 0; i < 255; ++i) all[static_cast<std::size_t>(i)] = i;
  Open(all, kNetSkipUnmatched);
  Bytes answers;
  for (int round = 0; round < kRounds; ++round) {
    for (std::int32_t i = 0; i < 255; ++i) {
      ASSERT_EQ(net_send_operation(client, i, kModuleType, ""), 0);
      ASSERT_EQ(net_send_operation(client, i, 0x7FFF0007, "%4", &i), 1);
    }
    for (std::uint32_t i = 0; i < 255; ++i) {
      const auto id = static_cast<std::uint8_t>(i);
      answers = Cat(
          {answers, replies.Reply(id, kModuleTypeReply, Cat({Be32(0), Be32(i + round)})),
           replies.Reply(id, ~0x7FFF0007u, Cat({Be32(0), {static_cast<std::uint8_t>(i & 1)}}))});
    }
  }
  ASSERT_EQ(net_flush(client), 0);
  ASSERT_GT(answers.size(), static_cast<std::size_t>(kNetReceiveBufferSize));
  link.Write(answers);
  for (int round = 0; round < kRounds; ++round) {
    for (std::int32_t i = 0; i < 255; ++i) {
      std::int32_t node = i, status = -1, type = -1;
      std::uint8_t in_use = 9;
      ASSERT_EQ(net_receive_operation(client, &node, kModuleTypeReply, "%4 %4", &status, &type), 2);
      EXPECT_EQ(type, i + round);
      ASSERT_EQ(net_receive_operation(client, &node, ~0x7FFF0007u, "%4 %1", &status, &in_use), 2);
      EXPECT_EQ(in_use, i & 1);
    }
  }
}

}  // namespace
