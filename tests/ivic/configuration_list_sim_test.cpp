// The list of saved configurations as the DMM packs its reply, read through the IVI-C functions
// against the simulated instrument. A count of 0 is an empty store, whatever follows it; a count
// above 0 without its names or ids, a negative count and a reply cut before its count are
// malformed (0x80024008), never an empty store. A count read negative (one byte of it corrupted on
// the way) met by a start fails it with 0x80024008, not as if the list's configurations did not
// exist: it starts nothing, and the next start, its reply whole, scans.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/ivic/ZELKScanner.h"
#include "sim/dmm_configurations.h"
#include "sim/faults.h"
#include "sim/handlers.h"
#include "sim/wire.h"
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
constexpr ViInt32 kConfigurationMissing = static_cast<ViInt32>(0x80024007);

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

// How the DMM packs its list: a payload written by `pack` after its status word `status`, or a
// reply with the fault `fault` (no payload frame, or one of no bytes).
struct ListPacking {
  const char* what;
  std::function<void(sim::Writer&)> pack;
  bool empty_store;  // read as a store without configurations; else malformed
  std::int32_t status = 0;
  std::optional<sim::FaultKind> fault = std::nullopt;
};

// What each reader of the list gives for each packing: Exists, the count and the names say that
// the store is empty, and an Add of a step that names a configuration finds none; or every one of
// them fails with 0x80024008. A warning in the status word is each call's.
TEST_F(ConfigurationListSimTest, ACountOf0IsAnEmptyStoreWhateverFollowsIt) {
  SaveConfiguration("DCV10");
  const std::int32_t id = HeldId(harness_);
  const auto words = [](std::int32_t count, std::vector<std::uint32_t> ids) {
    return [=](sim::Writer& out) { out.I32(count).Text("DCV10").Array4(ids); };
  };
  constexpr std::int32_t kWarned = 0x00020005;
  const ListPacking packings[] = {
      {"a count of 0 alone", [](sim::Writer& out) { out.I32(0); }, true},
      {"a count of 0 and a names text of count 0", [](sim::Writer& out) { out.I32(0).I32(0); },
       true},
      {"a count of 0 and an empty names text without ids",
       [](sim::Writer& out) { out.I32(0).Text(""); }, true},
      {"a count of 0 and both arrays empty",
       [](sim::Writer& out) { out.I32(0).Text("").Array4({}); }, true},
      {"a count of 0 before a name and its id", words(0, {static_cast<std::uint32_t>(id)}), true},
      {"a count of 0 alone, warned", [](sim::Writer& out) { out.I32(0); }, true, kWarned},
      {"no payload frame", nullptr, true, 0, sim::FaultKind::kNoPayload},
      {"a count of 1 alone", [](sim::Writer& out) { out.I32(1); }, false},
      {"a count of 1 and its name without ids", [](sim::Writer& out) { out.I32(1).Text("DCV10"); },
       false},
      {"a negative count", words(-1, {static_cast<std::uint32_t>(id)}), false},
      {"cut before the count", [](sim::Writer&) {}, false},
      {"a payload of no bytes", nullptr, false, 0, sim::FaultKind::kEmptyPayload},
  };
  for (const ListPacking& p : packings) {
    SCOPED_TRACE(p.what);
    const auto packed = [&] {
      if (p.fault) {
        harness_.sim().Inject(sim::Fault(*p.fault).OnCode(sim::dmm_code::kConfigurationList));
        return;
      }
      harness_.sim().SetHandler(sim::Scope::kDmm, sim::dmm_code::kConfigurationList,
                                [pack = p.pack, status = p.status](sim::Call& call) {
                                  call.status = status;
                                  pack(call.out);
                                });
    };
    // The reader's status and what it gave, then the errors it queued: the call's failure, or the
    // module's warning of a list that read (queued, not returned).
    const auto check = [&](const std::string& reader, ViStatus status, const std::string& text) {
      SCOPED_TRACE(reader);
      const std::string error = status == VI_SUCCESS ? "" : TakeError(vi_).second;
      const std::vector<ViInt32> queued = QueuedErrors(vi_);
      const ViInt32 failure = !p.empty_store    ? kMapInconsistent
                              : reader == "Add" ? kConfigurationMissing
                                                : 0;
      if (failure != 0) {
        EXPECT_EQ(status, ZELKSCANNER_ERROR_DRIVER_SPECIFIC) << text;
        EXPECT_NE(error.find(failure == kMapInconsistent ? "0x80024008" : "0x80024007"),
                  std::string::npos)
            << error;
        // Queued last: an Add queues the warning of the list it read before it.
        ASSERT_FALSE(queued.empty());
        EXPECT_EQ(queued.back(), failure);
        if (p.status == 0) {
          EXPECT_EQ(queued.size(), 1u);
        }
      } else {
        EXPECT_EQ(status, VI_SUCCESS) << error;
        EXPECT_EQ(text, reader == "the count" ? "0" : "");
        EXPECT_EQ(queued, p.status != 0 ? std::vector<ViInt32>{p.status} : std::vector<ViInt32>{});
      }
    };

    packed();
    ViBoolean exists = 77;
    const ViStatus found = ZELKScanner_DmmConfigurationExists(vi_, "DCV10", &exists);
    check("Exists", found, exists == VI_FALSE ? "" : std::to_string(exists));

    packed();
    ViInt32 count = -12345;
    const ViStatus counted =
        ZELKScanner_GetAttributeViInt32(vi_, "", ZELKSCANNER_ATTR_DMM_CONFIGURATION_COUNT, &count);
    check("the count", counted, std::to_string(count));

    packed();
    char names[256] = "untouched";
    const ViStatus listed = ZELKScanner_GetAttributeViString(
        vi_, "", ZELKSCANNER_ATTR_DMM_CONFIGURATION_LIST, sizeof names, names);
    check("the names", listed, names);

    packed();
    check("Add", ZELKScanner_Add(vi_, "", "3!CH1=DCV10"), "");
  }
}

}  // namespace
}  // namespace configuration_list_sim_test
