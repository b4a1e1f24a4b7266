// A reply to the list of saved configurations whose count reads negative (one byte of it corrupted
// on the way), met by a start through the IVI-C functions against the simulated instrument: the
// reply is malformed, not an empty store, so the start fails with 0x80024008 and not as if the
// list's configurations did not exist, starts nothing, and the next start, its reply whole, scans.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/ivic/ZELKScanner.h"
#include "sim/dmm_configurations.h"
#include "sim/handlers.h"
#include "tests/ivic/sim_session.h"

namespace configuration_list_sim_test {
namespace {

using ivic_test::AnyStart;
using ivic_test::DmmListIds;
using ivic_test::HeldId;
using ivic_test::kDmmNode;
using ivic_test::QueuedErrors;
using ivic_test::TakeError;

constexpr ViInt32 kMapInconsistent = static_cast<ViInt32>(0x80024008);

class ConfigurationListSimTest : public ivic_test::SimSession {
 protected:
  // The DMM lists its saved configurations as it holds them, the count's high byte set to 0xFF in
  // the next reply alone.
  void CorruptNextCount() {
    auto corrupt = std::make_shared<bool>(true);
    harness_.sim().SetHandler(
        sim::Scope::kDmm, sim::dmm_code::kConfigurationList, [corrupt](sim::Call& call) {
          std::string names;
          std::vector<std::uint32_t> ids;
          for (const sim::DmmConfiguration& c : sim::DmmConfigurations(call.node_state).saved) {
            names += (names.empty() ? "" : ",") + c.name;
            ids.push_back(static_cast<std::uint32_t>(c.id));
          }
          auto count = static_cast<std::uint32_t>(ids.size());
          if (*corrupt) count |= 0xFF000000u;
          *corrupt = false;
          call.out.I32(static_cast<std::int32_t>(count)).Text(names).Array4(ids);
        });
  }

  // Starts the list and waits for its end: "", or the error text of the call that failed.
  std::string RunList() {
    ViStatus status = ZELKScanner_Initiate(vi_);
    if (status == VI_SUCCESS) status = ZELKScanner_WaitForScanComplete(vi_, 5000);
    return status == VI_SUCCESS ? "" : TakeError(vi_).second;
  }
};

// The rows follow one another on one session: the list's first start, the list run again, and
// the list run again after DCV10 was saved again alike (the same settings, a new id).
TEST_F(ConfigurationListSimTest, ANegativeCountFailsTheStartAsAMalformedList) {
  SaveConfiguration("DCV10");
  ASSERT_EQ(ZELKScanner_Add(vi_, "", "3!CH1=DCV10"), VI_SUCCESS) << TakeError(vi_).second;
  const struct {
    const char* what;
    std::function<void()> before;
  } rows[] = {
      {"a first start", [] {}},
      {"a list run again", [] {}},
      {"a list run again after an alike save",
       [&] {
         ASSERT_EQ(ZELKScanner_DmmConfigurationDelete(vi_, "DCV10"), VI_SUCCESS)
             << TakeError(vi_).second;
         SaveConfiguration("DCV10");
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    row.before();
    CorruptNextCount();
    harness_.sim().ClearRequests();
    const std::string failed = RunList();
    EXPECT_NE(failed.find("0x80024008 : Internal error - retrieved configuration map inconsistent"),
              std::string::npos)
        << failed;
    EXPECT_EQ(QueuedErrors(vi_), std::vector<ViInt32>{kMapInconsistent});
    EXPECT_FALSE(AnyStart(harness_));

    EXPECT_EQ(RunList(), "");
    EXPECT_EQ(DmmListIds(harness_),
              std::vector<std::uint32_t>{static_cast<std::uint32_t>(HeldId(harness_))});
  }
}

}  // namespace
}  // namespace configuration_list_sim_test
