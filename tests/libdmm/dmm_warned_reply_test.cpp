// A DMM reply whose status word carries a warning (a positive code): what it answers is used and
// what follows goes on, and the warning is the call's, queued once, unless a failure comes later
// in the same call.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "libzelk/libdmm/imp_dmm_configuration.h"
#include "libzelk/libdmm/imp_dmm_scan.h"
#include "libzelk/session/error_manager.h"
#include "libzelk/status/status.h"
#include "sim/faults.h"
#include "sim/handlers.h"
#include "sim/scan_engine.h"
#include "tests/libdmm/dmm_fixture.h"
#include "tests/support/thrown.h"

namespace libdmm_test {
namespace {

using testing_support::Thrown;

constexpr std::int32_t kWarned = 0x00010005;

class DmmWarnedReplyTest : public DmmTest {
 protected:
  // The module warns in its next reply to `code`, having carried the request out.
  void Warn(std::uint32_t code) {
    Sim().Inject(sim::Fault(sim::FaultKind::kWarning).WithStatus(kWarned).OnCode(code));
  }

  ImpDmmConfiguration config_{&session_, &dmm_->GetState()};
  ImpDmmScan scan_{&session_, &dmm_->GetState()};
};

TEST_F(DmmWarnedReplyTest, AWarnedReplyAnswersAndItsWarningIsTheCalls) {
  ErrorManager& errors = session_.GetErrorManager();
  ASSERT_EQ(config_.Save("A"), kSuccess);  // AC volts, the module's power-on function
  ASSERT_EQ(config_.GetFunction("A"), 2);
  const struct {
    const char* what;
    std::function<void()> arrange;
    // The call's status; for a call without one, what it made current.
    std::function<std::int32_t()> call;
    std::int32_t reported;        // returned or raised, and the one error queued
    std::function<void()> check;  // that what the reply answered was used
  } cases[] = {
      {"a description read again", [&] { Warn(sim::dmm_code::kConfigurationText); },
       [&] {
         config_.ReadDescription("A");
         return errors.Current().GetCode();
       },
       kWarned, [&] { EXPECT_EQ(config_.GetFunction("A"), 2); }},
      {"the list of configurations of Exists", [&] { Warn(sim::dmm_code::kConfigurationList); },
       [&] {
         EXPECT_TRUE(config_.Exists("A"));
         return errors.Current().GetCode();
       },
       kWarned, [] {}},
      {"the ids read for a start", [&] { Warn(sim::dmm_code::kConfigurationList); },
       [&] { return scan_.ReadConfigurationIds(); }, kWarned,
       [&] { EXPECT_EQ(dmm_->GetState().configuration_ids.count("A"), 1u); }},
      {"the list of configurations of an upload", [&] { Warn(sim::dmm_code::kConfigurationList); },
       [&] { return scan_.put_List("A;MEAS"); }, kWarned,
       [&] { EXPECT_EQ(Sim().ScanListOf(kDmmNode).steps(), 2); }},
      {"the list clear of an upload", [&] { Warn(sim::code::kClearScanList); },
       [&] { return scan_.put_List("A;MEAS"); }, kWarned,
       [&] { EXPECT_EQ(Sim().ScanListOf(kDmmNode).steps(), 2); }},
      // The chunk is refused after the clear warned: the failure is the call's.
      {"the list clear, then a chunk refused",
       [&] {
         Warn(sim::code::kClearScanList);
         Sim().Inject(sim::Fault(sim::FaultKind::kWithStatus)
                          .WithStatus(ToStatus(0x8000800F))
                          .OnCode(sim::code::kScanListChunk));
       },
       [&] { return scan_.put_List("A;MEAS"); }, ToStatus(0x8000800F),
       [&] { EXPECT_EQ(Sim().ScanListOf(kDmmNode).steps(), 0); }},
      {"the scan status", [&] { Warn(sim::code::kScanStatus); },
       [&] {
         std::int32_t state = -1, step = -1, arms = -1;
         bool scanning = true;
         const std::int32_t status = scan_.GetScanStatus(&scanning, &state, &step, &arms);
         EXPECT_FALSE(scanning);
         EXPECT_EQ(state, sim::kScanIdle);
         return status;
       },
       kWarned, [] {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    errors.Clear();
    c.arrange();
    std::int32_t returned = 0;
    const std::int32_t raised = Thrown([&] { returned = c.call(); });
    EXPECT_EQ(raised != 0 ? raised : returned, c.reported);
    ASSERT_EQ(errors.Queue().size(), 1u);
    EXPECT_EQ(errors.Queue().front().GetCode(), c.reported);
    c.check();
  }
}

}  // namespace
}  // namespace libdmm_test
