// What the driver log holds of a start that fails once it has sent the lists: its failure, the
// lines of the abort that follows it (the DMM, whose scan had not started, refuses the abort with
// 0x80024009), and its failure again, whichever module refused its start, a switch module or the
// DMM. A start that fails before it sends anything aborts nothing: its failure is written once.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/ivic/ZELKScanner.h"
#include "sim/faults.h"
#include "sim/scan_engine.h"
#include "tests/ivic/sim_session.h"
#include "tests/session/temp_folder.h"

namespace {

using ivic_test::TakeError;

TEST(FailedStartLogTest, AFailedStartLogsItsFailureTheAbortsLinesAndItsFailureAgain) {
  const std::string busy = "Error:  Driver error code 0x8000800b : Resource is busy.";
  const std::string dmm_idle =
      "Error:  Driver error code 0x80024009 : The device is not currently in scanning mode, and "
      "the operation cannot be performed at this time.";
  const struct {
    const char* what;
    int node;  // that refuses its start; 0: no list to start
    std::vector<std::string> written;
  } cases[] = {
      {"a switch module's start refused", 3, {busy, "abort", dmm_idle, busy}},
      {"the DMM's start refused", 2, {busy, "abort", dmm_idle, busy}},
      {"no list", 0, {"Error:  No scan list specified."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::SimHarness harness;
    session_test::TempFolder folder;
    const std::string log = folder.Path("driver.log");
    std::string resource = harness.resource();
    const std::string options = "DriverSetup=LogFile=" + log;
    ViSession vi = 0;
    ASSERT_EQ(ZELKScanner_InitWithOptions(resource.data(), VI_FALSE, VI_TRUE, options.c_str(), &vi),
              VI_SUCCESS)
        << TakeError(0).second;
    if (c.node != 0) {
      ASSERT_EQ(ZELKScanner_Add(vi, "3!CH1->3!COM", ""), VI_SUCCESS) << TakeError(vi).second;
    }
    harness.sim().Inject(sim::Fault(sim::FaultKind::kWithStatus)
                             .WithStatus(static_cast<std::int32_t>(0x8000800B))
                             .OnNode(c.node)
                             .OnCode(sim::code::kStartScan));
    EXPECT_LT(ZELKScanner_Initiate(vi), VI_SUCCESS);
    EXPECT_EQ(ZELKScanner_close(vi), VI_SUCCESS) << TakeError(vi).second;

    // The Initiate's lines: its call, then what it and the abort it made wrote.
    std::vector<std::string> written;
    bool started = false;
    for (const std::string& line : session_test::ReadLines(log)) {
      if (line.find("ImpInherent::Close") != std::string::npos) break;
      started = started || line.find("ImpScanner::Initiate") != std::string::npos;
      if (!started) continue;
      if (line.find("ImpScanner::Abort") != std::string::npos) {
        written.push_back("abort");
      } else if (line.rfind("Error:", 0) == 0 || line.rfind("Warning:", 0) == 0) {
        written.push_back(line);
      }
    }
    EXPECT_EQ(written, c.written);
  }
}

}  // namespace
