// One misframed reply from a module, through the IVI-C functions against the simulated instrument,
// with the driver's value cache off so that every get asks the module: the call that meets the
// fault fails, and so may the one after it, and every other call returns its own value, never the
// value another call asked for. A failed call gives its reply up; the next request of its code goes
// after a sync request (the module type or in-use query), which lets go what was given up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <numeric>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "driver/ivic/ZELKScanner.h"
#include "sim/handlers.h"
#include "sim/scan_hooks.h"
#include "tests/support/sim_harness.h"

namespace misframed_sim_test {
namespace {

constexpr int kSystemNode = 1;
constexpr int kDmmNode = 2;
constexpr std::uint32_t kModuleType = 0x7FFF0003;
constexpr std::uint32_t kInUse = 0x7FFF0007;

std::string ErrorText(ViSession vi) {
  ViStatus code = 0;
  char text[1024] = "";
  EXPECT_EQ(ZELKScanner_GetError(vi, &code, sizeof text, text), VI_SUCCESS);
  return text;
}

// One get through IVI-C, and the value its own reply carries, as text.
struct Get {
  std::function<ViStatus(ViSession, std::string*)> call;
  std::string own;
};

std::string AsText(ViInt32 value) { return std::to_string(value); }
std::string AsText(ViReal64 value) { return std::to_string(value); }
std::string AsText(const std::string& value) { return value; }

// A get of the attribute of `selector`, of the type of `own`: ViInt32, ViReal64 or a text.
template <typename T>
Get Attribute(std::string selector, ViAttr attribute, const T& own) {
  return {[selector, attribute](ViSession vi, std::string* value) {
            if constexpr (std::is_same_v<T, std::string>) {
              char text[256] = "";
              const ViStatus status = ZELKScanner_GetAttributeViString(
                  vi, selector.c_str(), attribute, sizeof text, text);
              *value = text;
              return status;
            } else {
              T got{-1};
              ViStatus status;
              if constexpr (std::is_same_v<T, ViInt32>) {
                status = ZELKScanner_GetAttributeViInt32(vi, selector.c_str(), attribute, &got);
              } else {
                status = ZELKScanner_GetAttributeViReal64(vi, selector.c_str(), attribute, &got);
              }
              *value = AsText(got);
              return status;
            }
          },
          AsText(own)};
}

Get DriveMode(const char* event) {
  const ViInt32 mode = std::string(event) == "LXI0"
                           ? ZELKSCANNER_VAL_SYSTEM_EVENT_DRIVE_MODE_DRIVEN
                           : ZELKSCANNER_VAL_SYSTEM_EVENT_DRIVE_MODE_WIRED_OR;
  return Attribute(event, ZELKSCANNER_ATTR_EVENT_DRIVE_MODE, mode);
}
Get Filter(const char* source) {
  return Attribute(source, ZELKSCANNER_ATTR_ARM_SOURCE_FILTER, std::string("filter of ") + source);
}
Get AlarmPeriod() { return Attribute("", ZELKSCANNER_ATTR_TRIGGER_ALARM_PERIOD, ViReal64{2.5}); }
Get DmmRange() { return Attribute("", ZELKSCANNER_ATTR_DMM_RANGE, ViReal64{10.0}); }
Get DmmFunction() {
  return Attribute("", ZELKSCANNER_ATTR_DMM_FUNCTION,
                   ViInt32{ZELKSCANNER_VAL_DMM_FUNCTION_DC_VOLTS});
}
Get FifoCount() { return Attribute("", ZELKSCANNER_ATTR_FIFO_COUNT, ViInt32{0}); }

class MisframedSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string resource = harness_.resource();
    ASSERT_EQ(ZELKScanner_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, "Cache=false", &vi_),
              VI_SUCCESS);
    for (const auto& [event, mode] :
         {std::pair{"LXI0", ZELKSCANNER_VAL_SYSTEM_EVENT_DRIVE_MODE_DRIVEN},
          std::pair{"LXI1", ZELKSCANNER_VAL_SYSTEM_EVENT_DRIVE_MODE_WIRED_OR}}) {
      ASSERT_EQ(
          ZELKScanner_SetAttributeViInt32(vi_, event, ZELKSCANNER_ATTR_EVENT_DRIVE_MODE, mode),
          VI_SUCCESS)
          << ErrorText(vi_);
      const std::string filter = std::string("filter of ") + event;
      ASSERT_EQ(ZELKScanner_SetAttributeViString(vi_, event, ZELKSCANNER_ATTR_ARM_SOURCE_FILTER,
                                                 filter.c_str()),
                VI_SUCCESS)
          << ErrorText(vi_);
    }
    ASSERT_EQ(ZELKScanner_SetAttributeViReal64(vi_, "", ZELKSCANNER_ATTR_TRIGGER_ALARM_PERIOD, 2.5),
              VI_SUCCESS)
        << ErrorText(vi_);
    ASSERT_EQ(ZELKScanner_SetAttributeViInt32(vi_, "", ZELKSCANNER_ATTR_DMM_FUNCTION,
                                              ZELKSCANNER_VAL_DMM_FUNCTION_DC_VOLTS),
              VI_SUCCESS)
        << ErrorText(vi_);
    ASSERT_EQ(ZELKScanner_SetAttributeViReal64(vi_, "", ZELKSCANNER_ATTR_DMM_RANGE, 10.0),
              VI_SUCCESS)
        << ErrorText(vi_);
  }
  void TearDown() override { (void)ZELKScanner_close(vi_); }

  // Makes the call: its value when it succeeds, else "!" and the transport's status that its error
  // names.
  std::string Make(const Get& get) {
    std::string value;
    const ViStatus status = get.call(vi_, &value);
    if (status >= 0) return value;
    const std::string text = ErrorText(vi_);
    const auto at = text.find("0xbaad");
    return "!" + (at == std::string::npos ? text : text.substr(at, 10));
  }

  // For each request the instrument received since the record was cleared, other than a sync
  // request: 's' when a sync request to its node went just ahead of it, else '.'. Read once the
  // calls are done: a call that fails at a frame before its own reply may return before the
  // instrument has read its requests.
  std::string SyncedRequests() {
    std::string synced;
    std::vector<bool> sync_ahead(256, false);
    for (const sim::RecordedRequest& r : harness_.sim().requests()) {
      if (r.code == kModuleType || r.code == kInUse) {
        sync_ahead[r.node] = true;
        continue;
      }
      synced += sync_ahead[r.node] ? "s" : ".";
      sync_ahead[r.node] = false;
    }
    return synced;
  }

  testing_support::SimHarness harness_;
  ViSession vi_ = 0;
};

struct MisframedCase {
  const char* name;
  sim::Fault fault;
  std::vector<Get> gets;
  // Each get's value; kOwn for its own (a failure is "!" and the status its error names).
  std::vector<std::string> values;
  // Each get's request: 's' where a sync request to its node went just ahead of it.
  std::string synced;
};

const std::string kOwn = "own";
const std::string kBad = "!0xbaad0025";

void PrintTo(const MisframedCase& c, std::ostream* out) { *out << c.name; }

class Misframed : public MisframedSimTest, public testing::WithParamInterface<MisframedCase> {};

TEST_P(Misframed, EachCallFailsOrGetsItsOwnValue) {
  const MisframedCase& c = GetParam();
  harness_.sim().Inject(c.fault);
  harness_.sim().ClearRequests();
  std::vector<std::string> values;
  for (const Get& get : c.gets) {
    const std::string value = Make(get);
    values.push_back(value == get.own ? kOwn : value);
  }
  EXPECT_EQ(values, c.values);
  EXPECT_EQ(SyncedRequests(), c.synced);
}

sim::Fault OnDriveMode(sim::FaultKind kind) {
  return sim::Fault(kind).OnNode(kSystemNode).OnCode(sim::system_code::kGetDriveMode);
}

const std::vector<Get> kAlternating{
    DriveMode("LXI0"), DriveMode("LXI1"), DriveMode("LXI0"), DriveMode("LXI1"), DriveMode("LXI0"),
    DriveMode("LXI1"), DriveMode("LXI0"), AlarmPeriod(),     DriveMode("LXI1"), DriveMode("LXI0")};

INSTANTIATE_TEST_SUITE_P(
    Faults, Misframed,
    testing::Values(
        // A header frame of 4 bytes, its tag and flags saying a payload frame follows: the get
        // fails, its payload frame goes with it, and its reply is given up: the next of the code
        // goes after a sync request.
        MisframedCase{"AShortHeaderFrame",
                      OnDriveMode(sim::FaultKind::kShortHeader),
                      kAlternating,
                      {kBad, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn},
                      ".s........"},
        // ...of a text's reply, a longer payload frame after it.
        MisframedCase{
            "AShortHeaderFrameOfAText",
            sim::Fault(sim::FaultKind::kShortHeader)
                .OnNode(kSystemNode)
                .OnCode(sim::system_code::kGetSourceFilter),
            {Filter("LXI0"), Filter("LXI1"), Filter("LXI0"), Filter("LXI1"), Filter("LXI0"),
             Filter("LXI1"), Filter("LXI0"), AlarmPeriod(), Filter("LXI1"), Filter("LXI0")},
            {kBad, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn},
            ".s........"},
        // ...the calls after it to another module.
        MisframedCase{"AShortHeaderFrameThenAnotherModule",
                      OnDriveMode(sim::FaultKind::kShortHeader),
                      {DriveMode("LXI0"), DmmFunction(), DmmRange(), DmmFunction(), DmmRange(),
                       DriveMode("LXI1"), DriveMode("LXI0"), DriveMode("LXI1")},
                      {kBad, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn},
                      ".....s.."},
        MisframedCase{"AWrongTag",
                      OnDriveMode(sim::FaultKind::kWrongTag),
                      kAlternating,
                      {kBad, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn},
                      ".s........"},
        // A header frame whose payload frame never comes: the get fails after the link's
        // time-out. The sync reply's header frame after it is read as itself.
        MisframedCase{"APayloadFrameThatNeverComes",
                      OnDriveMode(sim::FaultKind::kPayloadWithheld),
                      {DriveMode("LXI0"), DriveMode("LXI1"), DriveMode("LXI0"), DriveMode("LXI1"),
                       DriveMode("LXI0")},
                      {"!0xbaad001a", kOwn, kOwn, kOwn, kOwn},
                      ".s..."},
        // ...and the next reply another module's, read as itself.
        MisframedCase{"APayloadFrameThatNeverComesThenAnotherModule",
                      sim::Fault(sim::FaultKind::kPayloadWithheld)
                          .OnNode(kDmmNode)
                          .OnCode(sim::dmm_code::kFifoCount),
                      {FifoCount(), DriveMode("LXI0"), DriveMode("LXI1"), DriveMode("LXI0"),
                       DriveMode("LXI1"), FifoCount()},
                      {"!0xbaad001a", kOwn, kOwn, kOwn, kOwn, kOwn},
                      "......"},
        // The reply sent twice, each a frame pair with tags of its own: frames cannot tell the copy
        // from a reply. The next get of the code takes it, and each get of the code after it takes
        // the reply to the one before, with success, until a get of another code reads past the
        // reply left over.
        MisframedCase{"ACopyWithATagOfItsOwn",
                      OnDriveMode(sim::FaultKind::kDuplicate),
                      kAlternating,
                      {kOwn, "0", "2", "0", "2", "0", "2", kOwn, kOwn, kOwn},
                      ".........."}),
    [](const testing::TestParamInfo<MisframedCase>& info) { return std::string(info.param.name); });

// A program polls the DMM's reading count, and one count reply has a header frame of 4 bytes:
// each count returned with success is the module's answer to that very poll (the module numbers
// its answers), and only the faulted poll fails.
TEST_F(MisframedSimTest, EachCountPolledIsTheAnswerToItsOwnPoll) {
  int answers = 0;  // the module's, touched by its handler alone
  harness_.sim().SetHandler(sim::Scope::kDmm, sim::dmm_code::kFifoCount,
                            [&answers](sim::Call& call) { call.out.I32(++answers); });
  harness_.sim().Inject(sim::Fault(sim::FaultKind::kShortHeader)
                            .OnNode(kDmmNode)
                            .OnCode(sim::dmm_code::kFifoCount)
                            .Skipping(2));
  harness_.sim().ClearRequests();
  int asked = 0;
  std::vector<std::string> polls;
  for (int poll = 0; poll < 11; ++poll) {
    ViInt32 count = -1;
    const ViStatus status =
        ZELKScanner_GetAttributeViInt32(vi_, "", ZELKSCANNER_ATTR_FIFO_COUNT, &count);
    for (const sim::RecordedRequest& r : harness_.sim().requests()) {
      asked += r.code == sim::dmm_code::kFifoCount ? 1 : 0;
    }
    harness_.sim().ClearRequests();
    polls.push_back(status < 0 ? "failed" : count == asked ? "own" : std::to_string(count));
  }
  EXPECT_EQ(polls, (std::vector<std::string>{"own", "own", "failed", "own", "own", "own", "own",
                                             "own", "own", "own", "own"}));
}

// ---- After a Read ----
//
// A program reads a scan's readings as they come and polls the reading count between the Reads.
// A Read's fenced group leaves the DMM owing a possible copy of each of its two replies; one
// misframed reply after it costs the call that meets it and never the session: every other count
// is the module's answer to its own poll, and the Reads hand out every reading of the scan once.
class AfterARead : public MisframedSimTest {
 protected:
  // The module numbers its count answers: a poll's own answer is the number of polls so far.
  void NumberCountAnswers() {
    harness_.sim().SetHandler(sim::Scope::kDmm, sim::dmm_code::kFifoCount,
                              [this](sim::Call& call) { call.out.I32(++answers_); });
  }

  // A status as the calls' results show it: "!" and the transport's status its error names, or
  // the error's text when it names none.
  std::string Failure() {
    const std::string text = ErrorText(vi_);
    const auto at = text.find("0xbaad");
    return "!" + (at == std::string::npos ? text : text.substr(at, 10));
  }

  // A poll of the reading count: "own" for the module's answer to it (NumberCountAnswers), else
  // the count or the failure.
  std::string Poll() {
    ViInt32 count = -1;
    if (ZELKScanner_GetAttributeViInt32(vi_, "", ZELKSCANNER_ATTR_FIFO_COUNT, &count) < 0) {
      return Failure();
    }
    return count == answers_ ? "own" : std::to_string(count);
  }

  // A Read of `count` readings, with room for `room` (count, when 0), waiting up to `max_time`:
  // how many it handed out, or its failure. Its readings go on `read_`.
  std::string Read(ViInt32 count, ViInt32 room = 0, ViInt32 max_time = 10000) {
    if (room == 0) room = count;
    std::vector<double> data(static_cast<std::size_t>(room)), seconds(data), fractions(data);
    ViInt32 actual[3] = {0, 0, 0};
    const ViStatus status =
        ZELKScanner_Read(vi_, max_time, count, room, data.data(), &actual[0], room, seconds.data(),
                         &actual[1], room, fractions.data(), &actual[2]);
    if (status < 0) return Failure();
    read_.insert(read_.end(), data.begin(), data.begin() + actual[0]);
    return std::to_string(actual[0]);
  }

  // Every reading handed out so far, in the order the Reads handed them out.
  std::vector<double> read_;
  std::atomic<int> answers_{0};
};

std::vector<double> Sequence(std::size_t count) {
  std::vector<double> values(count);
  std::iota(values.begin(), values.end(), 0.0);
  return values;
}

sim::Fault OnCount(sim::FaultKind kind) {
  return sim::Fault(kind).OnNode(kDmmNode).OnCode(sim::dmm_code::kFifoCount);
}

// What the program does before the fault.
enum class Before { kRead, kGetOfTheSystemModule };

struct AfterAReadCase {
  const char* name;
  bool scan_running;  // the scan takes its 2,100 readings a millisecond apart, else has taken them
  std::vector<Before> before;
  sim::Fault fault;  // on the next count reply
  // The 8 polls after it, then the 4 after a get of another code.
  std::vector<std::string> polls;
};

void PrintTo(const AfterAReadCase& c, std::ostream* out) { *out << c.name; }

class AfterAReadCases : public AfterARead, public testing::WithParamInterface<AfterAReadCase> {};

TEST_P(AfterAReadCases, OneCallFailsAndEveryReadingComesOnce) {
  const AfterAReadCase& c = GetParam();
  constexpr std::size_t kScan = 2100;
  NumberCountAnswers();
  if (c.scan_running) {
    sim::FeedDmmReadings(harness_.sim(), kScan, std::chrono::milliseconds(1));
  } else {
    sim::FillDmmReadings(harness_.sim(), kScan);
  }
  for (const Before step : c.before) {
    if (step == Before::kRead) {
      ASSERT_EQ(Read(100), "100");
    } else {
      ASSERT_EQ(Make(DriveMode("LXI0")), DriveMode("LXI0").own);
    }
  }
  harness_.sim().Inject(c.fault);
  std::vector<std::string> polls;
  for (int i = 0; i < 8; ++i) polls.push_back(Poll());
  EXPECT_EQ(Make(DmmRange()), DmmRange().own);
  for (int i = 0; i < 4; ++i) polls.push_back(Poll());
  EXPECT_EQ(polls, c.polls);
  while (read_.size() < kScan) {
    const auto left = static_cast<ViInt32>(kScan - read_.size());
    const std::string got = Read(std::min(left, ViInt32{500}));
    ASSERT_EQ(got.front() == '!', false) << got;
  }
  EXPECT_EQ(read_, Sequence(kScan));
}

const std::string kCountFailed = "!0xbaad0025";
const std::vector<std::string> kOneFailed{kCountFailed, kOwn, kOwn, kOwn, kOwn, kOwn,
                                          kOwn,         kOwn, kOwn, kOwn, kOwn, kOwn};

INSTANTIATE_TEST_SUITE_P(
    Faults, AfterAReadCases,
    testing::Values(
        // A header frame of 4 bytes: its payload frame goes with it, and the refusal lets go the
        // possible copies the Read's group left, so that a sync request is free for the next poll.
        AfterAReadCase{"AShortHeaderFrameDuringTheScan",
                       true,
                       {Before::kRead},
                       OnCount(sim::FaultKind::kShortHeader),
                       kOneFailed},
        AfterAReadCase{"AShortHeaderFrameAfterTheScan",
                       false,
                       {Before::kRead},
                       OnCount(sim::FaultKind::kShortHeader),
                       kOneFailed},
        AfterAReadCase{"AShortHeaderFrameAfterTwoReads",
                       true,
                       {Before::kRead, Before::kRead},
                       OnCount(sim::FaultKind::kShortHeader),
                       kOneFailed},
        AfterAReadCase{"AShortHeaderFrameAfterAReadAndAGetOfAnotherModule",
                       true,
                       {Before::kRead, Before::kGetOfTheSystemModule},
                       OnCount(sim::FaultKind::kShortHeader),
                       kOneFailed},
        AfterAReadCase{
            "AWrongTag", true, {Before::kRead}, OnCount(sim::FaultKind::kWrongTag), kOneFailed},
        // The poll fails after the link's time-out; the next reply's header frame, where its
        // payload frame should be, is read as itself.
        AfterAReadCase{
            "APayloadFrameThatNeverComes",
            true,
            {Before::kRead},
            OnCount(sim::FaultKind::kPayloadWithheld),
            {"!0xbaad001a", kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn}}),
    [](const testing::TestParamInfo<AfterAReadCase>& info) {
      return std::string(info.param.name);
    });

// The count's reply has a header frame of 4 bytes, and the next call is a Read: the count fails,
// its payload frame goes with it, and the Read gets its own chunk. A Read of more readings than are
// left fails as it would without the fault, and the last Read takes the rest: every reading comes
// once. When the count is the one a Read of -1 asks first, that Read reads as many as its arrays
// hold instead, and fails when they are not there in time; the readings it took are held for the
// next Read.
struct ReadsCase {
  const char* name;
  std::size_t readings;               // the scan's, all taken
  std::vector<std::string> steps;     // "R<n>": Read(n) before the fault
  bool count_of_a_read;               // the fault on the count of the first Read(-1) after it
  std::vector<std::string> expected;  // each Read's result after the fault (and the poll's first)
};

void PrintTo(const ReadsCase& c, std::ostream* out) { *out << c.name; }

class ReadsAfterACutCount : public AfterARead, public testing::WithParamInterface<ReadsCase> {};

TEST_P(ReadsAfterACutCount, LoseNoReading) {
  const ReadsCase& c = GetParam();
  sim::FillDmmReadings(harness_.sim(), c.readings);
  for (const std::string& step : c.steps)
    ASSERT_EQ(Read(std::stoi(step.substr(1))), step.substr(1));
  harness_.sim().Inject(OnCount(sim::FaultKind::kShortHeader));
  std::vector<std::string> results;
  if (!c.count_of_a_read) results.push_back(Poll());
  results.push_back(c.count_of_a_read ? Read(-1, 3000, 5000) : Read(2000));
  if (c.count_of_a_read) results.push_back(Read(2000));
  results.push_back(Read(1000, 0, 5000));
  results.push_back(Read(-1, 3000));
  EXPECT_EQ(results, c.expected);
  EXPECT_EQ(read_, Sequence(c.readings));
}

const std::string kMaxTime = "!ZELKScanner: Max Time Exceeded.";

INSTANTIATE_TEST_SUITE_P(
    Faults, ReadsAfterACutCount,
    testing::Values(
        ReadsCase{"AfterARead", 2200, {"R100"}, false, {kCountFailed, "2000", kMaxTime, "100"}},
        ReadsCase{"FirstOfTheSession", 2100, {}, false, {kCountFailed, "2000", kMaxTime, "100"}},
        ReadsCase{
            "TheCountOfAReadOfMinusOne", 2100, {}, true, {kMaxTime, "2000", kMaxTime, "100"}}),
    [](const testing::TestParamInfo<ReadsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace misframed_sim_test
