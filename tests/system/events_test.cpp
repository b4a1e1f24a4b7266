// LXI events against the simulated system module: source and slope as a view of the route
// destination's two source lists, one table of list states by operation; the wired-OR bias; the
// collection's own rules (names compared as given).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libzelk/system/events.h"
#include "tests/support/thrown.h"
#include "tests/system/system_fixture.h"

namespace system_test {
namespace {

using testing_support::Thrown;
namespace code = sim::system_code;

class EventsTest : public SystemTest {
 public:
  // The events member is declared further down but is already built when this body runs. The
  // refresh creates the items that get_Item finds, and Forget then removes its list read so that
  // tests see only their own requests.
  EventsTest() {
    events.RefreshList();
    Forget();
  }

  // The requests received, short: "rs"/"ri" reads of the sources / inverted list, "S=x"/"I=x"
  // writes of them, "P=x" the path, "M=n" the drive mode.
  std::vector<std::string> Traffic() {
    std::vector<std::string> out;
    for (const Sent& s : Received()) {
      sim::Reader args(s.second);
      // The payload starts with the destination's name, so it has to be read before the argument
      // that the cases below take from the same reader.
      const std::string name = args.Text();
      switch (s.first) {
        case code::kGetSources: out.push_back("rs"); break;
        case code::kGetInvertedSources: out.push_back("ri"); break;
        case code::kSetSources: out.push_back("S=" + args.Text()); break;
        case code::kSetInvertedSources: out.push_back("I=" + args.Text()); break;
        case code::kSetDestinationPath: out.push_back("P=" + args.Text()); break;
        case code::kSetDriveMode: out.push_back("M=" + std::to_string(args.I32())); break;
        // An unexpected request stays in the result as "?", so it breaks the comparison instead of
        // being skipped.
        default: out.push_back("?"); break;
      }
      EXPECT_EQ(name, "LXI4");
    }
    return out;
  }

  ImpSystemEvents events{session_, state_};
};

TEST_F(EventsTest, SourceAndSlopeAsAViewOfTheTwoLists) {
  struct Lists {
    const char* sources;
    const char* inverted;
  };
  // In order: no source, one plain, one inverted, one in each list, and two in the same list. An
  // event shows a single source with a slope, so the last two cannot be expressed and the getters
  // refuse them.
  const Lists states[] = {{"", ""}, {"LXI1", ""}, {"", "LXI2"}, {"LXI1", "LXI2"}, {"LXI1,LXI3", ""}};
  struct Operation {
    const char* what;
    std::function<std::int32_t(LibSystemEvent&, std::string*)> call;
    // Per list state: the status, what the operation hands out, the traffic.
    struct Outcome {
      std::int32_t status;
      std::string shown;
      std::vector<std::string> traffic;
    };
    std::vector<Outcome> expected;
  };
  const std::vector<std::string> reads = {"rs", "ri"};
  // Changing the slope clears both lists before writing them again, so the source is not in both
  // at any moment. With no source the second pair of writes is empty as well.
  const std::vector<std::string> swap_to = {"S=", "I=", "S=", "I="};
  const auto routed = kErrRoutedSource;
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> all = reads;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const auto slope = [](std::int32_t value) {
    return [value](LibSystemEvent& e, std::string*) { return e.put_Slope(value); };
  };
  // The outcomes follow the order of states. put_Source writes to the list that holds the source
  // now, so " LAN0" goes out as I=LAN0 on an inverted event, and it replaces "LXI1,LXI3" although
  // get_Source refuses that state. put_Slope writes only when the slope changes: 0 on an event
  // with LXI2 inverted sends S=, I=, S=LXI2, I=. Configure reads nothing, clears the opposite list
  // first and gives the same result from each state; a missing source is written as one space.
  const Operation operations[] = {
      {"get_Source",
       [](LibSystemEvent& e, std::string* shown) { return e.get_Source(shown); },
       {{0, "", reads}, {0, "LXI1", reads}, {0, "LXI2", reads}, {routed, "LXI1", reads},
        {routed, "LXI1,LXI3", reads}}},
      {"put_Source LAN0",
       [](LibSystemEvent& e, std::string*) { return e.put_Source(" LAN0"); },
       {{0, "", with({"S=LAN0"})}, {0, "", with({"S=LAN0"})}, {0, "", with({"I=LAN0"})},
        {routed, "", reads}, {0, "", with({"S=LAN0"})}}},
      {"get_Slope",
       [](LibSystemEvent& e, std::string* shown) {
         std::int32_t value = -1;
         // The first call shows whether the slope is refused and what it leaves in value. Only
         // after a success is it called again for its returned status, which is why the accepted
         // states expect the two reads twice and the refused ones once.
         const std::int32_t rc = Thrown([&] { (void)e.get_Slope(&value); });
         *shown = std::to_string(value);  // an output that a refusal leaves alone
         return rc != 0 ? rc : e.get_Slope(&value);
       },
       {{0, "0", with(reads)}, {0, "0", with(reads)}, {0, "1", with(reads)},
        {routed, "-1", reads}, {routed, "-1", reads}}},
      {"put_Slope 0", slope(0),
       {{0, "", with(swap_to)}, {0, "", reads}, {0, "", with({"S=", "I=", "S=LXI2", "I="})},
        {routed, "", reads}, {routed, "", reads}}},
      {"put_Slope 1", slope(1),
       {{0, "", with(swap_to)}, {0, "", with({"S=", "I=", "S=", "I=LXI1"})}, {0, "", reads},
        {routed, "", reads}, {routed, "", reads}}},
      {"put_Slope 2", slope(2),
       {{0, "", reads}, {0, "", reads}, {0, "", reads}, {routed, "", reads}, {routed, "", reads}}},
      {"Configure slope 0",
       [](LibSystemEvent& e, std::string*) { return e.Configure(0, " LAN0 ", "p", 0); },
       std::vector<Operation::Outcome>(5, {0, "", {"I=", "S=LAN0", "P=p", "M=0"}})},
      {"Configure slope 1 without a source",
       [](LibSystemEvent& e, std::string*) { return e.Configure(2, "", "p", 1); },
       std::vector<Operation::Outcome>(5, {0, "", {"S=", "I= ", "P=p", "M=2"}})},
  };
  for (const Operation& op : operations) {
    for (std::size_t i = 0; i < std::size(states); ++i) {
      SCOPED_TRACE(std::string(op.what) + " on \"" + states[i].sources + "\" / \"" +
                   states[i].inverted + "\"");
      // Sets the lists inside the simulated module, replacing whatever the previous operation
      // wrote, so the outcomes do not depend on the order of the table.
      OnModule([&](sim::SystemModule& m) {
        m.settings.destinations["LXI4"].sources = states[i].sources;
        m.settings.destinations["LXI4"].inverted_sources = states[i].inverted;
      });
      Forget();
      std::string shown;
      std::int32_t rc = 0;
      const std::int32_t thrown = Thrown([&] { rc = op.call(*events.get_Item("LXI4"), &shown); });
      // A status may arrive as an exception or as a return value. The thrown one takes precedence,
      // since rc is still 0 when the call did not return.
      EXPECT_EQ(thrown != 0 ? thrown : rc, op.expected[i].status);
      EXPECT_EQ(shown, op.expected[i].shown);
      EXPECT_EQ(Traffic(), op.expected[i].traffic);
    }
  }
}

// A warned reply to the first list read is an answer: each operation reads, shows and writes as
// it does without the warning, and the warning is its result. So is a warned first write of a
// Configure, whose later writes are sent.
TEST_F(EventsTest, AWarnedReplyIsAnAnswerAndItsWarningTheResult) {
  // A positive status is returned, not thrown, so the calls below are made without Thrown and
  // compared directly.
  constexpr std::int32_t kWarned = 0x00010005;
  struct Case {
    const char* what;
    std::uint32_t warned;  // the request whose reply warns
    std::function<std::int32_t(LibSystemEvent&, std::string*)> call;
    std::string shown;
    std::vector<std::string> traffic;
  };
  // The warning falls on the first request of each operation, so the requests after it succeed
  // plainly. The result must still be the warning: put_Slope sends four clean writes after its
  // warned read and may not overwrite the status with 0.
  const Case cases[] = {
      {"get_Source",
       code::kGetSources,
       [](LibSystemEvent& e, std::string* shown) { return e.get_Source(shown); },
       "LXI1",
       {"rs", "ri"}},
      {"get_Slope",
       code::kGetSources,
       [](LibSystemEvent& e, std::string* shown) {
         std::int32_t value = -1;
         const std::int32_t rc = e.get_Slope(&value);
         *shown = std::to_string(value);
         return rc;
       },
       "0",
       {"rs", "ri"}},
      {"put_Slope 1",
       code::kGetSources,
       [](LibSystemEvent& e, std::string*) { return e.put_Slope(1); },
       "",
       {"rs", "ri", "S=", "I=", "S=", "I=LXI1"}},
      {"Configure",
       code::kSetInvertedSources,
       [](LibSystemEvent& e, std::string*) { return e.Configure(0, "LAN0", "p", 0); },
       "",
       {"I=", "S=LAN0", "P=p", "M=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnModule([&](sim::SystemModule& m) {
      m.settings.destinations["LXI4"].sources = "LXI1";
      m.settings.destinations["LXI4"].inverted_sources = "";
    });
    Forget();
    sim().Inject(sim::Fault(sim::FaultKind::kWarning).WithStatus(kWarned).OnCode(c.warned));
    std::string shown;
    EXPECT_EQ(c.call(*events.get_Item("LXI4"), &shown), kWarned);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(Traffic(), c.traffic);
  }
}

TEST_F(EventsTest, MultipleSourcesAreRefusedBeforeAnythingIsRead) {
  auto& lxi4 = *events.get_Item("LXI4");
  EXPECT_EQ(Thrown([&] { (void)lxi4.put_Source("LXI1,LXI2"); }), kErrMultipleSources);
  EXPECT_TRUE(Received().empty());
  // The refused text is kept in the event's record all the same, so the record is written before
  // the source is checked. Only the instrument is left untouched.
  EXPECT_EQ(state_.eventRecords[4].SourcesList.value, "LXI1,LXI2");
  EXPECT_EQ(Thrown([&] { (void)lxi4.Configure(0, "LXI1,LXI2", "", 0); }), kErrMultipleSources);
  EXPECT_TRUE(Received().empty());
}

TEST_F(EventsTest, NamesAsGivenPathModeAndDisableAll) {
  // Unlike the route collections, the events do not put the name in upper case, so "lxi4" is not
  // found although LXI4 is.
  EXPECT_EQ(Thrown([&] { events.get_Item("lxi4"); }), kErrUnknownName);
  ZELKException e;
  EXPECT_EQ(Thrown([&] { events.Add("LXI9"); }, &e), kErrMethodNotSupported);
  auto& lan1 = *events.get_Item("LAN1");
  EXPECT_EQ(lan1.put_DestinationPath("host:5044"), 0);
  EXPECT_EQ(lan1.put_DriveMode(2), 0);
  std::string path;
  std::int32_t mode = -1;
  EXPECT_EQ(lan1.get_DestinationPath(&path), 0);
  EXPECT_EQ(lan1.get_DriveMode(&mode), 0);
  EXPECT_EQ(path, "host:5044");
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(events.DisableAll(), 0);
  EXPECT_EQ(lan1.get_DriveMode(&mode), 0);
  // DisableAll took the drive mode from 2 to 1, first as read back through the event and then in
  // its record. Record 9 is LAN1's, with LXI0 to LXI7 at 0 to 7 and LAN0 at 8.
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(state_.eventRecords[9].DriveMode.value, 1);
  std::int32_t count = 0;
  EXPECT_EQ(events.get_Count(&count), 0);
  EXPECT_EQ(count, 22);
}

TEST_F(EventsTest, WiredOrBiasIsOneByteWidenedUnsigned) {
  // Only the low byte is sent, so 0x1FF goes out as 0xFF, while the state keeps the full value as
  // given. Reading back gives 255 and not -1, because the byte is widened without a sign.
  EXPECT_EQ(events.put_WiredOrBiasMode(0x1FF), 0);
  EXPECT_EQ(Received(), (std::vector<Sent>{{code::kSetWiredOrBias, {0xFF}}}));
  EXPECT_EQ(state_.wiredOrBiasMode.value, 0x1FF);
  std::int32_t mode = -1;
  EXPECT_EQ(events.get_WiredOrBiasMode(&mode), 0);
  EXPECT_EQ(mode, 255);
  // A reply without the byte reads as 0.
  sim().Inject(sim::Fault(sim::FaultKind::kNoPayload).OnCode(code::kGetWiredOrBias));
  // The variable still holds 255 from the previous read, so the 0 checked next shows that the call
  // wrote its output even though the reply was empty.
  EXPECT_EQ(events.get_WiredOrBiasMode(&mode), 0);
  EXPECT_EQ(mode, 0);
}

}  // namespace
}  // namespace system_test
