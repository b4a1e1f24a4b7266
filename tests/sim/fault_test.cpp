// Faults the simulator commits on request, and the record of what it received.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/sim/raw_link.h"
#include "tests/support/sim_harness.h"

namespace sim_test {
namespace {

using sim::FaultKind;
using testing_support::SimHarness;

// Each fault that corrupts one reply: what must be visible in it.
TEST(SimFaults, CorruptedReplies) {
  const struct {
    const char* name;
    FaultKind kind;
    std::uint32_t code;
    void (*check)(const RawReply&);
  } cases[] = {
      {"wrong magic", FaultKind::kWrongMagic, kModuleType,
       [](const RawReply& r) {
         EXPECT_NE(r.magic, 0xB6);
         EXPECT_EQ(r.code(), ~kModuleType);
       }},
      {"wrong tag", FaultKind::kWrongTag, kModuleType,
       [](const RawReply& r) { EXPECT_EQ(r.tag(), Tag(1)); }},
      {"length bit 15", FaultKind::kLengthBit15, kModuleType,
       [](const RawReply& r) {
         EXPECT_EQ(r.length_word, 0x8008);
         EXPECT_EQ(r.code(), ~kModuleType);
       }},
      {"wrong code", FaultKind::kWrongCode, kModuleType,
       [](const RawReply& r) { EXPECT_EQ(r.code(), kModuleType); }},
      {"wrong node", FaultKind::kWrongNode, kModuleType,
       [](const RawReply& r) {
         EXPECT_EQ(r.node, 4);
         EXPECT_EQ(r.code(), ~kModuleType);
       }},
      {"short header", FaultKind::kShortHeader, kModuleType,
       [](const RawReply& r) {
         EXPECT_EQ(r.length_word, 4);
         EXPECT_EQ(r.header, (Bytes{0x3C, 0x96, 0x00, 0x01}));
         EXPECT_EQ(r.payload.size(), 8u);
       }},
      {"array count", FaultKind::kArrayCountTooLarge, kIdentification,
       [](const RawReply& r) {
         sim::Reader body(r.payload);
         EXPECT_EQ(body.I32(), 0);
         const std::uint32_t count = body.U32();
         // The count claims 1000 bytes more than the text that follows it.
         EXPECT_EQ(count, 1000u + sim::DefaultMainframe().slots[2].serial_number.size() + 1);
         EXPECT_LT(body.remaining(), count);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimHarness harness;
    harness.sim().Inject(sim::Fault(c.kind).OnCode(c.code));
    RawLink link(harness.address());
    link.Request(3, c.code);
    RawReply reply;
    if (c.kind == FaultKind::kLengthBit15) {
      // The length word cannot be trusted to frame the reply; read the known sizes instead.
      Bytes raw = link.Read(4 + 8);
      ASSERT_EQ(raw.size(), 12u);
      reply.magic = raw[0];
      reply.node = raw[1];
      reply.length_word = static_cast<std::uint16_t>(raw[2] << 8 | raw[3]);
      reply.header.assign(raw.begin() + 4, raw.end());
    } else {
      reply = link.ReadReply();
    }
    c.check(reply);

    // The fault was used up: the next request is answered properly, with the frame counts
    // advanced by the faulty reply.
    if (c.kind == FaultKind::kLengthBit15) link.Read(4 + 8);
    link.Request(3, c.code);
    RawReply next = link.ReadReply();
    EXPECT_EQ(next.magic, 0xB6);
    EXPECT_EQ(next.node, 3);
    EXPECT_EQ(next.tag(), Tag(2));
    EXPECT_EQ(next.code(), ~c.code);
    EXPECT_EQ(next.status(), 0);
  }
}

// A stray frame goes ahead of the reply, outside the frame count: the reply and the one after it
// carry the tags they would carry without it.
TEST(SimFaults, AStrayFrameAheadOfTheReply) {
  SimHarness harness;
  harness.sim().Inject(sim::Fault(FaultKind::kStrayFrame).OnCode(kModuleType));
  RawLink link(harness.address());
  link.Request(3, kModuleType);
  EXPECT_EQ(link.Read(8), (Bytes{0xB6, 3, 0x00, 0x04, 0xDE, 0xAD, 0xBE, 0xEF}));
  RawReply reply = link.ReadReply();
  EXPECT_EQ(reply.tag(), Tag(0));
  EXPECT_EQ(reply.code(), ~kModuleType);
  RawReply next = link.Ask(3, kModuleType);
  EXPECT_EQ(next.tag(), Tag(2));
}

TEST(SimFaults, CloseInTheMiddleOfTheReplyPayload) {
  SimHarness harness;
  harness.sim().Inject(sim::Fault(FaultKind::kCloseMidFrame).OnCode(kModuleType));
  RawLink link(harness.address());
  link.Request(2, kModuleType);
  // Header frame (12 bytes), the payload frame's header and 4 of its 8 bytes, then the end.
  EXPECT_EQ(link.Read(12 + 4 + 4).size(), 20u);
  EXPECT_TRUE(link.ClosedByPeer());
}

TEST(SimFaults, ReplyWithoutPayloadOnAnyNodeAndCode) {
  SimHarness harness;
  harness.sim().Inject(sim::Fault(FaultKind::kNoPayload).OnCode(kInUse).OnNode(3));
  RawLink link(harness.address());
  link.Request(3, kOpenSlot);
  link.ReadReply();
  RawReply bare = link.Ask(3, kInUse);
  EXPECT_EQ(bare.flags(), 0);
  EXPECT_TRUE(bare.payload.empty());
  EXPECT_EQ(bare.tag(), Tag(2));
  // The request was still carried out: the slot opened before stays open, and the next reply
  // carries its payload, tagged after the single frame of the bare one.
  RawReply next = link.Ask(3, kInUse);
  EXPECT_EQ(next.tag(), Tag(3));
  EXPECT_EQ(next.payload, (Bytes{0, 0, 0, 0, 0xFF}));
}

// A payload frame of 0 bytes: announced, sent, and without the status word. The request is carried
// out, and the next reply is tagged after both frames.
TEST(SimFaults, AnEmptyPayloadFrame) {
  SimHarness harness;
  harness.sim().Inject(sim::Fault(FaultKind::kEmptyPayload).OnCode(kOpenSlot).OnNode(3));
  RawLink link(harness.address());
  const RawReply empty = link.Ask(3, kOpenSlot);
  EXPECT_NE(empty.flags(), 0);
  EXPECT_TRUE(empty.payload.empty());
  EXPECT_TRUE(harness.sim().InUse(3));
  const RawReply next = link.Ask(3, kInUse);
  EXPECT_EQ(next.tag(), Tag(2));
  EXPECT_EQ(next.payload, (Bytes{0, 0, 0, 0, 0xFF}));
}

// A header frame that announces a payload frame which never comes: the next reply follows it at
// once, tagged after the header frame alone.
TEST(SimFaults, APayloadFrameThatNeverComes) {
  SimHarness harness;
  harness.sim().Inject(sim::Fault(FaultKind::kPayloadWithheld).OnCode(kInUse).OnNode(3));
  RawLink link(harness.address());
  link.Request(3, kInUse);
  const Bytes header = link.Read(12);
  ASSERT_EQ(header.size(), 12u);
  EXPECT_EQ(header, (Bytes{0xB6, 3, 0x00, 0x08, 0x3C, 0x96, 0x00, 0x01, 0x80, 0x00, 0xFF, 0xF8}));
  RawReply next = link.Ask(3, kInUse);
  EXPECT_EQ(next.tag(), Tag(1));
  EXPECT_EQ(next.payload, (Bytes{0, 0, 0, 0, 0}));
}

TEST(SimFaults, AGivenStatusRefusesTheRequestWithoutCarryingItOut) {
  SimHarness harness;
  const auto refusal = static_cast<std::int32_t>(0x8000800B);
  harness.sim().Inject(sim::Fault(FaultKind::kWithStatus).WithStatus(refusal).OnCode(kOpenSlot));
  RawLink link(harness.address());
  RawReply refused = link.Ask(3, kOpenSlot);
  EXPECT_EQ(refused.code(), ~kOpenSlot);
  EXPECT_EQ(refused.status(), refusal);
  EXPECT_EQ(refused.payload.size(), 4u);  // the status word alone
  EXPECT_FALSE(harness.sim().InUse(3));
  // Used up: the next open is carried out.
  EXPECT_EQ(link.Ask(3, kOpenSlot).status(), 0);
  EXPECT_TRUE(harness.sim().InUse(3));
}

TEST(SimFaults, AWarningCarriesTheRequestOutAndKeepsTheReplysValues) {
  SimHarness harness;
  constexpr std::int32_t kWarned = 0x00010005;
  harness.sim().Inject(sim::Fault(FaultKind::kWarning).WithStatus(kWarned).OnCode(kOpenSlot));
  harness.sim().Inject(sim::Fault(FaultKind::kWarning).WithStatus(kWarned).OnCode(kInUse));
  RawLink link(harness.address());
  EXPECT_EQ(link.Ask(3, kOpenSlot).status(), kWarned);
  EXPECT_TRUE(harness.sim().InUse(3));
  RawReply warned = link.Ask(3, kInUse);
  EXPECT_EQ(warned.status(), kWarned);
  EXPECT_EQ(warned.payload, (Bytes{0x00, 0x01, 0x00, 0x05, 0xFF}));  // the in-use flag kept
  // A request the module refuses keeps its refusal.
  harness.sim().Inject(sim::Fault(FaultKind::kWarning).WithStatus(kWarned).OnNode(3));
  EXPECT_EQ(link.Ask(3, 0x7FFF7777).status(), static_cast<std::int32_t>(0xBAADF00D));
  EXPECT_EQ(link.Ask(3, kInUse).status(), 0);
}

TEST(SimFaults, WithheldReplyLeavesTheCountsAlone) {
  SimHarness harness;
  harness.sim().Inject(sim::Fault(FaultKind::kWithhold).OnNode(1));
  RawLink link(harness.address());
  link.Request(1, kModuleType);
  link.Request(2, kModuleType);
  RawReply reply = link.ReadReply();
  EXPECT_EQ(reply.node, 2);
  EXPECT_EQ(reply.tag(), Tag(0));  // the withheld reply sent no frames
  EXPECT_EQ(harness.sim().requests().size(), 2u);
}

TEST(SimFaults, DelayedReplyArrivesAfterTheDelay) {
  SimHarness harness;
  harness.sim().Inject(sim::Fault(FaultKind::kDelay).WithDelay(std::chrono::milliseconds(200)));
  RawLink link(harness.address());
  const auto start = std::chrono::steady_clock::now();
  link.Request(2, kModuleType);
  link.Request(3, kModuleType);
  EXPECT_EQ(link.ReadReply().node, 2);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_EQ(link.ReadReply().node, 3);
}

TEST(SimFaults, MatchByCodeAndNodeForAGivenNumberOfRequests) {
  SimHarness harness;
  harness.sim().Inject(sim::Fault(FaultKind::kWrongCode).OnCode(kModuleType).OnNode(3).Times(2));
  RawLink link(harness.address());
  const struct {
    std::uint8_t node;
    std::uint32_t code;
    bool faulty;
  } sequence[] = {
      {2, kModuleType, false},     // other node
      {3, kIdentification, false},  // other code
      {3, kModuleType, true},
      {3, kModuleType, true},
      {3, kModuleType, false},  // used up
  };
  for (const auto& s : sequence) {
    link.Request(s.node, s.code);
    EXPECT_EQ(link.ReadReply().code(), s.faulty ? s.code : ~s.code);
  }
}

TEST(SimFaults, ClearedFaultsAreNotApplied) {
  SimHarness harness;
  harness.sim().Inject(sim::Fault(FaultKind::kWrongMagic));
  harness.sim().ClearFaults();
  RawLink link(harness.address());
  link.Request(1, kModuleType);
  EXPECT_EQ(link.ReadReply().magic, 0xB6);
}

TEST(SimRecord, RequestsAreRecordedWithConnectionNodeCodeAndArguments) {
  SimHarness harness;
  RawLink first(harness.address());
  first.Request(5, 0x00010203, Bytes{0xDE, 0xAD, 0xBE, 0xEF, 0x01});
  first.ReadReply();
  RawLink second(harness.address());
  second.Request(255, kModuleType);
  second.ReadReply();
  first.Request(0, kModuleType);
  first.ReadReply();

  const auto record = harness.sim().requests();
  ASSERT_EQ(record.size(), 3u);
  const int a = record[0].connection, b = record[1].connection;
  EXPECT_NE(a, b);
  EXPECT_EQ(record[0], (sim::RecordedRequest{a, 5, 0x00010203, {0xDE, 0xAD, 0xBE, 0xEF, 0x01}}));
  EXPECT_EQ(record[1], (sim::RecordedRequest{b, 255, kModuleType, {}}));
  EXPECT_EQ(record[2], (sim::RecordedRequest{a, 0, kModuleType, {}}));

  harness.sim().ClearRequests();
  EXPECT_TRUE(harness.sim().requests().empty());
}

}  // namespace
}  // namespace sim_test
