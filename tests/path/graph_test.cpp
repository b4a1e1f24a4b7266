#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libzelk/path/channel.h"
#include "libzelk/path/connection.h"
#include "libzelk/path/route_search.h"
#include "libzelk/utils/bit_mask.h"

namespace {

using path::BaseChannel;
using path::BaseConnection;
using path::Channel;
using path::Connection;
using path::MetaChannel;
using path::MetaConnection;

std::vector<Connection*> List(std::span<Connection* const> s) { return {s.begin(), s.end()}; }

// One throw's relay bits.
struct ThrowBits {
  int bit = -1;
  bool activeHigh = true;
  bool normallyClosed = false;
  int complement = -1;
};

std::unique_ptr<BaseConnection> Pole(std::vector<ThrowBits> throws) {
  auto pole = std::make_unique<BaseConnection>(static_cast<int>(throws.size()));
  for (int i = 0; i < static_cast<int>(throws.size()); ++i) {
    pole->SetThrowBits(i, throws[i].bit, throws[i].activeHigh, throws[i].normallyClosed);
    if (throws[i].complement >= 0) pole->SetComplementBit(i, throws[i].complement);
  }
  return pole;
}

// The poles of one relay, holding one list as the topology builder makes them.
void MakeSiblings(const std::vector<BaseConnection*>& poles) {
  std::vector<Connection*> list(poles.begin(), poles.end());
  poles.front()->SetSiblings(list);
  for (auto* pole : poles) pole->ShareSiblings(*poles.front());
}

struct ImageCase {
  std::string name;
  std::vector<ThrowBits> throws;
  int resetBit;
  bool automaticReset;
  int throwA;
  int throwB;
  bool close;
  std::vector<std::uint32_t> before;
  std::vector<std::uint32_t> after;
};

TEST(GraphConnectionTest, WritesPoleStatesIntoTheRelayImage) {
  const ThrowBits no5{5, true, false};
  const ThrowBits nc5{5, false, true};
  // clang-format off
  const std::vector<ImageCase> cases = {
      // A form C relay drives one bit from its NO and its NC throw; both agree on every state.
      {"form C close NO", {no5, nc5}, -1, false, 0, -1, true, {0}, {1u << 5}},
      {"form C close NC", {no5, nc5}, -1, false, 1, -1, true, {1u << 5}, {0}},
      {"form C open", {no5, nc5}, -1, false, -1, -1, false, {1u << 5}, {0}},
      {"form C open NO explicitly", {no5, nc5}, -1, false, 0, -1, false, {1u << 5}, {0}},
      // Opening the NC throw a route used leaves the relay at rest, not driven to NO.
      {"form C open NC explicitly", {no5, nc5}, -1, false, 1, -1, false, {1u << 5}, {0}},
      // An NC throw made by a 1 rests at 1, as in the reset image.
      {"opened NC throw returns to its rest level", {{2, true, true}}, -1, false, 0, -1, false,
       {0}, {1u << 2}},
      // Active-low drive and a complement bit on throw 0 only.
      {"active low closes to 0", {{3, false}}, -1, false, 0, -1, true, {0xFF}, {0xF7}},
      {"complement on throw 0 only", {{1, true, false, 2}, {4}}, -1, false, 0, -1, true,
       {0}, {1u << 1}},
      {"complement set when throw opens", {{1, true, false, 2}, {4}}, -1, false, 1, -1, true,
       {0}, {(1u << 2) | (1u << 4)}},
      // Two throws closed together (combinable throws).
      {"both throws", {{0}, {1}, {2}}, -1, false, 0, 2, true, {0}, {0b101}},
      // Latching reset: automatic reset pulses only on opening, manual reset on both.
      {"automatic reset close", {{0}}, 9, true, 0, -1, true, {0}, {1u << 0}},
      {"automatic reset open", {{0}}, 9, true, 0, -1, false, {1}, {1u << 9}},
      {"manual reset close", {{0}}, 9, false, 0, -1, true, {0}, {(1u << 9) | 1u}},
      // Bits past the end grow the image.
      {"grows", {{40}}, -1, false, 0, -1, true, {0}, {0, 1u << 8}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pole = Pole(c.throws);
    pole->SetResetBit(c.resetBit, c.automaticReset);
    BitMask image;
    image.SetWords(c.before);
    pole->ApplyToImage(&image, c.throwA, c.throwB, c.close);
    EXPECT_EQ(image.GetWords(), c.after);
  }
}

TEST(GraphConnectionTest, PolesWithoutBitsOrImageWriteNothing) {
  BaseConnection bare(2);
  bare.SetResetBit(3, false);
  BitMask image(0);
  bare.ApplyToImage(&image, 0, -1, true);  // only the reset bit
  EXPECT_EQ(image.GetWords(), std::vector<std::uint32_t>{1u << 3});
  bare.ApplyToImage(nullptr, 0, -1, true);  // must not crash

  auto pole = Pole({{0}});
  BitMask untouched(0);
  untouched.MarkUnchanged();
  pole->ApplyThrowToImage(&untouched, 5, false);  // unknown throw: written open, unchanged word
  EXPECT_EQ(untouched.ChangedWordCount(), 0);
}

TEST(GraphConnectionTest, TwoPoleRelayHoldsTheOtherPoleForTheRoute) {
  auto a = Pole({{0}});
  auto b = Pole({{1}});
  auto c = Pole({{2}});
  MakeSiblings({a.get(), b.get()});
  MakeSiblings({c.get()});

  a->SetOwner(7, true);
  EXPECT_EQ(a->GetOwner(), 7);
  EXPECT_EQ(b->GetOwner(), -7);
  EXPECT_TRUE(a->IsOwnedByOther(7));  // a pole in use blocks even its own route
  EXPECT_FALSE(b->IsOwnedByOther(7));
  EXPECT_TRUE(b->IsOwnedByOther(8));
  EXPECT_TRUE(b->IsOwned());

  b->SetOwner(7, true);
  a->SetOwner(7, false);  // b still on route 7: a stays held for it
  EXPECT_EQ(a->GetOwner(), -7);
  EXPECT_EQ(b->GetOwner(), 7);
  b->SetOwner(7, false);
  EXPECT_EQ(a->GetOwner(), 0);
  EXPECT_EQ(b->GetOwner(), 0);

  // A pole held for route 8 is not freed by route 7 letting go of its own.
  a->SetOwner(8, true);
  c->SetOwner(7, true);
  c->SetOwner(7, false);
  EXPECT_EQ(b->GetOwner(), -8);

  a->Reset();
  EXPECT_EQ(a->GetOwner(), 0);
}

TEST(GraphConnectionTest, ThePolesOfARelayHoldOneListOfSiblings) {
  auto a = Pole({{0}});
  auto b = Pole({{0}});
  auto c = Pole({{0}});
  MakeSiblings({a.get(), b.get(), c.get()});
  for (const BaseConnection* pole : {a.get(), b.get(), c.get()}) {
    EXPECT_EQ(pole->GetSiblings().data(), a->GetSiblings().data());
    EXPECT_EQ(List(pole->GetSiblings()), (std::vector<Connection*>{a.get(), b.get(), c.get()}));
    EXPECT_EQ(pole->GetSiblingCount(), 3);
  }
  EXPECT_EQ(c->GetSiblingIndex(b.get()), 1);

  // Taking one pole holds the others, and letting it go frees them.
  b->SetOwner(4, true);
  EXPECT_EQ(a->GetOwner(), -4);
  EXPECT_EQ(c->GetOwner(), -4);
  b->SetOwner(4, false);
  EXPECT_EQ(a->GetOwner(), 0);
  EXPECT_EQ(c->GetOwner(), 0);

  // A pole given a list of its own leaves the others theirs.
  std::vector<Connection*> alone{c.get()};
  c->SetSiblings(alone);
  EXPECT_EQ(List(c->GetSiblings()), alone);
  EXPECT_EQ(a->GetSiblingCount(), 3);
  EXPECT_EQ(b->GetSiblingIndex(c.get()), 2);

  // A relay of one or two poles keeps its list inside each pole.
  MakeSiblings({a.get(), b.get()});
  EXPECT_NE(a->GetSiblings().data(), b->GetSiblings().data());
  EXPECT_EQ(List(b->GetSiblings()), (std::vector<Connection*>{a.get(), b.get()}));
  MakeSiblings({c.get()});
  EXPECT_EQ(List(c->GetSiblings()), alone);
}

TEST(GraphConnectionTest, SiblingThrowMatchingFollowsDriveBitAndPolarity) {
  // A two-pole form C relay: both poles switch on bit 4.
  auto hi = Pole({{4, true}, {4, false, true}});
  auto lo = Pole({{4, false, true}, {4, true}});
  auto other = Pole({{4}});
  MakeSiblings({hi.get(), lo.get()});
  EXPECT_EQ(lo->GetMatchingThrow(hi.get(), 0), 1);
  EXPECT_EQ(lo->GetMatchingThrow(hi.get(), 1), 0);
  EXPECT_EQ(lo->GetMatchingThrow(hi.get(), 2), -1);
  EXPECT_EQ(lo->GetMatchingThrow(other.get(), 0), -1);  // not a sibling
  EXPECT_TRUE(hi->HasDistinctSiblings());

  // Single-throw poles on one bit with one polarity offer no choice.
  auto p1 = Pole({{6}});
  auto p2 = Pole({{6}});
  MakeSiblings({p1.get(), p2.get()});
  EXPECT_FALSE(p1->HasDistinctSiblings());
  p2->SetThrowBits(0, 6, false, false);
  EXPECT_TRUE(p1->HasDistinctSiblings());
}

TEST(GraphConnectionTest, TopologyQueriesAndPredecessorWalk) {
  BaseChannel com("com"), t0("t0"), t1("t1"), far("far");
  BaseConnection relay(2);
  BaseConnection next(1);
  BaseConnection prev(1);
  relay.SetCommon(&com);
  relay.SetThrow(0, &t0);
  relay.SetThrow(1, &t1);
  relay.SetThrow(2, &far);  // ignored: outside the throws
  next.SetCommon(&t1);
  next.SetThrow(0, &far);
  prev.SetCommon(&far);
  prev.SetThrow(0, &com);
  for (auto [channel, conns] :
       std::vector<std::pair<BaseChannel*, std::vector<Connection*>>>{{&com, {&relay, &prev}},
                                                                      {&t0, {&relay}},
                                                                      {&t1, {&relay, &next}},
                                                                      {&far, {&next, &prev}}}) {
    for (auto* c : conns) channel->AddConnection(c);
    channel->FinalizeConnections(true);
  }

  EXPECT_EQ(relay.GetThrow(2), nullptr);
  EXPECT_EQ(relay.GetThrow(-1), nullptr);
  EXPECT_EQ(relay.GetThrowIndex(&t1), 1);
  EXPECT_EQ(relay.GetThrowIndex(&com), -1);
  EXPECT_EQ(relay.GetThrowIndexTo(&next), 1);
  EXPECT_EQ(relay.GetThrowIndexTo(&relay), -1);
  EXPECT_EQ(relay.GetThrowIndexTo(nullptr), -1);
  EXPECT_TRUE(relay.SharesCommonWith(&prev));
  EXPECT_FALSE(relay.SharesCommonWith(&relay));
  EXPECT_TRUE(relay.IsMultiThrow());

  // Entered at its common from prev, a route leaves the relay through a throw towards next.
  path::RouteSearch search;
  path::SearchMarks& marks = search.Marks(&relay);
  marks.commonPredecessor = &prev;
  marks.throwPredecessor = &next;
  marks.throwPredecessorIndex = 1;
  EXPECT_EQ(search.GetPredecessor(&relay, &next), &prev);
  EXPECT_EQ(search.GetPredecessor(&relay, &prev), &next);  // leaving through the common
  EXPECT_EQ(search.GetPredecessor(&relay, nullptr), nullptr);
  relay.SetThrowsCombinable(true);
  EXPECT_EQ(search.GetPredecessor(&relay, &next), &next);  // combinable: always the throw side

  search.MarkCommonEntered(&relay, 3);
  search.Marks(&relay).throwEntryBlocked = 3;
  EXPECT_EQ(search.Marks(&relay).commonEntered, 3);
  search.ResetMarks();
  EXPECT_EQ(search.Marks(&relay).commonEntered, 0);
  EXPECT_EQ(search.Marks(&relay).throwEntryBlocked, 0);
  EXPECT_EQ(search.Marks(&relay).commonPredecessor, nullptr);
  EXPECT_EQ(search.Marks(&relay).throwPredecessorIndex, -1);
}

TEST(GraphConnectionTest, EnteringAPoleMarksEverySibling) {
  auto a = Pole({{0}});
  auto b = Pole({{1}});
  MakeSiblings({a.get(), b.get()});
  path::RouteSearch search;
  search.MarkThrowEntered(a.get(), 12);
  EXPECT_EQ(search.Marks(b.get()).siblingEntered, 12);
  EXPECT_EQ(search.Marks(a.get()).siblingEntered, 12);
  EXPECT_NE(search.Marks(b.get()).throwEntered, 12);
}

TEST(GraphChannelTest, ConnectionListsCollectOnceAndResetToTheBuiltList) {
  BaseChannel ch("ch");
  BaseConnection a(1), b(1), c(1), d(1);
  ch.AddConnection(&a);
  ch.AddConnection(&b);
  ch.AddConnection(&a);
  EXPECT_EQ(ch.GetConnectionCount(), 0);  // nothing current until finalized
  ch.FinalizeConnections(true);
  EXPECT_EQ(List(ch.GetConnections()), (std::vector<Connection*>{&a, &b}));

  // A later module reopens the list; the earlier entries keep their place.
  ch.AddConnection(&c);
  ch.AddConnection(&b);
  ch.FinalizeConnections(true);
  EXPECT_EQ(List(ch.GetConnections()), (std::vector<Connection*>{&a, &b, &c}));

  ch.AddConnection(&d);  // an addition that is not kept as built
  ch.FinalizeConnections(false);
  ch.RemoveConnection(&a);  // the last entry takes its place
  EXPECT_EQ(List(ch.GetConnections()), (std::vector<Connection*>{&d, &b, &c}));
  ch.RemoveConnection(&a);
  EXPECT_EQ(ch.GetConnectionCount(), 3);

  ch.Reset();
  EXPECT_EQ(List(ch.GetConnections()), (std::vector<Connection*>{&a, &b, &c}));
}

// Long lists, such as a common channel of many relays, collect the same way.
TEST(GraphChannelTest, LongConnectionListsCollectOnceInTheOrderFirstAdded) {
  BaseChannel ch("common");
  std::vector<std::unique_ptr<BaseConnection>> poles;
  for (int i = 0; i < 100; ++i) poles.push_back(std::make_unique<BaseConnection>(1));
  std::vector<Connection*> expected;
  for (int i = 0; i < 60; ++i) {
    ch.AddConnection(poles[i].get());
    ch.AddConnection(poles[i / 2].get());
    expected.push_back(poles[i].get());
  }
  ch.FinalizeConnections(true);
  EXPECT_EQ(List(ch.GetConnections()), expected);

  // Reopened, the list keeps its entries first and still takes each connection once.
  for (int i = 100; i-- > 40;) {
    ch.AddConnection(poles[i].get());
    if (i >= 60) expected.push_back(poles[i].get());
  }
  ch.FinalizeConnections(true);
  EXPECT_EQ(List(ch.GetConnections()), expected);
}

TEST(GraphChannelTest, OwnershipAndBuiltFlags) {
  BaseChannel ch("ch");
  EXPECT_FALSE(ch.IsEndpointAllowed());  // an unnamed node is internal by default
  EXPECT_EQ(ch.GetCharacteristicsIndex(), -1);
  ch.InitEndpointAllowed(true);
  ch.InitSource(true);
  ch.SetOwner(4, true);
  EXPECT_TRUE(ch.IsOwnedByOther(4));
  EXPECT_FALSE(ch.IsOwnedByOther(-4));
  ch.SetEndpointAllowed(false);
  ch.SetSource(false);
  ch.Reset();
  EXPECT_TRUE(ch.IsEndpointAllowed());
  EXPECT_TRUE(ch.IsSource());
  EXPECT_FALSE(ch.IsOwned());

  BaseChannel idle("idle");
  idle.SetNeverInUse(true);
  idle.SetOwner(3, true);
  EXPECT_FALSE(idle.IsOwned());
  EXPECT_FALSE(idle.IsOwnedByOther(9));
  EXPECT_EQ(idle.GetOwner(), 3);
}

TEST(GraphChannelTest, MultiwireChannelAggregatesOverPresentWiresOnly) {
  BaseChannel hi("hi"), lo("lo");
  hi.InitEndpointAllowed(true);
  lo.InitEndpointAllowed(true);
  lo.SetCharacteristicsIndex(4);
  MetaChannel meta({&hi, nullptr, nullptr, &lo, nullptr, nullptr, nullptr, nullptr});
  EXPECT_EQ(meta.GetWireCount(), 2);
  EXPECT_EQ(meta.GetWireSlotCount(), 8);
  EXPECT_EQ(meta.GetCharacteristicsIndex(), 4);
  EXPECT_TRUE(meta.IsEndpointAllowed());
  EXPECT_FALSE(meta.IsSource());

  meta.SetOwner(5, true);
  EXPECT_EQ(hi.GetOwner(), 5);
  EXPECT_EQ(lo.GetOwner(), 5);
  lo.SetOwner(9, true);
  EXPECT_EQ(meta.GetOwner(), 9);
  EXPECT_TRUE(meta.IsOwnedByOther(5));
  meta.SetOwner(0, false);
  EXPECT_FALSE(meta.IsOwned());

  lo.SetEndpointAllowed(false);
  EXPECT_FALSE(meta.IsEndpointAllowed());
  meta.SetSource(true);
  EXPECT_TRUE(hi.IsSource() && lo.IsSource());

  MetaChannel empty({});
  EXPECT_EQ(empty.GetOwner(), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(empty.GetWireCount(), 0);
}

TEST(GraphChannelTest, CompareWiresPairsMultiwireChannels) {
  BaseChannel a("a"), b("b"), c("c"), d("d");
  struct Case {
    std::vector<BaseChannel*> left, right;
    int expected;
  };
  const std::vector<Case> cases = {
      {{&a, &b}, {&a, &b}, 0},                    // same wires
      {{&a, &b}, {&c, &b}, 1},                    // slot 0 differs
      {{&a, &b, nullptr}, {&c, &d, nullptr}, 2},  // last differing slot is 1
      {{&a, nullptr}, {&c, &d}, -1},              // one side lacks a differing wire
      {{&a, &b, &c}, {&d, &b}, 1},                // only common slots compared
  };
  for (const auto& test : cases) {
    MetaChannel left(test.left), right(test.right);
    EXPECT_EQ(left.CompareWires(right), test.expected);
    EXPECT_EQ(left.DiffersFrom(right), test.expected > 0);
  }
}

TEST(GraphConnectionTest, MultiwireConnectionForwardsToItsWirePoles) {
  // Two wires, each a two-throw pole; meta throw 0 uses throw 1 of wire 0 and throw 0 of wire 1.
  auto w0 = Pole({{0}, {1}});
  auto w1 = Pole({{2}, {3}});
  w0->SetModuleIndex(2);
  w1->SetModuleIndex(2);
  MetaConnection meta({w0.get(), nullptr, w1.get()}, {{1, -1, 0}});
  EXPECT_EQ(meta.GetThrowCount(), 1);
  EXPECT_EQ(meta.GetModuleIndex(), 2);

  BitMask image(0);
  meta.ApplyThrowToImage(&image, 0, true);
  EXPECT_EQ(image.GetWord(0), (1u << 1) | (1u << 2));
  meta.ApplyThrowToImage(&image, 1, true);  // no such meta throw: nothing written
  EXPECT_EQ(image.GetWord(0), (1u << 1) | (1u << 2));
  meta.ApplyThrowToImage(&image, 0, false);
  EXPECT_EQ(image.GetWord(0), 0u);

  meta.SetOwner(3, true);
  EXPECT_EQ(w0->GetOwner(), 3);
  EXPECT_EQ(w1->GetOwner(), 3);
  EXPECT_TRUE(meta.IsOwnedByOther(3));
  meta.SetOwner(3, false);
  EXPECT_FALSE(meta.IsOwned());

  w1->SetModuleIndex(3);
  EXPECT_EQ(meta.GetModuleIndex(), -1);
}

TEST(GraphExternalConnectionTest, ExternalWireTurnsEndPointsIntoHopsUntilRemovedOrReset) {
  BaseChannel a("a"), b("b");
  BaseConnection own(1);
  a.InitEndpointAllowed(true);
  b.InitEndpointAllowed(true);
  a.AddConnection(&own);
  a.FinalizeConnections(true);
  b.FinalizeConnections(true);

  auto wire = path::AddExternalConnection(&a, &b);
  ASSERT_NE(wire, nullptr);
  EXPECT_EQ(wire->GetCommon(), &a);
  EXPECT_EQ(wire->GetThrow(0), &b);
  EXPECT_FALSE(a.IsEndpointAllowed());
  EXPECT_FALSE(b.IsEndpointAllowed());
  EXPECT_EQ(List(a.GetConnections()), (std::vector<Connection*>{&own, wire.get()}));
  EXPECT_EQ(List(a.GetBuiltConnections()), (std::vector<Connection*>{&own}));

  wire->SetOwner(1, true);
  EXPECT_FALSE(path::RemoveExternalConnection(wire));  // held by a route
  EXPECT_NE(wire, nullptr);
  wire->SetOwner(1, false);
  EXPECT_TRUE(path::RemoveExternalConnection(wire));
  EXPECT_EQ(wire, nullptr);
  EXPECT_TRUE(a.IsEndpointAllowed());
  EXPECT_TRUE(b.IsEndpointAllowed());
  EXPECT_EQ(List(a.GetConnections()), (std::vector<Connection*>{&own}));

  auto again = path::AddExternalConnection(&a, &b);
  a.Reset();
  b.Reset();
  EXPECT_TRUE(a.IsEndpointAllowed());
  EXPECT_EQ(a.GetConnectionCount(), 1);
  EXPECT_EQ(b.GetConnectionCount(), 0);
  EXPECT_EQ(path::AddExternalConnection(&a, nullptr), nullptr);
}

}  // namespace
