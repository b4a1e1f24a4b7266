// The scan operations over the scanner state on the simulated mainframe, where no scan list is
// needed: aborting, the delay, the readings of a scripted DMM memory, the status properties, the
// FIFO count and the serial numbers.
#include "libzelk/scanner/scan_execution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/status/status.h"
#include "sim/dmm_module.h"
#include "sim/scan_engine.h"
#include "tests/scanner/scanner_rig.h"
#include "tests/support/thrown.h"

namespace scanner_test {
namespace {

using testing_support::Thrown;

constexpr std::uint32_t kReadChunk = 0x0002003E;

// A scanner state with its sub-drivers up and the scan operations over it.
class ScanExecutionTest : public ::testing::Test {
 protected:
  explicit ScanExecutionTest(const std::string& driver_setup = "")
      : rig_(sim::DefaultMainframe(), driver_setup) {
    EXPECT_EQ(rig_.state_.InitializeSubDrivers(false), 0);
    rig_.state_.SetInitialized(true);  // as the scanner's Initialize leaves it
    rig_.Forget();
  }

  // Puts readings into the DMM's memory as if a scan had taken them, in this order.
  struct Stamped {
    double value;
    std::int32_t seconds;
    std::int32_t nanoseconds;
  };
  void FillFifo(const std::vector<Stamped>& readings) {
    rig_.sim().Modify([&](sim::Instrument& instrument) {
      sim::DmmModule& dmm = *instrument.nodes[kDmmNode].dmm;
      dmm.fifo.clear();
      for (const Stamped& r : readings) {
        sim::DmmReading reading;
        reading.value = r.value;
        reading.seconds = r.seconds;
        reading.nanoseconds = r.nanoseconds;
        reading.taken = sim::DmmClock::now() - std::chrono::seconds(1);
        dmm.fifo.push_back(reading);
      }
    });
  }

  struct Result {
    std::int32_t code = 0;  // thrown, or 0
    std::vector<double> readings, seconds, fractions;
  };
  Result Read(std::int32_t max_time, std::int32_t count) {
    Result r;
    r.code =
        Thrown([&] { (void)run_.Read(max_time, count, &r.readings, &r.seconds, &r.fractions); });
    return r;
  }

  ErrorManager& errors() { return rig_.session_.GetErrorManager(); }

  ScannerRig rig_;
  scanner::ScanExecution run_{rig_.state_};
};

TEST_F(ScanExecutionTest, AbortWithNothingRunningSucceedsAndQueuesNothing) {
  errors().Clear();
  EXPECT_EQ(run_.Abort(), 0);
  EXPECT_TRUE(errors().Queue().empty());
  EXPECT_EQ(errors().Current().GetCode(), 0);
  // The idle DMM engine was asked, and refused.
  const std::vector<std::uint32_t> dmm = rig_.CodesTo(kDmmNode);
  EXPECT_NE(std::find(dmm.begin(), dmm.end(), sim::code::kAbortScan), dmm.end());
}

TEST_F(ScanExecutionTest, DelayIsSecondsHereAndMillisecondsOnBothEngines) {
  EXPECT_EQ(run_.put_Delay(0.25), 0);
  double milliseconds = 0;
  EXPECT_EQ(rig_.state_.GetSwitchScan().get_Delay(&milliseconds), 0);
  EXPECT_DOUBLE_EQ(milliseconds, 250);
  EXPECT_EQ(rig_.state_.GetDmmScan().get_Delay(&milliseconds), 0);
  EXPECT_DOUBLE_EQ(milliseconds, 250);
  double seconds = 0;
  EXPECT_EQ(run_.get_Delay(&seconds), 0);
  EXPECT_DOUBLE_EQ(seconds, 0.25);
}

TEST_F(ScanExecutionTest, ReadOrdersTheMemoryByTimeStamp) {
  // 1.7e9 s with stamps 0.1 ms apart, given out of order; two share a stamp.
  const std::int32_t t = 1'700'000'000;
  FillFifo({{1, t, 300'000},
            {2, t, 100'000},
            {3, t - 1, 999'900'000},
            {4, t, 100'000},
            {5, t, 200'000}});
  const Result r = Read(1000, -1);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.readings, (std::vector<double>{3, 2, 4, 5, 1}));
  ASSERT_EQ(r.seconds.size(), 5u);
  EXPECT_EQ(r.seconds[0], t - 1);
  EXPECT_DOUBLE_EQ(r.fractions[1], 0.0001);
  EXPECT_DOUBLE_EQ(r.fractions[4], 0.0003);
}

TEST_F(ScanExecutionTest, ReadThatRunsOutOfTime) {
  struct Case {
    const char* name;
    std::int32_t scan_error;  // what the DMM engine reports
    std::int32_t expected;
    bool warned = false;  // the engine's answer carries a warning
  };
  const Case cases[] = {
      {"no scan error: the time-out", 0, kDmmMaxTimeExceeded},
      {"a scan error explains it", static_cast<std::int32_t>(0x8002806B),
       static_cast<std::int32_t>(0x8002806B)},
      {"a warned answer without a scan error: the time-out", 0, kDmmMaxTimeExceeded, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillFifo({});
    rig_.sim().Modify([&](sim::Instrument& instrument) {
      instrument.nodes[kDmmNode].scan->scan_error = c.scan_error;
    });
    if (c.warned) {
      rig_.sim().Inject(sim::Fault(sim::FaultKind::kWarning)
                            .WithStatus(0x00020001)
                            .OnCode(sim::code::kScanStatus)
                            .OnNode(kDmmNode));
    }
    const Result r = Read(100, 2);
    EXPECT_EQ(r.code, c.expected);
    EXPECT_TRUE(r.readings.empty());
  }
}

// The memory gives two of four readings and the read's time runs out: it fails, but the next read
// hands out those two first (counted by the FIFO count meanwhile) and takes only the rest, all in
// the order of their stamps.
TEST_F(ScanExecutionTest, TimedOutReadKeepsWhatItDrained) {
  FillFifo({{1, 10, 500}, {2, 10, 400}, {3, 10, 600}, {4, 10, 550}});
  rig_.sim().Inject(sim::Fault(sim::FaultKind::kPartialTimeout).OnCode(kReadChunk));
  EXPECT_EQ(Read(200, 4).code, kDmmMaxTimeExceeded);
  EXPECT_EQ(run_.HeldReadingCount(), 2u);
  std::int32_t count = 0;
  EXPECT_EQ(run_.get_FIFOCount(&count), 0);
  EXPECT_EQ(count, 4);

  const Result r = Read(200, 3);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.readings, (std::vector<double>{2, 1, 3}));
  EXPECT_EQ(run_.HeldReadingCount(), 0u);

  // Held readings go with a cleared memory.
  FillFifo({{4, 11, 0}, {5, 11, 1}});
  rig_.sim().Inject(sim::Fault(sim::FaultKind::kPartialTimeout).OnCode(kReadChunk));
  EXPECT_EQ(Read(100, 3).code, kDmmMaxTimeExceeded);
  EXPECT_EQ(run_.FIFOClear(), 0);
  EXPECT_EQ(run_.get_FIFOCount(&count), 0);
  EXPECT_EQ(count, 0);
}

TEST_F(ScanExecutionTest, ReadingsWhoseStampsDoNotPairUpAreRefused) {
  FillFifo({{1, 10, 0}, {2, 10, 1}});
  rig_.sim().Inject(sim::Fault(sim::FaultKind::kUnequalArrays).OnCode(kReadChunk));
  const Result r = Read(200, 2);
  EXPECT_EQ(r.code, kErrUnexpectedResponse);
  EXPECT_TRUE(r.readings.empty());
}

TEST_F(ScanExecutionTest, StatusPropertiesNeedARunningScan) {
  std::int32_t number = -7;
  std::string text = "untouched";
  const auto checks = {
      Thrown([&] { (void)run_.get_ScanState(&number); }),
      Thrown([&] { (void)run_.get_CurrentScanStep(nullptr, &number); }),
      Thrown([&] { (void)run_.get_CurrentScanStepString(nullptr, &text); }),
      Thrown([&] { (void)run_.get_CurrentArmCount(&number); }),
  };
  for (const std::int32_t code : checks) EXPECT_EQ(code, kErrNoScanInProgress);
  EXPECT_EQ(number, -7);
  EXPECT_EQ(text, "untouched");

  bool scanning = true;
  EXPECT_EQ(run_.get_IsScanning(&scanning), 0);
  EXPECT_FALSE(scanning);

  ZELKException thrown;
  EXPECT_EQ(Thrown([&] { (void)run_.get_ScanState(nullptr); }, &thrown), kErrNullPointer);
  EXPECT_EQ(thrown.GetParameters()[0], "ImpScanner::get_ScanState");
  EXPECT_EQ(Thrown([&] { (void)run_.get_SerialNumber(nullptr); }, &thrown), kErrNullPointer);
  EXPECT_EQ(thrown.GetParameters()[1], "_val");
}

TEST_F(ScanExecutionTest, ReadRefusesMissingOutputsAndCountsBelowAll) {
  EXPECT_EQ(Thrown([&] { (void)run_.Read(100, 1, nullptr, nullptr, nullptr); }), kErrNullPointer);
  FillFifo({{1, 10, 0}});
  EXPECT_EQ(Read(100, -2).code, kErrInvalidValue);
  EXPECT_EQ(Read(100, -1).readings, (std::vector<double>{1}));
}

TEST(ScanStateTest, EngineStatesMapOntoScanStates) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {{1, 1001}, {3, 1003}, {5, 1005},
                                                         {0, 1000}, {6, 1000}, {-1, 1000}};
  for (const auto& [engine, scan] : cases) EXPECT_EQ(scanner::ScanStateOfEngine(engine), scan);
}

TEST_F(ScanExecutionTest, SerialNumbersOfEveryModuleInTableOrder) {
  ConnectionManager& connections = rig_.session_.GetConnectionManager();
  std::string expected;
  for (const std::int32_t index : connections.GetModuleSlotIndexes()) {
    const int node = connections.GetSlotRecord(index).slot_number % 100;
    if (!expected.empty()) expected += ",";
    expected += rig_.sim().mainframe().Node(node)->serial_number;
  }
  std::string serials;
  EXPECT_EQ(run_.get_SerialNumber(&serials), 0);
  EXPECT_EQ(serials, expected);
  EXPECT_NE(serials.find(','), std::string::npos);
}

class ScanExecutionWithoutDmmTest : public ScanExecutionTest {
 protected:
  ScanExecutionWithoutDmmTest() : ScanExecutionTest("slots=(3-5)") {}
};

TEST_F(ScanExecutionWithoutDmmTest, FifoCountIsZeroAndReadReportsTheScanErrors) {
  std::int32_t count = 42;
  EXPECT_EQ(run_.get_FIFOCount(&count), 0);
  EXPECT_EQ(count, 0);
  const Result r = Read(100, 5);
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.readings.empty());
}

}  // namespace
}  // namespace scanner_test
