// A read of the DMM's memory whose chunk reply comes after the read failed on its link, against the
// simulated mainframe. The questions that went with the chunk to the multiplexer (is it still
// scanning?) are answered late with it; each is read or given up with its chunk, so that every
// later read's watch takes the answers to its own questions. A multiplexer that another program
// stops afterwards is found by the first read after the stop, which hands out nothing. The reads
// go as the scanner's do (a DMM memory read with the scan watch as its escort), with a chunk time
// of 1 s (a link time-out of 6 s) in place of the scanner's minute.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/libdmm/fifo_reader.h"
#include "libzelk/scanner/imp_scanner.h"
#include "libzelk/scanner/scan_watch.h"
#include "libzelk/status/status.h"
#include "sim/faults.h"
#include "sim/handlers.h"
#include "tests/scanner/scanner_rig.h"
#include "tests/support/routed_readings.h"
#include "tests/support/sim_harness.h"

namespace late_chunk_reply_test {
namespace {

using scanner_test::kDmmNode;
using scanner_test::kMuxNode;
using testing_support::ExpectChannels1And2InTurns;

constexpr std::int32_t kChunkTime = 1000;
constexpr auto kLinkTimeout = std::chrono::seconds(kChunkTime / 1000 + 5);
// Each read asks for this many readings, an even count, so that the late chunk (which the DMM
// answers in full) takes both channels' readings alike.
constexpr std::int32_t kPerRead = 10;

// A scanner on the default mainframe, reset, scanning multiplexer channels 1 and 2 until aborted,
// and the read of the DMM's memory that its Read makes, watching the multiplexer.
class LateChunkRig {
 public:
  LateChunkRig() {
    EXPECT_EQ(scanner_.Initialize(harness_.resource(), false, true, ""), 0);
    ImpScannerState& state = scanner_.GetScannerState();
    EXPECT_EQ(state.GetDmm().put_Function(1), 0);
    EXPECT_EQ(state.GetDmmConfiguration().Save("VOLTS"), 0);
    EXPECT_EQ(scanner_.Add("", "3!CH1=VOLTS"), 0);
    EXPECT_EQ(scanner_.Add("", "3!CH2=VOLTS"), 0);
    EXPECT_EQ(state.GetSwitchScan().put_Repeat(-1), 0);
    EXPECT_EQ(state.GetDmmScan().put_Repeat(-1), 0);
    EXPECT_EQ(scanner_.Initiate(), 0);
    watch_.Start(state.GetSession().GetConnectionManager().GetClient(0),
                 {{state.GetModuleSlotIndex(3), 3}}, -1, state.GetResetCount());
  }
  ~LateChunkRig() {
    try {
      (void)scanner_.Abort();
    } catch (const ZELKException&) {
    }
  }

  struct Pass {
    std::int32_t status = 0;
    std::vector<double> readings;
    std::chrono::steady_clock::duration took{};
  };
  // One read of kPerRead readings within 5 s.
  Pass Read() {
    ImpScannerState& state = scanner_.GetScannerState();
    Pass pass;
    std::vector<double> seconds, fractions;
    DmmFifo fifo(&state.GetSession(), kChunkTime, kDmmMaxTimeExceeded, &state.GetDmm().GetState(),
                 &pass.readings, &seconds, &fractions, watch_.Escort(state.GetResetCount()));
    const auto start = std::chrono::steady_clock::now();
    pass.status = fifo.Read(kPerRead, 5000);
    pass.took = std::chrono::steady_clock::now() - start;
    return pass;
  }
  // Waits until the DMM's memory holds a read's worth of readings, for at most a generous deadline.
  bool AwaitReadings() {
    ImpScannerState& state = scanner_.GetScannerState();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      std::int32_t waiting = 0;
      EXPECT_EQ(state.GetDmmMeasurement().get_FIFOCount(&waiting), 0);
      if (waiting >= kPerRead) return true;
      if (std::chrono::steady_clock::now() > until) return false;
    }
  }
  std::vector<std::int32_t> Queued() {
    std::vector<std::int32_t> codes;
    for (const ZELKException& e : scanner_.GetSession().GetErrorManager().Queue()) {
      codes.push_back(e.GetCode());
    }
    return codes;
  }

  testing_support::SimHarness harness_;
  ImpScanner scanner_;
  scanner::ScanWatch watch_{scanner_.GetSession().GetErrorManager()};
};

// Another program stops the multiplexer after the late replies came (the reads in between each
// read the answers to their own questions), or while they are late (the read that failed judges
// none): either way the first read after the stop finds it.
class LateChunkReplyTest : public ::testing::TestWithParam<bool> {};

TEST_P(LateChunkReplyTest, TheFirstReadAfterAStopFindsIt) {
  const bool while_late = GetParam();
  LateChunkRig rig;
  std::size_t taken = 0;  // the readings the DMM's memory gave up, handed out or lost
  const LateChunkRig::Pass first = rig.Read();
  ASSERT_EQ(first.status, kSuccess);
  ASSERT_EQ(first.readings.size(), static_cast<std::size_t>(kPerRead));
  ExpectChannels1And2InTurns(first.readings, taken);
  taken += first.readings.size();

  // The DMM takes the next chunk's readings at once and answers a link time-out and more later;
  // what the mainframe answers after it comes later still.
  ASSERT_TRUE(rig.AwaitReadings());
  rig.harness_.sim().Inject(sim::Fault(sim::FaultKind::kDelay)
                                .OnNode(kDmmNode)
                                .OnCode(sim::dmm_code::kReadChunk)
                                .WithDelay(kLinkTimeout + std::chrono::milliseconds(1500)));
  const LateChunkRig::Pass late = rig.Read();
  EXPECT_EQ(late.status, kNetTimeout);
  EXPECT_TRUE(late.readings.empty());
  // The questions' replies are given up at once: the read waits one link time-out, not two.
  EXPECT_LT(late.took, 2 * kLinkTimeout);
  EXPECT_TRUE(rig.Queued().empty());
  taken += kPerRead;  // lost with the late reply

  if (!while_late) {
    // Waits for the mainframe to answer again: the late replies come first.
    const LateChunkRig::Pass after = rig.Read();
    ASSERT_EQ(after.status, kSuccess);
    ASSERT_EQ(after.readings.size(), static_cast<std::size_t>(kPerRead));
    ExpectChannels1And2InTurns(after.readings, taken);
    taken += after.readings.size();
  }

  ASSERT_EQ(testing_support::AbortScanFromAnotherProgram(rig.harness_.address(), kMuxNode), 0);
  const LateChunkRig::Pass stopped = rig.Read();
  EXPECT_EQ(stopped.status, kErrScanModuleStopped);
  EXPECT_TRUE(stopped.readings.empty()) << stopped.readings.size() << " handed out";
  ExpectChannels1And2InTurns(stopped.readings, taken);
  EXPECT_EQ(rig.Queued(), std::vector<std::int32_t>{kErrScanModuleStopped});
}

INSTANTIATE_TEST_SUITE_P(StoppedAfterOrWhileLate, LateChunkReplyTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WhileTheRepliesAreLate" : "AfterTheyCame";
                         });

}  // namespace
}  // namespace late_chunk_reply_test
