#include <gtest/gtest.h>

#include <functional>

#include "libzelk/path/route_status.h"
#include "tests/path/test_graph.h"

namespace {

using namespace path;
using test_graph::TestGraph;
using Names = std::vector<std::string>;

// Columns C1..C3 and source rows S1, S2 reach every column directly; the configuration row X
// joins columns; CFG is a configuration channel that is also a source.
void BuildTable(TestGraph& g) {
  g.Ends({"C1", "C2", "C3"});
  g.End("S1", true);
  g.End("S2", true);
  g.Ch("CFG")->InitSource(true);
  int bit = 0;
  for (const char* col : {"C1", "C2", "C3"}) {
    g.Relay("S1", col, bit++);
    g.Relay("S2", col, bit++);
    g.Relay("X", col, bit++);
    g.Relay("CFG", col, bit++);
  }
  g.End("LONE");  // no relay reaches it
  g.Finish();
}

TEST(RouteTableTest, CanConnectAnswersEachCapability) {
  TestGraph g;
  BuildTable(g);
  ASSERT_EQ(g.table.AddExcludeList("ex", std::vector<Channel*>{g.Find("C2"), g.Find("C3")}), 0);
  ASSERT_EQ(g.Connect("C1", "C2"), 0);
  struct Case {
    const char* a;
    const char* b;
    std::int32_t capability;
  };
  const std::vector<Case> cases = {
      {"C1", "C1", kPathUnsupported},
      {"CFG", "S1", kPathChannelNotAvailable},  // configuration wins over two sources
      {"S1", "S2", kPathSourceConflict},
      {"C2", "C3", kPathUnsupported},  // excluded
      {"C2", "C1", kPathExists},
      {"S1", "C3", kPathAvailable},
      {"C3", "LONE", kPathUnsupported},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(g.CanConnect(c.a, c.b), c.capability) << c.a << " " << c.b;
  }
  EXPECT_EQ(g.table.CanConnect(nullptr, g.Find("C1")), kPathUnsupported);
}

TEST(RouteTableTest, OperationsReturnTheirStatus) {
  TestGraph g;
  BuildTable(g);
  struct Step {
    const char* what;
    std::function<std::int32_t()> run;
    std::int32_t status;
  };
  // clang-format off
  const std::vector<Step> steps = {
      {"connect to itself", [&] { return g.Connect("C1", "C1"); }, kErrChannelToItself},
      {"configuration end", [&] { return g.Connect("C1", "X"); }, kErrConfigurationChannelEndpoint},
      {"two sources", [&] { return g.Connect("S1", "S2"); }, kErrSourceConflict},
      {"no route", [&] { return g.Connect("C1", "LONE"); }, kErrNoPathFound},
      {"connect", [&] { return g.Connect("C2", "C1"); }, 0},
      {"again, other order", [&] { return g.Connect("C1", "C2"); }, kErrPathExists},
      {"explicit, same ends", [&] { return g.SetPath({"C1", "X", "C2"}); }, kErrPathExists},
      {"empty path", [&] { return g.SetPath({}); }, kErrEmptyPathList},
      {"one-channel path", [&] { return g.SetPath({"C3"}); }, kErrChannelToItself},
      {"path without a leg", [&] { return g.SetPath({"C3", "C1"}); }, kErrInvalidPathLeg},
      {"disconnect unknown", [&] { return g.Disconnect("C1", "C3"); }, kErrNoExplicitPath},
      {"disconnect, other order", [&] { return g.Disconnect("C1", "C2"); }, 0},
      {"disconnect twice", [&] { return g.Disconnect("C2", "C1"); }, kErrNoExplicitPath},
      {"duplicate list",
       [&] {
         (void)g.table.AddExcludeList("L", {});
         return g.table.AddExcludeList("L", {});
       },
       kErrDuplicateExcludeList},
      {"remove list", [&] { return g.table.RemoveExcludeList("L"); }, 0},
      {"remove unknown list", [&] { return g.table.RemoveExcludeList("L"); },
       kErrUnknownExcludeList},
      {"null channel", [&] { return g.table.Connect(nullptr, g.Find("C1"), g.images); },
       kErrUnknownChannelName},
      {"disconnect all, empty", [&] { return g.table.DisconnectAll(g.images); }, 0},
  };
  // clang-format on
  for (const auto& step : steps) EXPECT_EQ(step.run(), step.status) << step.what;
  EXPECT_TRUE(g.table.Routes().empty());
  EXPECT_EQ(g.Word(0), 0u);
}

TEST(RouteTableTest, ExcludeListBlocksUntilRemoved) {
  TestGraph g;
  BuildTable(g);
  ASSERT_EQ(
      g.table.AddExcludeList("ex", std::vector<Channel*>{g.Find("C1"), g.Find("C3"), g.Find("C1")}),
      0);
  EXPECT_TRUE(g.table.IsExcluded(g.Find("C3"), g.Find("C1")));
  EXPECT_FALSE(g.table.IsExcluded(g.Find("C1"), g.Find("C2")));
  EXPECT_EQ(g.Connect("C1", "C3"), kErrExcludeListViolated);
  EXPECT_EQ(g.SetPath({"C3", "X", "C1"}), kErrExcludeListViolated);
  EXPECT_EQ(g.Connect("C1", "C2"), 0);
  ASSERT_EQ(g.table.RemoveExcludeList("ex"), 0);
  EXPECT_EQ(g.Disconnect("C1", "C2"), 0);
  EXPECT_EQ(g.Connect("C1", "C3"), 0);
}

// Two sources must not meet through a channel they share: what is already tied to either end
// counts, through routes and external wires alike.
TEST(RouteTableTest, SourcesNeverMeetThroughASharedEndPoint) {
  TestGraph g;
  BuildTable(g);
  ASSERT_EQ(g.Connect("S1", "C1"), 0);
  EXPECT_EQ(g.CanConnect("S2", "C1"), kPathSourceConflict);
  EXPECT_EQ(g.Connect("S2", "C1"), kErrSourceConflict);
  // Further away: C1 joined to C2, then S2 onto C2.
  ASSERT_EQ(g.Connect("C1", "C2"), 0);
  EXPECT_EQ(g.Connect("C2", "S2"), kErrSourceConflict);
  EXPECT_EQ(g.SetPath({"S2", "C2"}), kErrSourceConflict);
  // Channels already in the same net may be joined again.
  EXPECT_EQ(g.Connect("S1", "C2"), 0);

  // An external wire is held to the same rule.
  EXPECT_EQ(g.table.ExternalConnection(g.Find("S2"), g.Find("C1")), kErrSourceConflict);
  EXPECT_EQ(g.table.ExternalConnection(g.Find("C3"), g.Find("S2")), 0);
  ASSERT_EQ(g.Disconnect("S1", "C2"), 0);
  EXPECT_EQ(g.Connect("C2", "S2"), kErrConfigurationChannelEndpoint);  // S2 is wired now
}

TEST(RouteTableTest, ExternalConnectionMakesItsEndsHopsUntilReset) {
  TestGraph g;
  g.Ends({"A", "B", "IN", "OUT"});
  g.Relay("IN", "A", 1);
  g.Relay("B", "OUT", 2);
  g.Finish();
  EXPECT_EQ(g.Connect("IN", "OUT"), kErrNoPathFound);

  ASSERT_EQ(g.table.ExternalConnection(g.Find("A"), g.Find("B")), 0);
  EXPECT_FALSE(g.Find("A")->IsEndpointAllowed());
  EXPECT_EQ(g.table.ExternalConnection(g.Find("A"), g.Find("B")), kErrConfigurationChannelEndpoint);
  EXPECT_EQ(g.table.ExternalConnection(g.Find("B"), g.Find("A")), kErrConfigurationChannelEndpoint);
  EXPECT_EQ(g.table.ExternalConnection(g.Find("A"), g.Find("IN")),
            kErrConfigurationChannelEndpoint);

  // The wire is a hop now, and a route through it holds it.
  ASSERT_EQ(g.Connect("IN", "OUT"), 0);
  EXPECT_EQ(g.Path("IN", "OUT"), (Names{"IN", "A", "B", "OUT"}));
  EXPECT_EQ(g.Word(0), (1u << 1) | (1u << 2));

  // Reset forgets the route without touching the images and drops the held wire.
  g.table.Reset();
  EXPECT_TRUE(g.table.Routes().empty());
  EXPECT_EQ(g.Word(0), (1u << 1) | (1u << 2));
  EXPECT_TRUE(g.Find("A")->IsEndpointAllowed());
  EXPECT_TRUE(g.Find("B")->IsEndpointAllowed());
  EXPECT_EQ(g.Find("A")->GetConnectionCount(), 1);
  EXPECT_EQ(g.Find("IN")->GetOwner(), 0);
  EXPECT_EQ(g.Connect("IN", "OUT"), kErrNoPathFound);
}

TEST(RouteTableTest, ResetRestoresBuiltFlagsAndForgetsListsAndRoutes) {
  TestGraph g;
  BuildTable(g);
  g.Find("C1")->SetEndpointAllowed(false);
  g.Find("S1")->SetSource(false);
  ASSERT_EQ(g.table.AddExcludeList("ex", {}), 0);
  ASSERT_EQ(g.Connect("S1", "C2"), 0);
  g.table.Reset();
  EXPECT_TRUE(g.Find("C1")->IsEndpointAllowed());
  EXPECT_TRUE(g.Find("S1")->IsSource());
  EXPECT_EQ(g.table.RemoveExcludeList("ex"), kErrUnknownExcludeList);
  for (const auto& conn : g.table.Connections()) EXPECT_EQ(conn->GetOwner(), 0);
  EXPECT_EQ(g.Connect("S1", "C2"), 0);

  g.table.Clear();
  EXPECT_EQ(g.Find("C1"), nullptr);
  EXPECT_TRUE(g.table.Connections().empty());
  EXPECT_TRUE(g.table.Routes().empty());
}

TEST(RouteTableTest, DisconnectAllKeepsARouteWhoseReleaseFailed) {
  TestGraph g;
  BuildTable(g);
  ASSERT_EQ(g.Connect("C1", "C2"), 0);  // over X: two poles
  ASSERT_EQ(g.Connect("S1", "C3"), 0);  // one pole
  // Break the first route's record: its far pole no longer leads back to its head.
  for (const auto& [ends, route] : g.table.Routes()) {
    if (route.foundEnd != route.appliedHead) {
      g.table.Search().Marks(route.foundEnd).commonPredecessor = nullptr;
    }
  }
  EXPECT_EQ(g.table.DisconnectAll(g.images), kErrNoPathFound);
  ASSERT_EQ(g.table.Routes().size(), 1u);
  EXPECT_EQ(g.table.Routes().begin()->second.channels.size(), 2u);
  EXPECT_EQ(g.Find("S1")->GetOwner(), 0);
  EXPECT_NE(g.Find("X")->GetOwner(), 0);  // the kept route still holds its relays
  EXPECT_EQ(g.Disconnect("C1", "C2"), kErrNoPathFound);
  EXPECT_EQ(g.table.Routes().size(), 1u);
}

TEST(RouteTableTest, FindsChannelsAndSubchannelsByExactName) {
  TestGraph g;
  auto* hi = g.End("3!HI");
  auto* lo = g.End("3!LO");
  g.table.MultiwireChannels()["3!CH"] =
      std::make_unique<MetaChannel>(std::vector<BaseChannel*>{nullptr, hi, nullptr, lo});
  g.End("3!CH");  // a single channel of the same name is shadowed
  EXPECT_EQ(g.Find("3!CH"), g.table.MultiwireChannels()["3!CH"].get());
  EXPECT_EQ(g.Find("3!HI"), hi);
  EXPECT_EQ(g.Find("HI"), nullptr);

  std::vector<std::string> names{"kept"};
  EXPECT_EQ(g.table.GetSubchannels("3!CH", names), 0);
  EXPECT_EQ(names, (Names{"kept", "3!HI", "3!LO"}));
  EXPECT_EQ(g.table.GetSubchannels("3!HI", names), kErrUnknownChannelName);
  EXPECT_EQ(names.size(), 3u);
}

}  // namespace
