// The request and reply shapes of the system sub-driver, one table per shape over the route
// items: what a getter hands out, what a setter caches and what an instrument operation returns
// when the reply carries no payload, a negative or a positive status word, when the sub-driver is
// not initialised, when the output is missing and when the item's name is empty.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "libzelk/system/routing.h"
#include "tests/support/thrown.h"
#include "tests/system/system_fixture.h"

namespace system_test {
namespace {

using testing_support::Thrown;

constexpr std::int32_t kRefused = static_cast<std::int32_t>(0x80038001);
constexpr std::int32_t kWarning = 0x00038001;

// Route items with a name and without one: the lists are ",LXI2" and ",ALARM0".
class ShapesTest : public SystemTest {
 public:
  ShapesTest() {
    SetList(sim::system_code::kRouteDestinationList, ",LXI2");
    SetList(sim::system_code::kRouteAlarmList, ",ALARM0");
    routing.routeDestinations->RefreshList();
    routing.routeAlarms->RefreshList();
    Forget();
  }

  LibSystemInstrumentSpecificRouteDestination* Destination(bool named) {
    return routing.routeDestinations->get_Item(named ? "LXI2" : "");
  }
  LibSystemInstrumentSpecificRouteAlarm* Alarm(bool named) {
    return routing.routeAlarms->get_Item(named ? "ALARM0" : "");
  }
  lxi::RouteDestinationRecord& DestinationRecord(bool named) {
    return state_.routeDestinationRecords[named ? 1 : 0];
  }
  lxi::RouteAlarmRecord& AlarmRecord(bool named) {
    return state_.routeAlarmRecords[named ? 1 : 0];
  }

  ImpSystemInstrumentSpecificRouting routing{session_, state_};
};

// What the call returned, or the code it threw.
template <typename Call>
std::int32_t Status(Call call) {
  std::int32_t rc = 0;
  const std::int32_t thrown = Thrown([&] { rc = call(); });
  return thrown != 0 ? thrown : rc;
}

enum class Scenario { kNoPayload, kNegative, kPositive, kNotInitialized, kNullOutput, kEmptyName };

const char* NameOf(Scenario s) {
  switch (s) {
    case Scenario::kNoPayload: return "no payload";
    case Scenario::kNegative: return "negative status";
    case Scenario::kPositive: return "positive status";
    case Scenario::kNotInitialized: return "not initialised";
    case Scenario::kNullOutput: return "null output";
    case Scenario::kEmptyName: return "empty name";
  }
  return "?";
}

// Sets the instrument's answer to `code` for the scenario.
void Arrange(ShapesTest& t, Scenario s, std::uint32_t code, const sim::Bytes& value) {
  t.sim().ClearFaults();
  switch (s) {
    case Scenario::kNoPayload:
      t.Answer(code, 0, value);
      t.sim().Inject(sim::Fault(sim::FaultKind::kNoPayload).OnCode(code));
      break;
    case Scenario::kNegative: t.Answer(code, kRefused, value); break;
    case Scenario::kPositive: t.Answer(code, kWarning, value); break;
    default: t.Answer(code, 0, value); break;
  }
  t.state_.SetInitialized(s != Scenario::kNotInitialized);
}

// The result of a call: the code it returned or threw, what it handed out and how many requests
// reached the instrument.
struct Outcome {
  std::int32_t status;
  std::string shown;
  std::size_t sent;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "{status 0x" << std::hex << static_cast<std::uint32_t>(o.status) << std::dec << ", \""
      << o.shown << "\", " << o.sent << " sent}";
}

TEST_F(ShapesTest, Getters) {
  // Every getter's cached value is "cached" in its own type, the instrument answers "replied".
  struct Getter {
    const char* what;
    std::uint32_t code;
    sim::Bytes reply;  // the value field the instrument sends
    std::function<std::int32_t(ShapesTest&, bool named, bool null_output, std::string* shown)> call;
    // The outcome per scenario, in the order of Scenario.
    std::vector<Outcome> expected;
  };
  const auto drive_mode = [](ShapesTest& t, bool named, bool null_output, std::string* shown) {
    t.DestinationRecord(named).DriveMode.value = 4;
    std::int32_t mode = -1;
    const std::int32_t rc =
        Status([&] { return t.Destination(named)->get_DriveMode(null_output ? nullptr : &mode); });
    *shown = std::to_string(mode);
    return rc;
  };
  const auto repeat_count = [](ShapesTest& t, bool named, bool null_output, std::string* shown) {
    t.AlarmRecord(named).RepeatCount.value = 4;
    std::int32_t count = -1;
    const std::int32_t rc =
        Status([&] { return t.Alarm(named)->get_RepeatCount(null_output ? nullptr : &count); });
    *shown = std::to_string(count);
    return rc;
  };
  const auto path = [](ShapesTest& t, bool named, bool null_output, std::string* shown) {
    t.DestinationRecord(named).DestinationPath.value = "4";
    *shown = "-1";
    return Status(
        [&] { return t.Destination(named)->get_DestinationPath(null_output ? nullptr : shown); });
  };
  const Getter getters[] = {
      // Output preset: the reply's value is unpacked into the output, also with a refusal.
      {"preset (drive mode)", sim::system_code::kGetDriveMode, Args().I32(9), drive_mode,
       {{0, "4", 1}, {kRefused, "9", 1}, {kWarning, "9", 1}, {kErrNotInitialized, "4", 0},
        {kErrNullPointer, "-1", 0}, {kErrNullPointer, "4", 0}}},
      // Preset until success; no name guard: an empty name is asked for all the same.
      {"preset until success (repeat count)", sim::system_code::kGetAlarmRepeat, Args().I32(9),
       repeat_count,
       {{0, "4", 1}, {kRefused, "4", 1}, {kWarning, "9", 1}, {kErrNotInitialized, "4", 0},
        {kErrNullPointer, "-1", 0}, {0, "9", 1}}},
      // A text: the reply's after a success, the cached one otherwise, handed out in any case.
      {"text (destination path)", sim::system_code::kGetDestinationPath, Args().Text("9"), path,
       {{0, "4", 1}, {kRefused, "4", 1}, {kWarning, "9", 1}, {kErrNotInitialized, "4", 0},
        {kErrNullPointer, "-1", 0}, {kErrNullPointer, "4", 0}}},
  };
  for (const Getter& g : getters) {
    for (int i = 0; i < 6; ++i) {
      const auto s = static_cast<Scenario>(i);
      SCOPED_TRACE(std::string(g.what) + ", " + NameOf(s));
      Arrange(*this, s, g.code, g.reply);
      Forget();
      Outcome got{};
      const bool named = s != Scenario::kEmptyName;
      got.status = g.call(*this, named, s == Scenario::kNullOutput, &got.shown);
      got.sent = Received().size();
      EXPECT_EQ(got, g.expected[static_cast<std::size_t>(i)]);
    }
  }
}

TEST_F(ShapesTest, Setters) {
  struct Setter {
    const char* what;
    std::uint32_t code;
    std::function<std::int32_t(ShapesTest&, bool named, std::string* cached)> call;
    std::vector<Outcome> expected;  // per scenario but the missing output
  };
  const auto drive_mode = [](ShapesTest& t, bool named, std::string* cached) {
    const std::int32_t rc = Status([&] { return t.Destination(named)->put_DriveMode(2); });
    const auto& value = t.DestinationRecord(named).DriveMode;
    *cached = std::to_string(value.value) + (value.valid ? " valid" : "");
    return rc;
  };
  const auto enabled = [](ShapesTest& t, bool named, std::string* cached) {
    const std::int32_t rc = Status([&] { return t.Alarm(named)->put_Enabled(true); });
    const auto& value = t.AlarmRecord(named).Enabled;
    *cached = std::to_string(value.value) + (value.valid ? " valid" : "");
    return rc;
  };
  const Setter setters[] = {
      {"drive mode", sim::system_code::kSetDriveMode, drive_mode,
       {{0, "2 valid", 1}, {kRefused, "2 valid", 1}, {kWarning, "2 valid", 1},
        {kErrNotInitialized, "2 valid", 0}, {kErrNullPointer, "2 valid", 0}}},
      // No name guard: sent for an empty name too.
      {"alarm enabled", sim::system_code::kSetAlarmEnabled, enabled,
       {{0, "1 valid", 1}, {kRefused, "1 valid", 1}, {kWarning, "1 valid", 1},
        {kErrNotInitialized, "1 valid", 0}, {0, "1 valid", 1}}},
  };
  const Scenario scenarios[] = {Scenario::kNoPayload, Scenario::kNegative, Scenario::kPositive,
                                Scenario::kNotInitialized, Scenario::kEmptyName};
  for (const Setter& c : setters) {
    for (std::size_t i = 0; i < std::size(scenarios); ++i) {
      SCOPED_TRACE(std::string(c.what) + ", " + NameOf(scenarios[i]));
      Arrange(*this, scenarios[i], c.code, {});
      Forget();
      Outcome got{};
      got.status = c.call(*this, scenarios[i] != Scenario::kEmptyName, &got.shown);
      got.sent = Received().size();
      EXPECT_EQ(got, c.expected[i]);
    }
  }
}

TEST_F(ShapesTest, InstrumentOperations) {
  struct Operation {
    const char* what;
    std::uint32_t code;
    std::function<std::int32_t(ShapesTest&, bool named)> call;
    std::vector<Outcome> expected;  // per scenario but the missing output
  };
  const Operation operations[] = {
      {"pulse", sim::system_code::kPulse,
       [](ShapesTest& t, bool named) { return Status([&] { return t.Destination(named)->Pulse(); }); },
       {{0, "", 1}, {kRefused, "", 1}, {kWarning, "", 1}, {kErrNotInitialized, "", 0},
        {kErrNullPointer, "", 0}}},
      // The records show every line off whatever the instrument said.
      {"disable every destination", sim::system_code::kDisableDestinations,
       [](ShapesTest& t, bool) {
         t.DestinationRecord(true).DriveMode.value = 0;
         const std::int32_t rc = Status([&] { return t.routing.routeDestinations->DisableAll(); });
         EXPECT_EQ(t.DestinationRecord(true).DriveMode.value, 1);
         EXPECT_FALSE(t.DestinationRecord(true).DriveMode.valid);
         return rc;
       },
       {{0, "", 1}, {kRefused, "", 1}, {kWarning, "", 1}, {kErrNotInitialized, "", 0},
        {0, "", 1}}},
  };
  const Scenario scenarios[] = {Scenario::kNoPayload, Scenario::kNegative, Scenario::kPositive,
                                Scenario::kNotInitialized, Scenario::kEmptyName};
  for (const Operation& c : operations) {
    for (std::size_t i = 0; i < std::size(scenarios); ++i) {
      SCOPED_TRACE(std::string(c.what) + ", " + NameOf(scenarios[i]));
      Arrange(*this, scenarios[i], c.code, {});
      Forget();
      Outcome got{};
      got.status = c.call(*this, scenarios[i] != Scenario::kEmptyName);
      got.sent = Received().size();
      EXPECT_EQ(got, c.expected[i]);
    }
  }
}

}  // namespace
}  // namespace system_test
