// The chassis functions against the simulator: the serial number (asked of the mainframe's own
// node), the event log's overflow mode, the inventory and resource state (over a probe
// connection of their own) and the two operations that always refuse.
#include "libzelk/system/instrument_specific.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "libzelk/session/zelk_exception.h"
#include "tests/support/thrown.h"
#include "tests/system/system_fixture.h"

namespace system_test {
namespace {

using testing_support::Thrown;
namespace code = sim::system_code;

constexpr std::uint32_t kSerialNumberCode = 0x00000002;
constexpr std::int32_t kResourceEmpty = ToStatus(0x80008009);
constexpr std::int32_t kNoSerialNumber = ToStatus(0x80034003);
constexpr std::int32_t kBadOverflowMode = ToStatus(0x80038010);

class InstrumentSpecificTest : public SystemTest {
 public:
  ImpSystemInstrumentSpecific specific_{session_, state_};

  // The nodes that received the serial number request.
  std::vector<int> SerialNodes() {
    std::vector<int> nodes;
    for (const sim::RecordedRequest& r : sim().requests()) {
      if (r.code == kSerialNumberCode) nodes.push_back(r.node);
    }
    return nodes;
  }
};

TEST_F(InstrumentSpecificTest, SerialNumberOfTheChassis) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool initialized;
    std::int32_t status;
    std::string shown;
    std::size_t asked;
  };
  const Case cases[] = {
      {"the chassis's number", [] {}, true, 0, "KQ17A00412", 1},
      // The instrument's "resource is empty" is reported as a missing serial number.
      {"a chassis without one",
       [&] { sim().Modify([](sim::Instrument& i) { i.mainframe.chassis.serial_number.clear(); }); },
       true, kNoSerialNumber, "12345", 1},
      {"a reply without payload",
       [&] { sim().Inject(sim::Fault(sim::FaultKind::kNoPayload).OnCode(kSerialNumberCode)); },
       true, 0, "12345", 1},
      {"another refusal, with a text",
       [&] {
         sim().SetHandler(sim::Scope::kMainframe, kSerialNumberCode, [](sim::Call& call) {
           call.status = sim::kStatusInternalError;
           call.out.Text("SN-IGNORED");
         });
       },
       true, sim::kStatusInternalError, "12345", 1},
      {"not initialised", [] {}, false, kErrNotInitialized, "12345", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    state_.SetInitialized(c.initialized);
    sim().ClearRequests();
    std::string serial = "before";
    EXPECT_EQ(Thrown([&] { (void)specific_.get_SerialNumber(&serial); }), c.status);
    EXPECT_EQ(serial, c.shown);
    // Always the mainframe's node, never the system module's.
    EXPECT_EQ(SerialNodes(), std::vector<int>(c.asked, 0));
  }
  state_.SetInitialized(true);
  EXPECT_EQ(Thrown([&] { (void)specific_.get_SerialNumber(nullptr); }), kErrNullPointer);
  EXPECT_TRUE(SerialNodes().empty());
}

TEST_F(InstrumentSpecificTest, OverflowModeIsSentAndKeptByTheLog) {
  std::int32_t mode = 0;
  EXPECT_EQ(specific_.EventLogOverflowMode.Get(&mode), 0);
  EXPECT_EQ(mode, lxi::kEventLogOverflowStop);  // the instrument's power-on mode

  // A stopping log keeps its first entries.
  OnModule([](sim::SystemModule& m) {
    m.settings.event_log_enabled = true;
    for (int n = 0; n < 101; ++n) m.Log("entry " + std::to_string(n));
  });
  EXPECT_EQ(Module().event_log.size(), sim::SystemModule::kEventLogCapacity);
  EXPECT_NE(Module().event_log.back().find("entry 99"), std::string::npos);

  Forget();
  EXPECT_EQ(specific_.put_EventLogOverflowMode(lxi::kEventLogOverflowOverride), 0);
  EXPECT_EQ(Received(), (std::vector<Sent>{{code::kSetEventLogOverflow, Args().I32(1001)}}));
  EXPECT_EQ(specific_.get_EventLogOverflowMode(&mode), 0);
  EXPECT_EQ(mode, 1001);
  // An overwriting log drops its oldest.
  OnModule([](sim::SystemModule& m) { m.Log("entry 101"); });
  EXPECT_NE(Module().event_log.front().find("entry 1"), std::string::npos);
  EXPECT_NE(Module().event_log.back().find("entry 101"), std::string::npos);

  // Refused, yet cached: a reply without payload gives the value last set.
  EXPECT_EQ(Thrown([&] { (void)specific_.put_EventLogOverflowMode(7); }), kBadOverflowMode);
  sim().Inject(sim::Fault(sim::FaultKind::kNoPayload).OnCode(code::kGetEventLogOverflow));
  EXPECT_EQ(specific_.get_EventLogOverflowMode(&mode), 0);
  EXPECT_EQ(mode, 7);

  state_.SetInitialized(false);
  EXPECT_EQ(Thrown([&] { (void)specific_.put_EventLogOverflowMode(1000); }), kErrNotInitialized);
  mode = 0;
  EXPECT_EQ(Thrown([&] { (void)specific_.get_EventLogOverflowMode(&mode); }), kErrNotInitialized);
  EXPECT_EQ(mode, 1000);  // the preset output holds the cached value
  state_.SetInitialized(true);
  EXPECT_EQ(Thrown([&] { (void)specific_.get_EventLogOverflowMode(nullptr); }), kErrNullPointer);
}

TEST_F(InstrumentSpecificTest, InventoryOfTheChassis) {
  std::string inventory;
  EXPECT_EQ(specific_.SystemInventory.Get(&inventory), 0);
  // One entry per node up to the last slot: the chassis and eight slots.
  EXPECT_EQ(std::count(inventory.begin(), inventory.end(), ','), 8);
  EXPECT_EQ(inventory.rfind("KQ5417 8-Slot LXI Switching Mainframe:Rev D:KQ17A00412,", 0), 0u);
  EXPECT_NE(inventory.find(",NOT POPULATED,"), std::string::npos);
  EXPECT_NE(inventory.back(), ',');

  // A mainframe that yields no entry.
  sim().SetHandler(sim::Scope::kMainframe, sim::code::kSlotDescription,
                   [](sim::Call& call) { call.status = sim::kStatusInternalError; });
  inventory = "before";
  EXPECT_EQ(Thrown([&] { (void)specific_.get_SystemInventory(&inventory); }),
            kErrMethodNotSupported);
  EXPECT_EQ(inventory, "");
  EXPECT_EQ(Thrown([&] { (void)specific_.get_SystemInventory(nullptr); }), kErrNullPointer);
}

// A link that fails while the inventory is read is reported with the transport's status, neither
// as success with the entries before it nor as an unsupported feature.
TEST_F(InstrumentSpecificTest, InventoryReportsALinkFailure) {
  for (int node : {0, 4}) {
    SCOPED_TRACE(node);
    sim().Inject(sim::Fault(sim::FaultKind::kCloseMidFrame)
                     .OnCode(sim::code::kSlotDescription)
                     .OnNode(node));
    std::string inventory;
    EXPECT_EQ(Thrown([&] { (void)specific_.get_SystemInventory(&inventory); }), kNetConnectionLost);
  }
  std::string inventory;
  EXPECT_EQ(specific_.get_SystemInventory(&inventory), 0) << "the next read finds the link again";
}

TEST_F(InstrumentSpecificTest, ResourceStateOfTheSlots) {
  // Another program holds the multiplexer in slot 3.
  sim().Modify([](sim::Instrument& i) { i.nodes[3].opened_by.insert(99); });
  std::vector<std::int32_t> slots{42};
  std::vector<bool> in_use{true};
  EXPECT_EQ(specific_.GetResourceState(&slots, &in_use), 0);
  // The empty slot is passed over; the list ends with the last slot.
  EXPECT_EQ(slots, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 7, 8}));
  EXPECT_EQ(in_use, (std::vector<bool>{false, false, false, true, false, false, false, false}));
}

TEST_F(InstrumentSpecificTest, UnsupportedOperationsAlwaysRefuse) {
  ZELKException thrown;
  EXPECT_EQ(Thrown([&] { (void)specific_.UnsupportedCommand("*RST"); }, &thrown),
            kErrMethodNotSupported);
  EXPECT_NE(thrown.GetMessage().find("ImpSystemInstrumentSpecific::UnsupportedCommand"),
            std::string::npos);
  EXPECT_EQ(Thrown([&] { (void)specific_.UnsupportedQuery("*IDN?"); }), kErrMethodNotSupported);
  EXPECT_TRUE(sim().requests().empty());
}

}  // namespace
}  // namespace system_test
