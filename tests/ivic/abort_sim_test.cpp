// ZELKScanner_Abort of a running scan whose multiplexer never answers its abort, through the IVI-C
// functions against the simulated instrument: the call fails with the link's time-out once it has
// passed (about 25 s; no option or attribute lowers it, so one case), with the time-out's text in
// ZELKScanner_GetError and once in the error queue; the DMM is told to stop all the same, and the
// session scans again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/ivic/ZELKScanner.h"
#include "sim/faults.h"
#include "sim/scan_engine.h"
#include "tests/ivic/sim_session.h"

namespace abort_sim_test {
namespace {

using ivic_test::TakeError;

using sim::code::kAbortScan;
constexpr int kMuxNode = 3;

class AbortSimTest : public ivic_test::SimSession {};

TEST_F(AbortSimTest, AnAbortThatAModuleDoesNotAnswerFailsAndTheSessionScansAgain) {
  ASSERT_NO_FATAL_FAILURE(AddEndlessScan());
  ASSERT_EQ(ZELKScanner_Initiate(vi_), VI_SUCCESS) << TakeError(vi_).second;
  harness_.sim().ClearRequests();
  harness_.sim().Inject(sim::Fault(sim::FaultKind::kWithhold).OnNode(kMuxNode).OnCode(kAbortScan));

  EXPECT_EQ(ZELKScanner_Abort(vi_), ZELKSCANNER_ERROR_DRIVER_SPECIFIC);
  const auto [code, text] = TakeError(vi_);
  EXPECT_EQ(code, ZELKSCANNER_ERROR_DRIVER_SPECIFIC);
  EXPECT_NE(text.find("Driver error code 0xbaad001a : Network timeout."), std::string::npos)
      << text;
  EXPECT_EQ(ivic_test::QueuedErrors(vi_), std::vector<ViInt32>{static_cast<ViInt32>(0xBAAD001A)});
  EXPECT_EQ(DmmRequests({kAbortScan}), std::vector<std::uint32_t>{kAbortScan});

  ASSERT_EQ(ZELKScanner_Initiate(vi_), VI_SUCCESS) << TakeError(vi_).second;
  const Readings r = Read(2, 2);
  EXPECT_EQ(r.status, VI_SUCCESS) << TakeError(vi_).second;
  EXPECT_EQ(r.data, (std::vector<double>{30017, 30018}));
  EXPECT_EQ(ZELKScanner_Abort(vi_), VI_SUCCESS) << TakeError(vi_).second;
}

}  // namespace
}  // namespace abort_sim_test
