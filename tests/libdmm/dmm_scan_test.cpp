// The DMM's scan: the list cut into scan words, the trigger roles, the settings a DMM reset takes
// back, the start, the status and the wait, and a DMM scan paced by a switch scan.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "libzelk/libdmm/imp_dmm_configuration.h"
#include "libzelk/libdmm/imp_dmm_measurement.h"
#include "libzelk/libdmm/imp_dmm_scan.h"
#include "libzelk/status/status.h"
#include "sim/dmm_configurations.h"
#include "sim/handlers.h"
#include "sim/scan_engine.h"
#include "tests/libdmm/dmm_fixture.h"
#include "tests/session/temp_folder.h"
#include "tests/support/thrown.h"

namespace libdmm_test {
namespace {

using sim::code::kScanListChunk;
using sim::dmm_code::kConfigurationList;
using testing_support::Thrown;

constexpr std::uint32_t kClear = sim::code::kClearScanList;
constexpr std::uint32_t kRoute = sim::code::kSetTriggerRoute;
constexpr std::uint32_t kStart = sim::code::kStartScan;
constexpr std::uint32_t kIsScanning = sim::code::kIsScanning;

// A scan word as the module reads it.
constexpr std::uint32_t kHeaderOnly = 1u << 6, kA = 1u << 5, kB = 1u << 4, kD = 3u << 2, kC = 3u;
constexpr std::uint32_t Word(std::uint32_t tag, std::uint32_t index, std::uint32_t count,
                             std::uint32_t flags) {
  return tag << 28 | index << 16 | count << 8 | flags;
}

class DmmScanTest : public DmmTest {
 protected:
  ImpDmmState& State() { return dmm_->GetState(); }
  // The id the module gave a saved configuration.
  std::int32_t IdOf(const std::string& name) {
    std::int32_t id = -1;
    Sim().Modify([&](sim::Instrument& instrument) {
      id = sim::DmmConfigurations(instrument.nodes[kDmmNode]).Find(name)->id;
    });
    return id;
  }
  std::vector<std::uint32_t> ListWords() { return Sim().ScanListOf(kDmmNode).words(); }
  // The arguments of the requests of one code the DMM received since the last look.
  std::vector<Bytes> ArgsOf(std::uint32_t code) {
    std::vector<Bytes> args;
    for (const Sent& s : Received()) {
      if (s.code == code) args.push_back(s.args);
    }
    return args;
  }
  std::int32_t FifoCount() {
    std::int32_t count = -1;
    EXPECT_EQ(dmm_->Measurement->get_FIFOCount(&count), kSuccess);
    return count;
  }
  // Simulates a utility reset of the DMM as the driver sees it.
  void ResetDmm() { ++State().reset_count; }

  ImpDmmConfiguration config_{&session_, &dmm_->GetState()};
  ImpDmmScan scan_{&session_, &dmm_->GetState()};
};

Bytes Route(std::int32_t role, std::int32_t value) {
  return sim::Writer().I32(role).I32(value).U8(0).bytes();
}

// ---- The list ----

TEST_F(DmmScanTest, ListTokensBecomeScanWordsWithTheConfigurationIds) {
  ASSERT_EQ(config_.Save("cfg"), kSuccess);
  const auto id = static_cast<std::uint32_t>(IdOf("cfg"));
  const struct {
    const char* list;
    std::vector<std::uint32_t> words;
  } cases[] = {
      {"", {}},
      // A configuration step that ends the step, then a measurement that ends the list.
      {"cfg;MEAS", {Word(15, 0, 1, kC), id, Word(14, 0, 1, kHeaderOnly | kA | kC)}},
      // "/" keeps the measurement in the configuration's step.
      {"cfg/MEAS", {Word(15, 0, 1, kB | kD), id, Word(14, 0, 1, kHeaderOnly | kA | kC)}},
      {"MEAS;", {Word(15, 0, 1, kHeaderOnly | kA | kC)}},
      // An empty token repeats the step before it.
      {"MEAS;;MEAS",
       {Word(15, 0, 1, kHeaderOnly | kC), Word(14, 0, 0, kC),
        Word(12, 0, 1, kHeaderOnly | kA | kC)}},
      {";MEAS", {Word(15, 0, 0, kC), Word(14, 0, 1, kHeaderOnly | kA | kC)}},
      {"MEAS;;;;", {Word(15, 0, 1, kHeaderOnly | kC), Word(14, 1, 0, kC), Word(12, 0, 0, kA | kC)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    Received();
    ASSERT_EQ(scan_.put_List(c.list), kSuccess);
    EXPECT_EQ(ListWords(), c.words);
    // The names are asked for first, the module's list cleared, then the words go up.
    const std::vector<std::uint32_t> codes = ReceivedCodes();
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[0], kConfigurationList);
    EXPECT_EQ(codes[1], kClear);
    EXPECT_EQ(codes.size(), c.words.empty() ? 2u : 3u);
    std::string list;
    EXPECT_EQ(scan_.get_List(&list), kSuccess);
    EXPECT_EQ(list, c.list);
  }
}

TEST_F(DmmScanTest, AFailedUploadLeavesNoListOnTheModuleAndNothingUnread) {
  ASSERT_EQ(config_.Save("cfg"), kSuccess);
  // Enough steps for several chunks.
  std::string long_list;
  for (int i = 0; i < 3000; ++i) long_list += "cfg;";
  long_list += "MEAS";

  int chunks = 0;
  const struct {
    const char* what;
    std::string list;
    std::function<void()> arrange;
    std::int32_t raised;
  } cases[] = {
      // Taken as a configuration name: "MEAS" is the keyword only as written.
      {"meas", "MEAS;meas", [] {}, kDmmConfigurationMissing},
      {"a chunk refused", long_list,
       [&] {
         Sim().SetHandler(sim::Scope::kDmm, kScanListChunk, [&chunks](sim::Call& call) {
           call.status = call.node_state.scan_list.Append(call.args.Array4());
           if (++chunks == 2) call.status = ToStatus(0x8000800F);
         });
       },
       ToStatus(0x8000800F)},
      // Last: the module's list stays broken from here on.
      {"names and ids apart", "MEAS",
       [&] {
         Sim().SetHandler(sim::Scope::kDmm, kConfigurationList, [](sim::Call& call) {
           call.out.I32(2).Text("cfg").Array4(std::vector<std::uint32_t>{1, 2});
         });
       },
       kDmmConfigurationMapInconsistent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(scan_.put_List("MEAS"), kSuccess);
    c.arrange();
    Received();
    EXPECT_EQ(Thrown([&] { scan_.put_List(c.list); }), c.raised);
    EXPECT_EQ(ReceivedCodes().back(), kClear);
    EXPECT_TRUE(ListWords().empty());
    std::string list = "stale";
    EXPECT_EQ(scan_.get_List(&list), kSuccess);
    EXPECT_EQ(list, "");
    // The link still pairs requests with their own replies.
    std::int32_t count = -1;
    EXPECT_EQ(config_.get_Count(&count), kSuccess);
  }
}

TEST_F(DmmScanTest, ALongListGoesUpInChunksAndArrivesWhole) {
  ASSERT_EQ(config_.Save("cfg"), kSuccess);
  std::string list;
  for (int i = 0; i < 3000; ++i) list += "cfg/MEAS;";
  Received();
  ASSERT_EQ(scan_.put_List(list), kSuccess);
  // 3000 configuration steps of two words and 3000 measurement words.
  EXPECT_EQ(ArgsOf(kScanListChunk).size(), 5u);
  const sim::ScanList uploaded = Sim().ScanListOf(kDmmNode);
  EXPECT_EQ(uploaded.failure(), 0);
  EXPECT_EQ(uploaded.steps(), 6000);
  EXPECT_TRUE(uploaded.entries().back().a);
}

// ---- Trigger roles ----

TEST_F(DmmScanTest, RolesProgramTheDmmRoutesByThePairingRule) {
  using Put = std::int32_t (ImpDmmScan::*)(std::int32_t);
  const struct {
    const char* what;
    Put put;
    std::int32_t value;
    std::vector<Bytes> routes;
    std::int32_t result;
  } steps[] = {
      {"an output routes its immediate input along",
       &ImpDmmScan::put_PrimaryOutput,
       1003,
       {Route(4, 1003), Route(3, 1003)},
       kSuccess},
      {"an immediate input follows its wired output",
       &ImpDmmScan::put_PrimaryInput,
       1,
       {Route(3, 1003)},
       kSuccess},
      {"a line held by another role", &ImpDmmScan::put_SecondaryOutput, 1003, {}, kErrTriggerInUse},
      {"a waiting input takes its own line",
       &ImpDmmScan::put_SecondaryInput,
       1004,
       {Route(5, 1004)},
       kSuccess},
      {"an output whose input waits routes alone",
       &ImpDmmScan::put_SecondaryOutput,
       1005,
       {Route(6, 1005)},
       kSuccess},
      {"an output turned off sends its input back to immediate",
       &ImpDmmScan::put_PrimaryOutput,
       0,
       {Route(4, 0), Route(3, 1)},
       kSuccess},
      {"0 and 1 never clash",
       &ImpDmmScan::put_CompleteTrigger,
       0,
       {Route(2, 0), Route(1, 1)},
       kSuccess},
      {"the software trigger", &ImpDmmScan::put_InitTrigger, 3, {Route(1, 3)}, kSuccess},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    Received();
    EXPECT_EQ(Thrown([&] { (scan_.*s.put)(s.value); }), s.result);
    EXPECT_EQ(ArgsOf(kRoute), s.routes);
  }
  const struct {
    std::int32_t (ImpDmmScan::*get)(std::int32_t*);
    std::int32_t value;
  } roles[] = {{&ImpDmmScan::get_InitTrigger, 3},       {&ImpDmmScan::get_CompleteTrigger, 0},
               {&ImpDmmScan::get_PrimaryInput, 1},      {&ImpDmmScan::get_PrimaryOutput, 0},
               {&ImpDmmScan::get_SecondaryInput, 1004}, {&ImpDmmScan::get_SecondaryOutput, 1005}};
  for (const auto& r : roles) {
    std::int32_t value = -1;
    EXPECT_EQ((scan_.*r.get)(&value), kSuccess);
    EXPECT_EQ(value, r.value);
  }

  // A route the module refuses leaves the role as it was.
  Refuse(kRoute, ToStatus(0x80008003));
  EXPECT_EQ(Thrown([&] { scan_.put_SecondaryInput(1006); }), ToStatus(0x80008003));
  std::int32_t value = -1;
  EXPECT_EQ(scan_.get_SecondaryInput(&value), kSuccess);
  EXPECT_EQ(value, 1004);
  EXPECT_EQ(Thrown([&] { scan_.get_SecondaryInput(nullptr); }), kErrNullPointer);
}

// Every setting and trigger role writes one trace line under its own name, a put with its value,
// also when it is refused.
TEST_F(DmmScanTest, SettingsAndRolesTraceThemselvesAndAPutItsValue) {
  session_test::TempFolder folder;
  const std::string path = folder.Path("driver.log");
  ASSERT_EQ(session_.GetDriverLog().Open(path, "w"), kSuccess);
  std::int32_t n = 0;
  bool flag = false;
  double delay = 0;
  std::string text;
  struct Case {
    std::function<void()> call;
    std::string line;  // after "ImpDmmScan::"
  };
  const Case cases[] = {
      {[&] { scan_.get_Repeat(&n); }, "get_Repeat    "},
      {[&] { scan_.put_Repeat(3); }, "put_Repeat    val = 3"},
      {[&] { scan_.get_Continuous(&flag); }, "get_Continuous    "},
      {[&] { scan_.put_Continuous(true); }, "put_Continuous    val = true"},
      {[&] { scan_.get_Delay(&delay); }, "get_Delay    "},
      {[&] { scan_.put_Delay(0.5); }, "put_Delay    val = 0.500000"},
      {[&] { scan_.get_List(nullptr); }, "get_List    "},
      {[&] { scan_.get_PrimaryInput(&n); }, "get_PrimaryInput    "},
      {[&] { scan_.put_PrimaryInput(1); }, "put_PrimaryInput    val = 1"},
      {[&] { scan_.get_PrimaryOutput(&n); }, "get_PrimaryOutput    "},
      {[&] { scan_.put_PrimaryOutput(1003); }, "put_PrimaryOutput    val = 1003"},
      {[&] { scan_.get_SecondaryInput(&n); }, "get_SecondaryInput    "},
      {[&] { scan_.put_SecondaryInput(1); }, "put_SecondaryInput    val = 1"},
      {[&] { scan_.get_SecondaryOutput(&n); }, "get_SecondaryOutput    "},
      {[&] { scan_.put_SecondaryOutput(1003); }, "put_SecondaryOutput    val = 1003"},
      {[&] { scan_.get_InitTrigger(&n); }, "get_InitTrigger    "},
      {[&] { scan_.put_InitTrigger(3); }, "put_InitTrigger    val = 3"},
      {[&] { scan_.get_CompleteTrigger(&n); }, "get_CompleteTrigger    "},
      {[&] { scan_.put_CompleteTrigger(0); }, "put_CompleteTrigger    val = 0"},
  };
  for (const Case& c : cases) (void)Thrown(c.call);
  std::vector<std::string> calls;  // the trace lines, without the refusals' lines
  for (const std::string& line : session_test::ReadLines(path)) {
    if (line.starts_with("Function call:")) calls.push_back(line);
  }
  ASSERT_EQ(calls.size(), std::size(cases));
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_TRUE(calls[i].ends_with("  ImpDmmScan::" + cases[i].line)) << calls[i];
  }
}

// ---- A DMM reset ----

TEST_F(DmmScanTest, ADmmResetTakesTheSettingsBackUnlessPutAfterIt) {
  ASSERT_EQ(scan_.put_List("MEAS"), kSuccess);
  const struct {
    const char* what;
    std::function<void()> put;
    std::function<void()> expect_put;    // the value as put
    std::function<void()> expect_reset;  // the value after a reset
  } settings[] = {
      {"repeat", [&] { ASSERT_EQ(scan_.put_Repeat(5), kSuccess); },
       [&] {
         std::int32_t v = 0;
         ASSERT_EQ(scan_.get_Repeat(&v), kSuccess);
         EXPECT_EQ(v, 5);
       },
       [&] {
         std::int32_t v = 9;
         ASSERT_EQ(scan_.get_Repeat(&v), kSuccess);
         EXPECT_EQ(v, 0);
       }},
      {"continuous", [&] { ASSERT_EQ(scan_.put_Continuous(true), kSuccess); },
       [&] {
         bool v = false;
         ASSERT_EQ(scan_.get_Continuous(&v), kSuccess);
         EXPECT_TRUE(v);
       },
       [&] {
         bool v = true;
         ASSERT_EQ(scan_.get_Continuous(&v), kSuccess);
         EXPECT_FALSE(v);
       }},
      {"delay", [&] { ASSERT_EQ(scan_.put_Delay(12.5), kSuccess); },
       [&] {
         double v = 0;
         ASSERT_EQ(scan_.get_Delay(&v), kSuccess);
         EXPECT_EQ(v, 12.5);
       },
       [&] {
         double v = 1;
         ASSERT_EQ(scan_.get_Delay(&v), kSuccess);
         EXPECT_EQ(v, 0.0);
       }},
      {"role", [&] { ASSERT_EQ(scan_.put_PrimaryInput(1002), kSuccess); },
       [&] {
         std::int32_t v = 0;
         ASSERT_EQ(scan_.get_PrimaryInput(&v), kSuccess);
         EXPECT_EQ(v, 1002);
       },
       [&] {
         std::int32_t v = 0;
         ASSERT_EQ(scan_.get_PrimaryInput(&v), kSuccess);
         EXPECT_EQ(v, 1);
       }},
      {"list", [&] { ASSERT_EQ(scan_.put_List("MEAS;MEAS"), kSuccess); },
       [&] {
         std::string v;
         ASSERT_EQ(scan_.get_List(&v), kSuccess);
         EXPECT_EQ(v, "MEAS;MEAS");
       },
       [&] {
         std::string v = "x";
         ASSERT_EQ(scan_.get_List(&v), kSuccess);
         EXPECT_EQ(v, "");
       }},
  };
  for (const auto& s : settings) {
    SCOPED_TRACE(s.what);
    s.put();
    s.expect_put();
    ResetDmm();
    s.expect_reset();
    // Put after a reset that nothing has looked at yet: the value stays.
    ResetDmm();
    s.put();
    s.expect_put();
  }
}

// The DMM object's own scan and configurations, through a reset of the module.
TEST_F(DmmScanTest, AModuleResetStopsTheScanAndPutsItsRoutesBackButKeepsTheConfigurations) {
  ImpDmmScan& scan = dmm_->GetScan();
  ASSERT_EQ(dmm_->Configuration->Save("kept"), kSuccess);
  ASSERT_EQ(scan.put_PrimaryInput(1002), kSuccess);
  ASSERT_EQ(scan.put_List("kept;MEAS"), kSuccess);
  ASSERT_EQ(scan.put_Continuous(true), kSuccess);
  ASSERT_EQ(scan.InitiateScan(0), kSuccess);

  ASSERT_EQ(dmm_->Utility->Reset(), kSuccess);
  std::int32_t role = 0;
  EXPECT_EQ(scan.get_PrimaryInput(&role), kSuccess);
  EXPECT_EQ(role, 1);
  bool continuous = true;
  EXPECT_EQ(scan.get_Continuous(&continuous), kSuccess);
  EXPECT_FALSE(continuous);
  Sim().Inspect([](const sim::Instrument& instrument) {
    const sim::ScanEngine& engine = *instrument.nodes[kDmmNode].scan;
    EXPECT_FALSE(engine.running);
    EXPECT_EQ(engine.routes, sim::ScanEngine::kResetRoutes);
  });
  EXPECT_TRUE(dmm_->Configuration->Exists("kept"));

  // Closing clears the module's list.
  ASSERT_EQ(scan.put_List("kept;MEAS"), kSuccess);
  ASSERT_EQ(dmm_->Close(), kSuccess);
  EXPECT_TRUE(ListWords().empty());
}

TEST_F(DmmScanTest, AStartAfterAResetCarriesTheResetSettings) {
  ASSERT_EQ(scan_.put_List("MEAS"), kSuccess);
  ASSERT_EQ(scan_.put_Repeat(5), kSuccess);
  ASSERT_EQ(scan_.put_Delay(40.0), kSuccess);
  ASSERT_EQ(scan_.put_InitTrigger(3), kSuccess);
  ResetDmm();
  Received();
  EXPECT_EQ(scan_.InitiateScan(34), kSuccess);
  EXPECT_EQ(ArgsOf(kStart), (std::vector<Bytes>{Join({I32(0), I32(0), I32(0), I32(0)})}));
}

// ---- Start, status and wait ----

TEST_F(DmmScanTest, TheStartCarriesRepeatDelayAndTheWaitingInputs) {
  ASSERT_EQ(scan_.put_List("MEAS"), kSuccess);
  const struct {
    const char* what;
    std::function<void()> arrange;
    std::int32_t start_mask;
    Bytes sent;
  } cases[] = {
      {"reset values", [] {}, 34, Join({I32(0), I32(0), I32(0), I32(0)})},
      {"250 ms", [&] { ASSERT_EQ(scan_.put_Delay(250.0), kSuccess); }, 34,
       Join({I32(0), I32(0), I32(250000000), I32(0)})},
      {"1500.5 ms, continuous",
       [&] {
         ASSERT_EQ(scan_.put_Delay(1500.5), kSuccess);
         ASSERT_EQ(scan_.put_Continuous(true), kSuccess);
       },
       34, Join({I32(-1), I32(1), I32(500500000), I32(0)})},
      {"inputs that wait, within the start mask",
       [&] {
         ASSERT_EQ(scan_.put_Continuous(false), kSuccess);
         ASSERT_EQ(scan_.put_Repeat(2), kSuccess);
         ASSERT_EQ(scan_.put_Delay(0.0), kSuccess);
         ASSERT_EQ(scan_.put_InitTrigger(3), kSuccess);
         ASSERT_EQ(scan_.put_PrimaryInput(1001), kSuccess);
         ASSERT_EQ(scan_.put_SecondaryInput(1002), kSuccess);
       },
       34, Join({I32(2), I32(0), I32(0), I32(2 | 32)})},
      {"no start mask", [] {}, 0, Join({I32(2), I32(0), I32(0), I32(0)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    Received();
    EXPECT_EQ(scan_.InitiateScan(c.start_mask), kSuccess);
    EXPECT_EQ(ArgsOf(kStart), std::vector<Bytes>{c.sent});
    (void)Thrown([&] { scan_.Abort(); });  // a scan that has ended refuses
  }
}

TEST_F(DmmScanTest, AScanMeasuresAtItsMeasurementStepsWithTheConfigurationsItLoads) {
  // Readings tell the functions apart.
  Sim().Modify([](sim::Instrument& instrument) {
    auto& readings = instrument.nodes[kDmmNode].dmm->readings;
    readings[{2, 10.0}] = 0.5;    // AC volts, the power-on settings
    readings[{101, 10.0}] = 7.0;  // 4-wire ohms
  });
  ASSERT_EQ(config_.Save("ac"), kSuccess);
  ASSERT_EQ(dmm_->put_Function(101), kSuccess);
  ASSERT_EQ(config_.Save("ohms"), kSuccess);
  ASSERT_EQ(config_.Load("ac"), kSuccess);

  ASSERT_EQ(scan_.put_List("MEAS;ohms;MEAS;;MEAS;ac;MEAS"), kSuccess);
  ASSERT_EQ(scan_.InitiateScan(34), kSuccess);
  std::int32_t remaining = 5000;
  ASSERT_EQ(scan_.WaitUntilIdle(&remaining), kSuccess);
  EXPECT_GT(remaining, 0);
  EXPECT_LE(remaining, 5000);

  std::vector<double> readings;
  ASSERT_EQ(dmm_->Measurement->FetchMultiPoint(1000, readings), kSuccess);
  EXPECT_EQ(readings, (std::vector<double>{0.5, 7.0, 7.0, 0.5}));

  bool scanning = true;
  std::int32_t state = 0, step = 0, arms = 0;
  EXPECT_EQ(scan_.GetScanStatus(&scanning, &state, &step, &arms), kSuccess);
  EXPECT_FALSE(scanning);
  EXPECT_EQ(state, sim::kScanIdle);
  EXPECT_EQ(arms, 1);
  EXPECT_EQ(scan_.CheckScanErrors(), kSuccess);
}

TEST_F(DmmScanTest, AConfigurationGoneBeforeItsStepEndsTheScanWithTheModulesError) {
  ASSERT_EQ(config_.Save("cfg"), kSuccess);
  ASSERT_EQ(scan_.put_List("MEAS;cfg;MEAS"), kSuccess);
  ASSERT_EQ(config_.Delete("cfg"), kSuccess);
  ASSERT_EQ(scan_.InitiateScan(34), kSuccess);
  std::int32_t remaining = 5000;
  ASSERT_EQ(scan_.WaitUntilIdle(&remaining), kSuccess);

  bool scanning = true;
  std::int32_t state = 0, step = 0, arms = 0;
  EXPECT_EQ(Thrown([&] { scan_.GetScanStatus(&scanning, &state, &step, &arms); }),
            ToStatus(0x8002806B));
  EXPECT_EQ(step, 1);  // the configuration step, counted from 0
  EXPECT_EQ(state, sim::kScanIdle);
  EXPECT_EQ(Thrown([&] { scan_.CheckScanErrors(); }), ToStatus(0x8002806B));
  EXPECT_EQ(FifoCount(), 1);
}

TEST_F(DmmScanTest, IsScanningAsksOnlyWhileTheScanMayRun) {
  ASSERT_EQ(scan_.put_List("MEAS"), kSuccess);
  ASSERT_EQ(scan_.put_Continuous(true), kSuccess);
  ASSERT_EQ(scan_.put_Delay(50.0), kSuccess);
  ASSERT_EQ(scan_.InitiateScan(34), kSuccess);
  Received();
  bool scanning = false;
  EXPECT_EQ(scan_.get_IsScanning(&scanning), kSuccess);
  EXPECT_TRUE(scanning);

  // A failed query answers false and keeps asking.
  bool refused = false;
  Sim().SetHandler(sim::Scope::kDmm, kIsScanning, [&refused](sim::Call& call) {
    if (!refused) {
      refused = true;
      call.status = ToStatus(0x80008002);
      return;
    }
    call.out.U8(call.node_state.scan->running ? 1 : 0);
  });
  EXPECT_EQ(Thrown([&] { scan_.get_IsScanning(&scanning); }), ToStatus(0x80008002));
  EXPECT_FALSE(scanning);
  EXPECT_EQ(scan_.get_IsScanning(&scanning), kSuccess);
  EXPECT_TRUE(scanning);
  EXPECT_EQ(ArgsOf(kIsScanning).size(), 3u);

  // Once it answered idle, the next answers come without asking, until the next start.
  EXPECT_EQ(scan_.Abort(), kSuccess);
  EXPECT_EQ(scan_.get_IsScanning(&scanning), kSuccess);
  EXPECT_FALSE(scanning);
  EXPECT_EQ(scan_.get_IsScanning(&scanning), kSuccess);
  EXPECT_FALSE(scanning);
  EXPECT_EQ(ArgsOf(kIsScanning).size(), 1u);

  // An idle DMM refuses the abort; the software trigger needs a running scan.
  EXPECT_EQ(Thrown([&] { scan_.Abort(); }), ToStatus(0x80024009));
  EXPECT_EQ(Thrown([&] { scan_.get_IsScanning(nullptr); }), kErrNullPointer);
}

TEST_F(DmmScanTest, TheWaitRunsOutOnARunningScanWithNothingLeft) {
  ASSERT_EQ(scan_.put_List("MEAS"), kSuccess);
  ASSERT_EQ(scan_.put_Continuous(true), kSuccess);
  ASSERT_EQ(scan_.InitiateScan(34), kSuccess);
  for (std::int32_t budget : {0, 30}) {
    SCOPED_TRACE(budget);
    std::int32_t remaining = budget;
    EXPECT_EQ(scan_.WaitUntilIdle(&remaining), kDmmMaxTimeExceeded);
    EXPECT_EQ(remaining, 0);
  }
  EXPECT_EQ(scan_.Abort(), kSuccess);
  std::int32_t remaining = 100;
  EXPECT_EQ(scan_.WaitUntilIdle(&remaining), kSuccess);
}

TEST_F(DmmScanTest, ASoftwareTriggerPacesTheScanWhateverTheRoles) {
  ASSERT_EQ(scan_.put_List("MEAS;MEAS"), kSuccess);
  // The scan waits for its software trigger before each pass.
  ASSERT_EQ(scan_.put_InitTrigger(3), kSuccess);
  ASSERT_EQ(scan_.put_Repeat(1), kSuccess);  // two passes
  EXPECT_EQ(Thrown([&] { scan_.SendSoftwareTrigger(); }), ToStatus(0x80008014));
  ASSERT_EQ(scan_.InitiateScan(34), kSuccess);
  std::int32_t remaining = 50;
  EXPECT_EQ(scan_.WaitUntilIdle(&remaining), kDmmMaxTimeExceeded);
  EXPECT_EQ(FifoCount(), 0);
  for (int pass = 1; pass <= 2; ++pass) {
    EXPECT_EQ(scan_.SendSoftwareTrigger(), kSuccess);
    remaining = pass == 2 ? 5000 : 50;
    (void)scan_.WaitUntilIdle(&remaining);
    EXPECT_EQ(FifoCount(), 2 * pass);
  }
  bool scanning = true;
  EXPECT_EQ(scan_.get_IsScanning(&scanning), kSuccess);
  EXPECT_FALSE(scanning);
}

// ---- With a switch scan ----

// A switch module's scan driven at the instrument: its routes, its list of relay steps and its
// start, each as the module would receive them.
class SwitchScan {
 public:
  static constexpr std::uint8_t kNode = 3;  // the multiplexer of the default chassis

  explicit SwitchScan(sim::Simulator& sim) : sim_(sim) {}

  void SetRoute(std::int32_t role, std::int32_t value) {
    Expect(sim::code::kSetTriggerRoute, Route(role, value));
  }
  // `steps` relay steps, each closing relay word bit `step`; all but the last end with B and C
  // (pulse PrimaryOutput, then wait for PrimaryInput), the last with A and C.
  void Upload(int steps) {
    std::vector<std::uint32_t> words;
    std::uint8_t tag = sim::kFirstScanTag;
    for (int step = 0; step < steps; ++step) {
      const std::uint32_t flags = step + 1 == steps ? (kA | kC) : (kB | kC);
      words.push_back(Word(tag, 0, 1, flags));
      words.push_back(1u << step);
      tag = sim::NextScanTag(tag);
    }
    Expect(sim::code::kScanListChunk, sim::Writer().Array4(words).bytes());
  }
  // One pass (repeat 0), no delay, no input that paces it.
  void Start() { Expect(sim::code::kStartScan, Join({I32(0), I32(0), I32(0), I32(0)})); }

 private:
  void Expect(std::uint32_t code, const Bytes& args) {
    const sim::Reply reply = sim_.Handle(/*connection=*/99, kNode, code, args);
    ASSERT_EQ(sim::Reader(reply.payload).I32(), 0) << std::hex << code;
  }
  sim::Simulator& sim_;
};

TEST_F(DmmScanTest, ASwitchScanPacesTheDmmScanOneReadingPerSwitchStep) {
  // The switch closes a relay, signals on line 1001 and waits on line 1002 before its next step;
  // the DMM waits on 1001 before each measurement and signals on 1002 after it. The DMM's list
  // begins with an unchanged step that only sets up the wait.
  ASSERT_EQ(scan_.put_SecondaryOutput(1002), kSuccess);
  ASSERT_EQ(scan_.put_SecondaryInput(1001), kSuccess);
  ASSERT_EQ(scan_.put_List("/MEAS/MEAS/MEAS"), kSuccess);
  for (int switch_steps : {2, 3}) {
    SCOPED_TRACE(switch_steps);
    SwitchScan relays(Sim());
    relays.SetRoute(4, 1001);
    relays.SetRoute(3, 1002);
    relays.Upload(switch_steps);
    ASSERT_EQ(dmm_->Measurement->ClearFIFO(), kSuccess);
    ASSERT_EQ(scan_.InitiateScan(34), kSuccess);
    EXPECT_EQ(FifoCount(), 0);  // waits for the switch
    relays.Start();

    std::int32_t remaining = switch_steps == 3 ? 5000 : 100;
    const std::int32_t waited = scan_.WaitUntilIdle(&remaining);
    // One reading per switch step; with fewer switch steps than measurements the DMM waits on.
    EXPECT_EQ(FifoCount(), switch_steps);
    EXPECT_EQ(waited, switch_steps == 3 ? kSuccess : kDmmMaxTimeExceeded);
    bool scanning = false;
    std::int32_t state = 0, step = 0, arms = 0;
    EXPECT_EQ(scan_.GetScanStatus(&scanning, &state, &step, &arms), kSuccess);
    EXPECT_EQ(scanning, switch_steps < 3);
    EXPECT_EQ(step, switch_steps);  // counted from 0 after the leading unchanged step
    if (scanning) {
      EXPECT_EQ(scan_.Abort(), kSuccess);
    }
    Sim().Modify(
        [](sim::Instrument& instrument) { instrument.nodes[SwitchScan::kNode].scan_list.Clear(); });
  }
}

TEST_F(DmmScanTest, EveryOperationButTheWaitAndTheClearNeedsAnInitialisedDmm) {
  State().SetInitialized(false);
  std::int32_t n = 0;
  bool flag = false;
  double delay = 0;
  std::string text;
  const std::vector<std::function<void()>> calls = {
      [&] { scan_.get_Repeat(&n); },
      [&] { scan_.put_Repeat(1); },
      [&] { scan_.get_Continuous(&flag); },
      [&] { scan_.put_Continuous(true); },
      [&] { scan_.get_Delay(&delay); },
      [&] { scan_.put_Delay(1.0); },
      [&] { scan_.get_List(&text); },
      [&] { scan_.put_List("MEAS"); },
      [&] { scan_.get_PrimaryInput(&n); },
      [&] { scan_.put_PrimaryInput(1); },
      [&] { scan_.get_IsScanning(&flag); },
      [&] { scan_.Abort(); },
      [&] { scan_.SendSoftwareTrigger(); },
      [&] { scan_.InitiateScan(34); },
      [&] { scan_.GetScanStatus(&flag, &n, &n, &n); },
      [&] { scan_.CheckScanErrors(); },
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Thrown(calls[i]), kErrNotInitialized);
  }
  EXPECT_TRUE(Received().empty());
  std::int32_t remaining = 100;
  EXPECT_EQ(scan_.WaitUntilIdle(&remaining), kSuccess);
  EXPECT_EQ(scan_.ClearScan(), kSuccess);
}

}  // namespace
}  // namespace libdmm_test
