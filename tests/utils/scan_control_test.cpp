// What the switch and DMM scans share: the rule that programs the trigger roles, the start
// payload, and the wait for the end of a scan against the simulated scan engine.
#include "libzelk/utils/scan_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "libzelk/status/status.h"
#include "libzelk/utils/scan_buffer.h"
#include "sim/scan_engine.h"
#include "tests/support/sim_harness.h"
#include "tests/utils/sim_client.h"

namespace utils_test {
namespace {

using Route = std::pair<std::int32_t, std::int32_t>;
using Roles = std::array<std::int32_t, 6>;

// ---- The role rule ----

struct RoleCase {
  const char* what;
  Roles before;
  std::int32_t role;
  std::int32_t value;
  std::vector<Route> sent;
  std::int32_t result;
  Roles after;
};

const RoleCase kRoleCases[] = {
    {"a plain input is routed to its value",
     {1, 0, 1, 0, 1, 0},
     3,
     1002,
     {{3, 1002}},
     0,
     {1, 0, 1002, 0, 1, 0}},
    {"an immediate input follows its wired output",
     {1, 0, 1, 1003, 1, 0},
     3,
     1,
     {{3, 1003}},
     0,
     {1, 0, 1, 1003, 1, 0}},
    {"an output with an immediate partner routes the partner too",
     {1, 0, 1, 0, 1, 0},
     4,
     1005,
     {{4, 1005}, {3, 1005}},
     0,
     {1, 0, 1, 1005, 1, 0}},
    {"an output turned off sends its immediate partner back to immediate",
     {1, 0, 1, 1005, 1, 0},
     4,
     0,
     {{4, 0}, {3, 1}},
     0,
     {1, 0, 1, 0, 1, 0}},
    {"an output whose partner waits leaves the partner alone",
     {1, 0, 3, 0, 1, 0},
     4,
     1005,
     {{4, 1005}},
     0,
     {1, 0, 3, 1005, 1, 0}},
    {"a value another role holds clashes",
     {1, 0, 1, 0, 1, 1000},
     4,
     1000,
     {},
     kErrTriggerInUse,
     {1, 0, 1, 0, 1, 1000}},
    {"0 and 1 never clash", {1, 0, 1, 0, 1, 0}, 2, 0, {{2, 0}, {1, 1}}, 0, {1, 0, 1, 0, 1, 0}},
    {"a role outside 1 to 6",
     {1, 0, 1, 0, 1, 0},
     7,
     1,
     {},
     kErrInternalNullPointer,
     {1, 0, 1, 0, 1, 0}},
    {"a negative partner",
     {1, 0, 1, -1, 1, 0},
     3,
     1,
     {},
     kErrInternalNullPointer,
     {1, 0, 1, -1, 1, 0}},
};

TEST(TriggerRoles, SetRoleSendsTheRoutesOfTheRuleAndCachesTheValue) {
  for (const RoleCase& c : kRoleCases) {
    SCOPED_TRACE(c.what);
    utils::TriggerRoles roles;
    roles.values = c.before;
    std::vector<Route> sent;
    const auto record = [&](std::int32_t role, std::int32_t value) {
      sent.emplace_back(role, value);
      return 0;
    };
    EXPECT_EQ(utils::SetTriggerRole(roles, c.role, c.value, record), c.result);
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(roles.values, c.after);
  }
}

TEST(TriggerRoles, AFailedRouteLeavesTheCache) {
  utils::TriggerRoles roles;
  std::vector<Route> sent;
  // The output goes through, its partner's route fails: the output's value is not cached.
  const auto fail_second = [&](std::int32_t role, std::int32_t value) {
    sent.emplace_back(role, value);
    return sent.size() == 2 ? kNetTimeout : 0;
  };
  EXPECT_EQ(utils::SetTriggerRole(roles, utils::kSecondaryOutput, 1001, fail_second), kNetTimeout);
  EXPECT_EQ(roles.values, utils::TriggerRoles::kResetValues);
}

TEST(TriggerRoles, AWarnedRouteIsRoutedAndItsWarningKept) {
  constexpr std::int32_t kWarned = 0x00010005;
  struct Case {
    const char* what;
    std::int32_t role;
    std::vector<std::int32_t> answers;  // the sender's status for each route, in order
    std::size_t sent;
    std::int32_t result;
    Roles after;
  };
  const Case cases[] = {
      {"the output warns: its partner follows", 4, {kWarned, 0}, 2, kWarned, {1, 0, 1, 1005, 1, 0}},
      {"the partner warns", 4, {0, kWarned}, 2, kWarned, {1, 0, 1, 1005, 1, 0}},
      {"an input's one route warns", 3, {kWarned}, 1, kWarned, {1, 0, 1005, 0, 1, 0}},
      {"a failure after the warning wins",
       4,
       {kWarned, kNetTimeout},
       2,
       kNetTimeout,
       utils::TriggerRoles::kResetValues},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    utils::TriggerRoles roles;
    std::size_t sent = 0;
    const auto answer = [&](std::int32_t, std::int32_t) { return c.answers.at(sent++); };
    EXPECT_EQ(utils::SetTriggerRole(roles, c.role, 1005, answer), c.result);
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(roles.values, c.after);
  }
}

TEST(TriggerRoles, ReadBackExpectationsAndMasks) {
  utils::TriggerRoles roles;
  roles.values = {1, 1004, 3, 0, 1002, 0};
  EXPECT_EQ(roles.ExpectedRoute(1), 1004);  // immediate, follows its output
  EXPECT_EQ(roles.ExpectedRoute(3), 3);
  EXPECT_EQ(roles.ExpectedRoute(5), 1002);
  EXPECT_EQ(roles.ExpectedRoute(2), 1004);
  EXPECT_EQ(roles.InputMask(), 8 | 32);
  EXPECT_TRUE(roles.HasSoftwareInput());
  std::int32_t value = 0;
  EXPECT_EQ(roles.Get(0, &value), kErrInternalNullPointer);
  EXPECT_EQ(roles.Get(2, &value), 0);
  EXPECT_EQ(value, 1004);
}

// ---- The start payload ----

TEST(ScanStart, RepeatDelaySplitAndMask) {
  utils::TriggerRoles roles;  // every input immediate: nothing waits
  utils::ScanStart s = utils::MakeScanStart(true, 7, 1500.5, roles, 34);
  EXPECT_EQ(s.repeat, -1);
  EXPECT_EQ(s.seconds, 1);
  EXPECT_EQ(s.nanoseconds, 500500000);
  EXPECT_EQ(s.mask, 0);

  roles.values = {3, 0, 1000, 0, 1001, 0};  // all three inputs wait
  s = utils::MakeScanStart(false, 7, 250.0, roles, 34);
  EXPECT_EQ(s.repeat, 7);
  EXPECT_EQ(s.seconds, 0);
  EXPECT_EQ(s.nanoseconds, 250000000);
  EXPECT_EQ(s.mask, 34);  // bit 3 is not in the start mask
  EXPECT_EQ(utils::MakeScanStart(false, 0, 0.0, roles, 0).mask, 0);
}

TEST(ScanStart, DelaysTheStartCannotCarry) {
  EXPECT_TRUE(utils::IsValidScanDelay(0.0));
  EXPECT_TRUE(utils::IsValidScanDelay(utils::kMaxScanDelayMs));
  EXPECT_FALSE(utils::IsValidScanDelay(-0.5));
  EXPECT_FALSE(utils::IsValidScanDelay(std::nan("")));
  EXPECT_FALSE(utils::IsValidScanDelay(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(utils::IsValidScanDelay(utils::kMaxScanDelayMs * 2));
  const utils::ScanStart s = utils::MakeScanStart(false, 0, utils::kMaxScanDelayMs, {}, 0);
  EXPECT_EQ(s.seconds, 2147483647);
  EXPECT_EQ(s.nanoseconds, 0);
}

// ---- The wait, against the simulated engines of two switch modules ----

constexpr int kMux = 3;
constexpr int kMatrix = 4;
constexpr std::int32_t kSpent = static_cast<std::int32_t>(0x80010017);

struct WaitFixture {
  testing_support::SimHarness harness;
  SimClient client{harness.address(), {kMux, kMatrix}};
  const std::vector<std::int32_t> nodes{0, 1};

  // Uploads one relay step to client node `node` and starts it with the primary input on the
  // software trigger, so that the scan waits after its first step.
  void StartWaitingScan(std::int32_t node) {
    utils::scanBuffer list;
    list.Bind(client.get(), node);
    const std::uint32_t word = 1;
    ASSERT_EQ(list.AddRelayWords(0, 1, &word, false, true, true, false), 0);
    ASSERT_EQ(list.AddRelayWords(0, 1, &word, true, false, true, false), 0);
    ASSERT_EQ(list.Flush(), 0);
    ASSERT_EQ(utils::ReadScanListReplies(client.get(), list.TakeChunksSent()), 0);
    ASSERT_EQ(net::Ask({client.get(), node}, utils::request::kSetTriggerRoute, 3, 3, 0), 0);
    ASSERT_EQ(net::Ask({client.get(), node}, utils::request::kStartScan, 0, 0, 0, 0), 0);
  }

  std::vector<std::pair<std::int32_t, std::int32_t>> Slices() {
    std::vector<std::pair<std::int32_t, std::int32_t>> slices;
    for (const auto& r : RequestsOf(harness.sim(), sim::code::kWaitScan)) {
      sim::Reader args(r.args);
      const std::int32_t seconds = args.I32();
      slices.emplace_back(seconds, args.I32());
    }
    return slices;
  }
};

TEST(ScanWait, IdleEnginesGiveBackTheBudgetAndANegativeBudgetIsTheLongest) {
  WaitFixture f;
  std::int32_t remaining = -1;
  EXPECT_EQ(utils::WaitUntilIdle(f.client.get(), f.nodes, &remaining, kSpent), 0);
  EXPECT_GT(remaining, 2147483647 - 1000);
  const std::vector<std::pair<std::int32_t, std::int32_t>> slices{{20, 0}, {20, 0}};
  EXPECT_EQ(f.Slices(), slices);
}

TEST(ScanWait, ASpentBudgetEndsWithItsStatusAndNothingLeft) {
  WaitFixture f;
  f.StartWaitingScan(1);
  std::int32_t remaining = 0;  // one slice of 0 ms
  EXPECT_EQ(utils::WaitUntilIdle(f.client.get(), f.nodes, &remaining, kSpent), kSpent);
  EXPECT_EQ(remaining, 0);
  remaining = 120;  // 0.12 s, asked again on the scanning node until spent
  EXPECT_EQ(utils::WaitUntilIdle(f.client.get(), f.nodes, &remaining, kSpent), kSpent);
  EXPECT_EQ(remaining, 0);
  const auto slices = f.Slices();
  ASSERT_GE(slices.size(), 4u);
  EXPECT_EQ(slices[2], std::make_pair(0, 120000000));
}

TEST(ScanWait, ATriggeredScanEndsTheWait) {
  WaitFixture f;
  f.StartWaitingScan(0);
  ASSERT_EQ(net::Ask({f.client.get(), 0}, utils::request::kSoftwareTrigger), 0);
  std::int32_t remaining = 5000;
  EXPECT_EQ(utils::WaitUntilIdle(f.client.get(), f.nodes, &remaining, kSpent), 0);
  EXPECT_GT(remaining, 4000);
  EXPECT_LE(remaining, 5000);
}

// A warned wait reply says its engine is idle: the wait goes on to the next node, whose scan
// still holds it, and keeps the warning unless a failure (the budget spent) follows.
TEST(ScanWait, AWarnedReplyCountsAsIdleAndTheNextNodeIsWaitedFor) {
  constexpr std::int32_t kWarned = 0x00010005;
  for (const bool second_scans : {false, true}) {
    SCOPED_TRACE(second_scans ? "the second node scans" : "both idle");
    WaitFixture f;
    if (second_scans) f.StartWaitingScan(1);
    f.harness.sim().Inject(sim::Fault(sim::FaultKind::kWarning)
                               .WithStatus(kWarned)
                               .OnCode(sim::code::kWaitScan)
                               .OnNode(kMux));
    // Idle engines give back the budget (but for the time the replies took); a scan holds the
    // wait until it is spent.
    const std::int32_t budget = second_scans ? 150 : 5000;
    std::int32_t remaining = budget;
    EXPECT_EQ(utils::WaitUntilIdle(f.client.get(), f.nodes, &remaining, kSpent),
              second_scans ? kSpent : kWarned);
    if (second_scans) {
      EXPECT_EQ(remaining, 0);
    } else {
      EXPECT_GT(remaining, 0);
      EXPECT_LE(remaining, budget);
    }
    std::vector<int> asked;
    for (const auto& r : RequestsOf(f.harness.sim(), sim::code::kWaitScan)) asked.push_back(r.node);
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[0], kMux);
    EXPECT_EQ(asked[1], kMatrix);
  }
}

TEST(ScanWait, LeftoverIsClampedAndOtherFailuresReturnAtOnce) {
  WaitFixture f;
  int calls = 0;
  // The first slice runs out, the second reports more left over than it lasted.
  f.harness.sim().SetHandler(sim::Scope::kSwitch, sim::code::kWaitScan, [&](sim::Call& call) {
    (void)call.args.I32();
    (void)call.args.I32();
    if (++calls == 1) call.status = static_cast<std::int32_t>(0x80008004);
    call.out.I32(calls == 1 ? 0 : 99).I32(calls == 1 ? 0 : -5);
  });
  std::int32_t remaining = 30000;
  EXPECT_EQ(utils::WaitUntilIdle(f.client.get(), {f.nodes.data(), 1}, &remaining, kSpent), 0);
  EXPECT_EQ(remaining, 10000);  // 30000 - 20000 spent, then the 10000 slice given back whole
  EXPECT_EQ(calls, 2);

  f.harness.sim().SetHandler(sim::Scope::kSwitch, sim::code::kWaitScan, [](sim::Call& call) {
    call.status = static_cast<std::int32_t>(0x80008003);
    call.out.I32(0).I32(0);
  });
  remaining = 700;
  EXPECT_EQ(utils::WaitUntilIdle(f.client.get(), f.nodes, &remaining, kSpent),
            static_cast<std::int32_t>(0x80008003));
  EXPECT_EQ(remaining, 700);
}

}  // namespace
}  // namespace utils_test
