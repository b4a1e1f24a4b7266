#include "libzelk/path/route_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <thread>

#include "libzelk/path/route_status.h"
#include "tests/path/test_graph.h"

namespace {

using path::kSearchStepLimit;
using test_graph::TestGraph;
using Names = std::vector<std::string>;

// A multiplexer: CH1..CH3 switch onto an internal bus, the bus onto COM; COM also reaches EXT.
void BuildMultiplexer(TestGraph& g) {
  g.Ends({"CH1", "CH2", "CH3", "COM", "EXT"});
  for (int i = 1; i <= 3; ++i) g.Relay("CH" + std::to_string(i), "BUS", i);
  g.Relay("BUS", "COM", 7);
  g.Relay("COM", "EXT", 8);
  g.Finish();
}

// A matrix: rows R1, R2 and two configuration rows X1, X2 over columns C1..C3. Crosspoint Rr-Cc
// drives bit 10r+c; the configuration rows use bits 32+c and 40+c (slot 1 for X2).
void BuildMatrix(TestGraph& g) {
  g.Ends({"R1", "R2", "C1", "C2", "C3"});
  for (int c = 1; c <= 3; ++c) {
    const std::string col = "C" + std::to_string(c);
    g.Relay("R1", col, 10 + c);
    g.Relay("R2", col, 20 + c);
    g.Relay("X1", col, 32 + c);
    g.Relay("X2", col, 40 + c, 1);
  }
  g.Finish();
}

std::int32_t OwnerOf(const TestGraph& g, const std::string& channel) {
  return g.Find(channel)->GetOwner();
}

TEST(RouteSearchTest, MultiplexerRouteClaimsItsBusAndReleaseRestoresIt) {
  TestGraph g;
  BuildMultiplexer(g);
  ASSERT_EQ(g.Connect("CH1", "COM"), 0);
  EXPECT_EQ(g.Path("CH1", "COM"), (Names{"CH1", "BUS", "COM"}));
  EXPECT_EQ(g.Word(0), (1u << 1) | (1u << 7));
  const std::int32_t id = g.table.Routes().begin()->second.routeId;
  for (const char* channel : {"CH1", "BUS", "COM"}) EXPECT_EQ(OwnerOf(g, channel), id) << channel;
  EXPECT_EQ(g.table.Connections()[0]->GetOwner(), id);  // CH1-BUS
  EXPECT_EQ(g.table.Connections()[1]->GetOwner(), 0);   // CH2-BUS

  // The bus is held: the second channel finds no way, and nothing is written for it.
  EXPECT_EQ(g.Connect("CH2", "COM"), kErrNoPathFound);
  EXPECT_EQ(g.Word(0), (1u << 1) | (1u << 7));

  ASSERT_EQ(g.Disconnect("CH1", "COM"), 0);
  EXPECT_EQ(g.Word(0), 0u);
  for (const char* channel : {"CH1", "BUS", "COM"}) EXPECT_EQ(OwnerOf(g, channel), 0) << channel;
  EXPECT_EQ(g.Connect("CH2", "COM"), 0);
  EXPECT_EQ(g.Word(0), (1u << 2) | (1u << 7));
}

TEST(RouteSearchTest, OnlyConfigurationChannelsServeAsHops) {
  TestGraph g;
  BuildMultiplexer(g);
  EXPECT_EQ(g.Connect("CH1", "CH2"), 0);  // across the internal bus
  EXPECT_EQ(g.Disconnect("CH1", "CH2"), 0);
  EXPECT_EQ(g.Connect("CH1", "EXT"), kErrNoPathFound);  // COM is an end point, not a hop
  EXPECT_EQ(g.CanConnect("CH1", "EXT"), path::kPathUnsupported);
}

TEST(RouteSearchTest, MatrixRoutesShareEndPointsButNotConfigurationRows) {
  TestGraph g;
  BuildMatrix(g);
  ASSERT_EQ(g.Connect("C1", "C2"), 0);
  EXPECT_EQ(g.Path("C1", "C2"), (Names{"C1", "X1", "C2"}));
  EXPECT_EQ(g.Word(0, 1), (1u << 1) | (1u << 2));  // bits 33 and 34

  // C1 is already an end of the first route; as a target it is still reached, over X2 this time.
  ASSERT_EQ(g.Connect("C3", "C1"), 0);
  EXPECT_EQ(g.Path("C3", "C1"), (Names{"C3", "X2", "C1"}));
  EXPECT_EQ(g.Word(1, 1), (1u << 11) | (1u << 9));  // bits 43 and 41 in slot 1

  EXPECT_EQ(g.Connect("C2", "C3"), kErrNoPathFound);  // both configuration rows held
  ASSERT_EQ(g.Connect("R1", "C2"), 0);                // a crosspoint needs no hop
  EXPECT_EQ(g.Path("R1", "C2"), (Names{"R1", "C2"}));
  EXPECT_TRUE(g.Word(0) & (1u << 12));
}

TEST(RouteSearchTest, ExplicitPathClaimsItsHopsOrNothing) {
  TestGraph g;
  BuildMatrix(g);
  ASSERT_EQ(g.SetPath({"C1", "X2", "C2"}), 0);
  EXPECT_EQ(g.Path("C1", "C2"), (Names{"C1", "X2", "C2"}));
  EXPECT_EQ(g.Word(1, 1), (1u << 9) | (1u << 10));
  EXPECT_EQ(OwnerOf(g, "X2"), g.table.Routes().begin()->second.routeId);

  const path::RelayImages before = g.images;
  EXPECT_EQ(g.SetPath({"C3", "X1", "R1"}), kErrInvalidPathLeg);  // no relay joins X1 and R1
  EXPECT_EQ(g.SetPath({"C3", "X2", "R2"}), kErrInvalidPathLeg);  // X2 is held
  EXPECT_EQ(g.images[0].GetWords(), before[0].GetWords());
  EXPECT_EQ(g.images[1].GetWords(), before[1].GetWords());
  EXPECT_EQ(OwnerOf(g, "X1"), 0);
  EXPECT_EQ(OwnerOf(g, "C3"), 0);

  EXPECT_EQ(g.Disconnect("C2", "C1"), 0);
  EXPECT_EQ(g.Word(1, 1), 0u);
}

// A three-pole form C relay: pole P1 (common X1) and pole P2 (common X2) each make throw A (bit 3
// high) or throw B (bit 3 low, normally closed). A path through both poles must use matching
// throws, because one coil drives both; the third pole, on no path, is held for the route.
TEST(RouteSearchTest, SecondPoleOfARelayFollowsTheThrowOfTheFirst) {
  struct Case {
    std::string entry;  // throw of P1 the path comes in at
    std::string exit;   // throw of P2 the target hangs on
    bool found;
    bool bit3;
  };
  const std::vector<Case> cases = {
      {"A1", "A2", true, true},
      {"B1", "B2", true, false},
      {"A1", "B2", false, true},
      {"B1", "A2", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry + " to " + c.exit);
    TestGraph g;
    g.Ends({"S", "T"});
    auto* p1 = g.Pole("K#0", "X1", {{"A1", 3, true}, {"B1", 3, false, true}});
    auto* p2 = g.Pole("K#1", "X2", {{"A2", 3, true}, {"B2", 3, false, true}});
    auto* p3 = g.Pole("K#2", "X3", {{"A3", 3, true}, {"B3", 3, false, true}});
    TestGraph::Siblings({p1, p2, p3});
    g.Relay("S", c.entry, 0);
    g.Relay("X1", "X2", 1);
    g.Relay(c.exit, "T", 2);
    g.Finish();
    g.images[0].SetBit(3);

    EXPECT_EQ(g.Connect("S", "T") == 0, c.found);
    EXPECT_EQ(g.table.Routes().size(), c.found ? 1u : 0u);
    EXPECT_EQ(g.images[0].TestBit(3), c.bit3);
    if (!c.found) continue;
    EXPECT_EQ(g.Path("S", "T"), (Names{"S", c.entry, "X1", "X2", c.exit, "T"}));
    const std::int32_t id = g.table.Routes().begin()->second.routeId;
    EXPECT_EQ(p1->GetOwner(), id);
    EXPECT_EQ(p2->GetOwner(), id);
    EXPECT_EQ(p3->GetOwner(), -id);
    ASSERT_EQ(g.Disconnect("S", "T"), 0);
    EXPECT_EQ(p1->GetOwner(), 0);
    EXPECT_EQ(p2->GetOwner(), 0);
    EXPECT_EQ(p3->GetOwner(), 0);
  }
}

// Pole M (common X, throws A and B) can make only one throw at a time, so the search must not use
// it twice (A to X, then X to B). Only a second way onto X opens the route S-X-B-T.
TEST(RouteSearchTest, APoleIsNotUsedTwiceOnOneRoute) {
  for (const bool secondWay : {false, true}) {
    SCOPED_TRACE(secondWay ? "with S-X" : "without S-X");
    TestGraph g;
    g.Ends({"S", "T"});
    g.Relay("S", "A", 0);
    g.Pole("M", "X", {{"A", 1}, {"B", 2}});
    g.Relay("B", "T", 3);
    if (secondWay) g.Relay("S", "X", 4);
    g.Finish();
    if (!secondWay) {
      EXPECT_EQ(g.Connect("S", "T"), kErrNoPathFound);
      EXPECT_EQ(g.Word(0), 0u);
      continue;
    }
    ASSERT_EQ(g.Connect("S", "T"), 0);
    EXPECT_EQ(g.Path("S", "T"), (Names{"S", "X", "B", "T"}));
    EXPECT_EQ(g.Word(0), (1u << 4) | (1u << 2) | (1u << 3));
  }
}

TEST(RouteSearchTest, RelayStatesFollowClaimAndRelease) {
  TestGraph g;
  g.Ends({"COM", "NO", "NC", "L", "LO"});
  // Form C: one drive bit for both throws.
  g.Pole("K1", "COM", {{"NO", 0, true}, {"NC", 0, false, true}});
  // A latching relay that resets itself when it opens.
  g.Relay("L", "LO", 4)->SetResetBit(5, true);
  g.Finish();
  g.images[0].SetBit(0);

  ASSERT_EQ(g.Connect("COM", "NC"), 0);
  EXPECT_FALSE(g.images[0].TestBit(0));
  EXPECT_EQ(g.Connect("COM", "NO"), kErrNoPathFound);  // the pole is in use
  ASSERT_EQ(g.Disconnect("COM", "NC"), 0);
  EXPECT_FALSE(g.images[0].TestBit(0));
  ASSERT_EQ(g.Connect("NO", "COM"), 0);
  EXPECT_TRUE(g.images[0].TestBit(0));

  ASSERT_EQ(g.Connect("L", "LO"), 0);
  EXPECT_EQ(g.Word(0) & 0x30u, 1u << 4);
  ASSERT_EQ(g.Disconnect("LO", "L"), 0);
  EXPECT_EQ(g.Word(0) & 0x30u, 1u << 5);
}

// Q joins its throws to each other and to its common. A route, searched or given as an explicit
// path, may come in at a throw or at the common; either way it is recorded, listed and released.
TEST(RouteSearchTest, CombinableThrowsAreCrossedFromEitherSide) {
  struct Case {
    std::string from, to;
    Names path;
    std::uint32_t bits;
    bool explicitPath;
  };
  const std::vector<Case> cases = {
      {"A", "B", {"A", "B"}, (1u << 0) | (1u << 1), false},
      {"S", "A", {"S", "X", "A"}, (1u << 0) | (1u << 5), false},
      {"A", "B", {"A", "B"}, (1u << 0) | (1u << 1), true},
      {"S", "A", {"S", "X", "A"}, (1u << 0) | (1u << 5), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + " to " + c.to + (c.explicitPath ? " as a path" : ""));
    TestGraph g;
    g.Ends({"A", "B", "S"});
    auto* q = g.Pole("Q", "X", {{"A", 0}, {"B", 1}}, 0, true);
    g.Relay("S", "X", 5);
    g.Finish();
    std::vector<path::Channel*> list;
    for (const auto& name : c.path) list.push_back(g.Find(name));
    ASSERT_EQ(c.explicitPath ? g.table.SetPath(list, g.images) : g.Connect(c.from, c.to), 0);
    EXPECT_EQ(g.Path(c.from, c.to), c.path);
    EXPECT_EQ(g.Word(0), c.bits);
    EXPECT_NE(q->GetOwner(), 0);
    ASSERT_EQ(g.Disconnect(c.from, c.to), 0);
    EXPECT_EQ(g.Word(0), 0u);
    EXPECT_EQ(q->GetOwner(), 0);
  }
}

TEST(RouteSearchTest, MultiwireRouteSwitchesEveryWirePole) {
  TestGraph g;
  g.Ends({"1!H1", "1!L1", "1!H2", "1!L2"});
  auto* hi = g.Pole("1!K#0", "1!H1", {{"1!H2", 6}}, 1);
  auto* lo = g.Pole("1!K#1", "1!L1", {{"1!L2", 7}}, 1);
  TestGraph::Siblings({hi, lo});
  auto wires = [&](const std::string& h, const std::string& l) {
    std::vector<path::BaseChannel*> slots(8, nullptr);
    slots[0] = g.Ch(h);
    slots[1] = g.Ch(l);
    return std::make_unique<path::MetaChannel>(slots);
  };
  auto& metas = g.table.MultiwireChannels();
  metas["1!M1"] = wires("1!H1", "1!L1");
  metas["1!M2"] = wires("1!H2", "1!L2");
  auto meta = std::make_unique<path::MetaConnection>(std::vector<path::BaseConnection*>{hi, lo},
                                                     std::vector<std::vector<int>>{{0, 0}});
  meta->SetCommon(metas["1!M1"].get());
  meta->SetThrow(0, metas["1!M2"].get());
  metas["1!M1"]->AddConnection(meta.get());
  metas["1!M2"]->AddConnection(meta.get());
  g.table.MultiwireConnections().push_back(std::move(meta));
  g.Finish();

  ASSERT_EQ(g.Connect("1!M1", "1!M2"), 0);
  EXPECT_EQ(g.Word(1), (1u << 6) | (1u << 7));
  const std::int32_t id = g.table.Routes().begin()->second.routeId;
  EXPECT_EQ(hi->GetOwner(), id);
  EXPECT_EQ(g.Find("1!L2")->GetOwner(), id);
  // The single wires are held as well.
  EXPECT_EQ(g.Connect("1!H1", "1!H2"), kErrNoPathFound);
  ASSERT_EQ(g.Disconnect("1!M2", "1!M1"), 0);
  EXPECT_EQ(g.Word(1), 0u);
  EXPECT_EQ(lo->GetOwner(), 0);

  std::vector<std::string> names;
  EXPECT_EQ(g.table.GetSubchannels("1!M1", names), 0);
  EXPECT_EQ(names, (Names{"1!H1", "1!L1"}));
}

// S reaches the target only through Y, which the queue holds behind `fan` copies of X: a pole from
// S lists X as every one of its throws. The search expands S, every X entry, then Y.
TEST(RouteSearchTest, SearchGivesUpAfterTheExpansionLimit) {
  for (const int fan : {kSearchStepLimit - 2, kSearchStepLimit - 1}) {
    SCOPED_TRACE(fan);
    TestGraph g;
    g.Ends({"S", "T"});
    auto big = std::make_unique<path::BaseConnection>(fan);
    big->SetCommon(g.Ch("S"));
    g.Ch("S")->AddConnection(big.get());
    for (int i = 0; i < fan; ++i) big->SetThrow(i, g.Ch("X"));
    g.Ch("X")->AddConnection(big.get());
    g.table.Connections().push_back(std::move(big));
    g.Relay("S", "Y", 0);
    g.Relay("Y", "T", 1);
    g.Finish();

    path::RouteSearch search;
    const bool found = search.FindRoute(g.Find("S"), g.Find("T"), path::NextRouteId()) != nullptr;
    EXPECT_EQ(found, fan == kSearchStepLimit - 2);
  }
}

TEST(RouteSearchTest, CapabilityTestsClaimNothingAndUseFreshIds) {
  TestGraph g;
  BuildMultiplexer(g);
  const std::int32_t before = path::NextRouteId();
  EXPECT_EQ(g.CanConnect("CH1", "COM"), path::kPathAvailable);
  EXPECT_EQ(g.CanConnect("CH1", "COM"), path::kPathAvailable);
  EXPECT_EQ(path::NextRouteId(), before + 3);
  EXPECT_EQ(OwnerOf(g, "BUS"), 0);
  EXPECT_EQ(g.images[0].WordCount(), 0);
  EXPECT_EQ(g.Connect("CH1", "COM"), 0);
}

// The search works on its own copy of the graph: a change made directly on a channel or pole
// after a search must show in the next one.
TEST(RouteSearchTest, SearchFollowsChangesMadeOutsideIt) {
  struct Case {
    std::string name;
    std::function<void(TestGraph&)> build;
    std::string from, to;
    std::function<void(TestGraph&)> change;
    std::int32_t before, after;
  };
  const std::vector<Case> cases = {
      {"bus held by another route", BuildMultiplexer, "CH1", "COM",
       [](TestGraph& g) { g.Ch("BUS")->SetOwner(99, true); }, path::kPathAvailable,
       path::kPathUnsupported},
      {"pole held by another route", BuildMultiplexer, "CH1", "COM",
       [](TestGraph& g) { g.table.Connections()[0]->SetOwner(99, true); }, path::kPathAvailable,
       path::kPathUnsupported},
      {"end point made a hop", BuildMultiplexer, "CH1", "EXT",
       [](TestGraph& g) { g.Ch("COM")->SetEndpointAllowed(false); }, path::kPathUnsupported,
       path::kPathAvailable},
      {"crosspoint on the target held", BuildMatrix, "R1", "C2",
       [](TestGraph& g) { g.table.Connections()[4]->SetOwner(99, true); }, path::kPathAvailable,
       path::kPathUnsupported},
      {"wire declared between end points", BuildMatrix, "R1", "R2",
       [](TestGraph& g) { ASSERT_EQ(g.table.ExternalConnection(g.Find("C1"), g.Find("C3")), 0); },
       path::kPathUnsupported, path::kPathAvailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestGraph g;
    c.build(g);
    EXPECT_EQ(g.CanConnect(c.from, c.to), c.before);
    c.change(g);
    EXPECT_EQ(g.CanConnect(c.from, c.to), c.after);
  }
}

TEST(RouteSearchTest, RouteListsRunFromTheFarEnd) {
  TestGraph g;
  BuildMatrix(g);
  ASSERT_EQ(g.Connect("R1", "C2"), 0);
  ASSERT_EQ(g.Connect("C1", "C3"), 0);
  for (const auto& [ends, route] : g.table.Routes()) {
    std::vector<path::Channel*> list;
    ASSERT_TRUE(g.table.Search().RouteToChannelList(route, list));
    EXPECT_EQ(list.front(), route.channels.back());
    EXPECT_EQ(list.back(), route.channels.front());
    EXPECT_EQ(list.size(), route.foundEnd == route.appliedHead ? 2u : 3u);
  }
}

// A claim works out the whole chain of predecessor marks before it writes anything: a chain that
// breaks off, or ends at a pole that does not touch the start, claims nothing.
TEST(RouteSearchTest, BrokenChainClaimsNothing) {
  TestGraph g;
  g.Ends({"S", "T"});
  auto* c1 = g.Relay("S", "A", 1);
  auto* c2 = g.Relay("A", "B", 2);
  auto* c3 = g.Relay("B", "T", 3);
  auto* other = g.Relay("Z", "W", 4);
  g.Finish();
  struct Case {
    std::string name;
    path::Connection* beforeEnd;  // the common predecessor given to the pole at T
    path::Connection* beforeThat;
  };
  const std::vector<Case> cases = {
      {"head does not touch the start", c2, nullptr},
      {"chain leaves the path", other, nullptr},
      {"intact", c2, c1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto& conn : g.table.Connections()) conn->Reset();
    path::RouteSearch search;
    search.Marks(c3).commonPredecessor = c.beforeEnd;
    search.Marks(c2).commonPredecessor = c.beforeThat;
    path::RelayImages images(1);
    images[0].SetWord(0, 0x100);
    images[0].MarkUnchanged();
    path::Connection* head = search.ApplyRoute(images, c3, g.Find("S"), g.Find("T"), 77, true);
    if (c.name == "intact") {
      EXPECT_EQ(head, c1);
      EXPECT_EQ(images[0].GetWord(0), 0x100u | 0b1110u);
      EXPECT_EQ(c3->GetOwner(), 77);
      continue;
    }
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(images[0].GetWord(0), 0x100u);
    EXPECT_EQ(images[0].ChangedWordCount(), 0);
    for (auto& conn : g.table.Connections()) EXPECT_EQ(conn->GetOwner(), 0);
    for (const char* ch : {"S", "A", "B", "T"}) EXPECT_EQ(OwnerOf(g, ch), 0);
  }
}

TEST(RouteSearchTest, RouteIdsStayUniqueAcrossThreads) {
  constexpr int kThreads = 4;
  constexpr int kIds = 20000;
  std::vector<std::vector<std::int32_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&ids, t] {
      for (int i = 0; i < kIds; ++i) {
        ids[t].push_back(path::NextRouteId());
        path::NextSearchGeneration();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::int32_t> all;
  for (const auto& list : ids) {
    EXPECT_TRUE(std::ranges::is_sorted(list));
    all.insert(list.begin(), list.end());
  }
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kIds));
  EXPECT_GT(*all.begin(), 0);
}

}  // namespace
