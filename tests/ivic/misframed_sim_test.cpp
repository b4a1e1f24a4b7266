// One misframed reply from a module, through the IVI-C functions against the simulated instrument,
// with the driver's value cache off so that every get asks the module: the call that meets the
// fault fails, and so may the one after it, and every other call returns its own value, never the
// value another call asked for. A failed call gives its reply up; the next request of its code goes
// after a sync request (the module type or in-use query), which lets go what was given up.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "driver/ivic/ZELKScanner.h"
#include "sim/handlers.h"
#include "sim/scan_hooks.h"
#include "tests/support/sim_harness.h"
#include "tests/support/thread_wait.h"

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
    ASSERT_EQ(ZELKScanner_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, options_, &vi_),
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

  // A header frame of the next node id after the DMM's (kWrongHeaderNode) is nobody's only in a
  // session without that node: one on the DMM and the system module alone, without the multiplexer
  // of slot 3.
  void LeaveTheNextNodeOutFor(const sim::Fault& fault) {
    if (fault.kind == sim::FaultKind::kWrongHeaderNode) {
      options_ = "Cache=false, DriverSetup=Slots=(2)";
    }
  }

  testing_support::SimHarness harness_;
  const char* options_ = "Cache=false";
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

// How long a call took may be, from `at_least` to below `below`.
struct Took {
  std::chrono::seconds at_least;
  std::chrono::seconds below;
};

struct AfterAReadCase {
  const char* name;
  bool scan_running;  // the scan takes its 2,100 readings a millisecond apart, else has taken them
  std::vector<Before> before;
  sim::Fault fault;  // on the next count reply
  // The 8 polls after it, then the 4 after a get of another code.
  std::vector<std::string> polls;
  // How long the first poll, the one that meets the fault, takes.
  std::optional<Took> faulted_poll_took = std::nullopt;
};

void PrintTo(const AfterAReadCase& c, std::ostream* out) { *out << c.name; }

// A table of cases after a Read, each with the fault it injects; a session without the node that a
// header frame of the next node id names (LeaveTheNextNodeOutFor).
template <typename Case>
class AfterAReadTable : public AfterARead, public testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    LeaveTheNextNodeOutFor(this->GetParam().fault);
    AfterARead::SetUp();
  }
};

using AfterAReadCases = AfterAReadTable<AfterAReadCase>;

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
  const auto start = std::chrono::steady_clock::now();
  polls.push_back(Poll());
  const auto took = std::chrono::steady_clock::now() - start;
  if (c.faulted_poll_took) {
    EXPECT_GE(took, c.faulted_poll_took->at_least);
    EXPECT_LT(took, c.faulted_poll_took->below);
  }
  for (int i = 1; i < 8; ++i) polls.push_back(Poll());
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
const std::string kNobodys = "!0xbaad0022";  // a frame of a node id no module of the session has
const std::vector<std::string> kOneFailed{kCountFailed, kOwn, kOwn, kOwn, kOwn, kOwn,
                                          kOwn,         kOwn, kOwn, kOwn, kOwn, kOwn};
// A call that meets a refused reply fails at once; one that waits for a reply that never comes,
// after the link's time-out (25 s), up to a slice late.
constexpr Took kAtOnce{std::chrono::seconds(0), std::chrono::seconds(5)};
constexpr Took kAfterTheLinkTimeOut{std::chrono::seconds(20), std::chrono::seconds(45)};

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
        // The poll fails at once.
        AfterAReadCase{"AWrongTag",
                       true,
                       {Before::kRead},
                       OnCount(sim::FaultKind::kWrongTag),
                       kOneFailed,
                       kAtOnce},
        // The poll fails after the link's time-out; the next reply's header frame, where its
        // payload frame should be, is read as itself.
        AfterAReadCase{
            "APayloadFrameThatNeverComes",
            true,
            {Before::kRead},
            OnCount(sim::FaultKind::kPayloadWithheld),
            {"!0xbaad001a", kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn},
            kAfterTheLinkTimeOut},
        // A header frame cut below its tag and flags, so it cannot say whether a payload frame
        // follows: the poll fails at once, and the payload frame, there behind it (zelk-sim sends
        // a reply's frames in one write), goes too, so the next poll does not meet it. The refused
        // frame is the module's, so the copies the Read's group may have left go with it.
        AfterAReadCase{"AHeaderFrameCutToTwoBytesDuringTheScan",
                       true,
                       {Before::kRead},
                       OnCount(sim::FaultKind::kShortHeader).HeaderBytes(2),
                       kOneFailed,
                       kAtOnce},
        AfterAReadCase{"AHeaderFrameCutToTwoBytesAfterTheScan",
                       false,
                       {Before::kRead},
                       OnCount(sim::FaultKind::kShortHeader).HeaderBytes(2),
                       kOneFailed,
                       kAtOnce},
        // The header frame alone carries the next node id, which no module of the session has
        // (LeaveTheNextNodeOutFor): the poll fails at once, and its payload frame, with the DMM's
        // id, goes with it.
        AfterAReadCase{"AHeaderFrameOfNobodysNodeDuringTheScan",
                       true,
                       {Before::kRead},
                       OnCount(sim::FaultKind::kWrongHeaderNode),
                       {kNobodys, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn, kOwn},
                       kAtOnce}),
    [](const testing::TestParamInfo<AfterAReadCase>& info) {
      return std::string(info.param.name);
    });

// The count's reply has a header frame of 4 bytes, and the next call is a Read: the count fails at
// once, its payload frame goes with it, and the Read gets its own chunk. A Read of more readings
// than are left fails as it would without the fault, and the last Read takes the rest: every
// reading comes once. When the count is the one a Read of -1 asks first, that Read fails at once
// with the count's failure and takes no reading; the Reads after it go as after a failed poll.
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
  const auto start = std::chrono::steady_clock::now();
  results.push_back(c.count_of_a_read ? Read(-1, 3000, 5000) : Poll());
  EXPECT_LT(std::chrono::steady_clock::now() - start, kAtOnce.below);
  results.push_back(Read(2000));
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
            "TheCountOfAReadOfMinusOne", 2100, {}, true, {kCountFailed, "2000", kMaxTime, "100"}}),
    [](const testing::TestParamInfo<ReadsCase>& info) { return std::string(info.param.name); });

// ---- A failed count of a Read of -1 ----
//
// A Read of -1 asks the reading count first. When the count fails and the connection is kept, the
// Read fails at once with the count's failure, with a time limit or without, and hands out no
// reading: it does not read as many readings as its arrays hold instead (without a limit, after a
// scan that has ended, that would wait for ever), and the readings the driver holds stay for the
// next Read. A count reply whose header frame is cut below its tag and flags, or whose header frame
// alone carries a node id no module of the session has, has its payload frame behind it on the
// link: the receive that refuses the header frame drops that frame too, so the next Read takes its
// own chunk.
// A scan of 2,100 readings has ended; over the Reads after the fault every one of them comes once,
// and the connection is kept.

// What the session did with the scan's readings before the fault.
enum class Earlier {
  kNothing,
  kReadTwoThousand,  // a Read(2000) took the first 2,000
  // A Read(2200) ran out of time after taking the first 2,000: the driver holds them.
  kHeldTwoThousand,
};

// The call that meets the fault.
enum class Faulted {
  kReadOfMinusOne,  // a Read(-1) without a limit, with arrays of 4,200
  kPoll,            // a get of the reading count; a Read of 2,000 (or of what is left) follows it
};

// A count whose reply, or its payload frame, never comes fails after the link's time-out (25 s).
constexpr Took kOneLinkTimeOut{std::chrono::seconds(20), std::chrono::seconds(40)};

struct CountFaultCase {
  const char* name;
  sim::Fault fault;  // on the count reply
  Earlier earlier;
  Faulted faulted;
  std::string failure;  // of the faulted call
  Took took;            // by the faulted call
};

void PrintTo(const CountFaultCase& c, std::ostream* out) { *out << c.name; }

using AFailedCount = AfterAReadTable<CountFaultCase>;

TEST_P(AFailedCount, FailsItsCallAloneAndLosesNoReading) {
  const CountFaultCase& c = GetParam();
  constexpr std::size_t kScan = 2100;
  sim::FillDmmReadings(harness_.sim(), kScan);
  if (c.earlier == Earlier::kReadTwoThousand) {
    ASSERT_EQ(Read(2000), "2000");
  } else if (c.earlier == Earlier::kHeldTwoThousand) {
    ASSERT_EQ(Read(2200, 0, 300), kMaxTime);
  }
  const std::size_t handed_out = read_.size();
  harness_.sim().Inject(c.fault);

  std::string failed;
  const auto start = std::chrono::steady_clock::now();
  if (c.faulted == Faulted::kPoll) {
    failed = Poll();
  } else {
    // Without a limit the Read may wait for ever: should it still wait a minute past the longest
    // it may take, the instrument stops serving, which ends the Read, and the case fails.
    const auto deadline = c.took.below + std::chrono::seconds(60);
    if (!testing_support::ReturnsWithin(
            deadline, [&] { failed = Read(-1, 4200, -1); }, [&] { harness_.StopServing(); })) {
      ADD_FAILURE() << "the Read(-1) without a limit had not returned "
                    << std::chrono::duration_cast<std::chrono::seconds>(deadline).count()
                    << " s after it began; once the link was ended it returned \"" << failed
                    << "\", with " << read_.size() - handed_out << " readings";
      return;
    }
  }
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, c.took.at_least);
  EXPECT_LT(took, c.took.below);
  EXPECT_EQ(failed, c.failure);
  EXPECT_EQ(read_.size(), handed_out);

  std::vector<std::string> reads;  // the results of the Reads after it
  if (c.faulted == Faulted::kPoll) {
    reads.push_back(Read(std::min(static_cast<ViInt32>(kScan - read_.size()), ViInt32{2000})));
  }
  const auto failed_last = [&] { return !reads.empty() && reads.back().starts_with("!"); };
  while (read_.size() < kScan && reads.size() < 3 && !failed_last()) {
    reads.push_back(Read(-1, 4200, 5000));
  }
  EXPECT_TRUE(std::ranges::none_of(reads, [](const std::string& r) { return r.starts_with("!"); }))
      << testing::PrintToString(reads);
  EXPECT_EQ(read_, Sequence(kScan)) << testing::PrintToString(reads);
}

const std::string kTimedOut = "!0xbaad001a";

INSTANTIATE_TEST_SUITE_P(
    Faults, AFailedCount,
    testing::Values(
        // A header frame of 4 bytes, a wrong tag: refused at once.
        CountFaultCase{"AShortHeaderFrame", OnCount(sim::FaultKind::kShortHeader),
                       Earlier::kNothing, Faulted::kReadOfMinusOne, kCountFailed, kAtOnce},
        CountFaultCase{"AShortHeaderFrameAfterARead", OnCount(sim::FaultKind::kShortHeader),
                       Earlier::kReadTwoThousand, Faulted::kReadOfMinusOne, kCountFailed, kAtOnce},
        CountFaultCase{"AShortHeaderFrameWithTheReadingsHeld",
                       OnCount(sim::FaultKind::kShortHeader), Earlier::kHeldTwoThousand,
                       Faulted::kReadOfMinusOne, kCountFailed, kAtOnce},
        CountFaultCase{"AWrongTag", OnCount(sim::FaultKind::kWrongTag), Earlier::kNothing,
                       Faulted::kReadOfMinusOne, kCountFailed, kAtOnce},
        // The reply lost, or its payload frame: the count fails after the link's time-out.
        CountFaultCase{"ALostReplyAfterARead", OnCount(sim::FaultKind::kWithhold),
                       Earlier::kReadTwoThousand, Faulted::kReadOfMinusOne, kTimedOut,
                       kOneLinkTimeOut},
        CountFaultCase{"APayloadFrameThatNeverComes", OnCount(sim::FaultKind::kPayloadWithheld),
                       Earlier::kNothing, Faulted::kReadOfMinusOne, kTimedOut, kOneLinkTimeOut},
        // A header frame that leaves its payload frame on the link (zelk-sim sends a reply's frames
        // in one write, so the frame is there when its header frame is refused): the count of a
        // Read(-1), or a poll and the Read after it, whose chunk would meet that frame.
        CountFaultCase{"AHeaderFrameCutToTwoBytes",
                       OnCount(sim::FaultKind::kShortHeader).HeaderBytes(2), Earlier::kNothing,
                       Faulted::kReadOfMinusOne, kCountFailed, kAtOnce},
        CountFaultCase{"AHeaderFrameOfNobodysNode", OnCount(sim::FaultKind::kWrongHeaderNode),
                       Earlier::kNothing, Faulted::kReadOfMinusOne, kNobodys, kAtOnce},
        CountFaultCase{"AHeaderFrameCutToTwoBytesOfAPoll",
                       OnCount(sim::FaultKind::kShortHeader).HeaderBytes(2), Earlier::kNothing,
                       Faulted::kPoll, kCountFailed, kAtOnce},
        CountFaultCase{"AHeaderFrameCutToTwoBytesOfAPollAfterARead",
                       OnCount(sim::FaultKind::kShortHeader).HeaderBytes(2),
                       Earlier::kReadTwoThousand, Faulted::kPoll, kCountFailed, kAtOnce},
        CountFaultCase{"AHeaderFrameOfNobodysNodeOfAPoll",
                       OnCount(sim::FaultKind::kWrongHeaderNode), Earlier::kNothing, Faulted::kPoll,
                       kNobodys, kAtOnce},
        CountFaultCase{"AHeaderFrameOfNobodysNodeOfAPollAfterARead",
                       OnCount(sim::FaultKind::kWrongHeaderNode), Earlier::kReadTwoThousand,
                       Faulted::kPoll, kNobodys, kAtOnce}),
    [](const testing::TestParamInfo<CountFaultCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace misframed_sim_test
