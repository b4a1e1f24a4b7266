// Repeated capabilities through the IVI-C functions against a simulated mainframe: selectors
// resolved on the driver's collections, what reaches the instrument per item and in which order,
// and the channel characteristics through the channel item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/ivic/ZELKScanner.h"
#include "sim/handlers.h"
#include "tests/support/sim_harness.h"

namespace {

namespace code = sim::system_code;

constexpr ViInt32 kDriven = ZELKSCANNER_VAL_SYSTEM_EVENT_DRIVE_MODE_DRIVEN;

class RepCapSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string resource = "TCPIP::" + harness_.address() + "::INSTR";
    ASSERT_EQ(ZELKScanner_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, "", &vi_),
              VI_SUCCESS)
        << TakeError(0).second;
    harness_.sim().ClearRequests();
  }
  void TearDown() override {
    if (vi_ != 0) EXPECT_EQ(ZELKScanner_close(vi_), VI_SUCCESS) << TakeError(vi_).second;
  }

  static std::pair<ViStatus, std::string> TakeError(ViSession vi) {
    ViStatus code = 1;
    char text[512] = "untouched";
    EXPECT_EQ(ZELKScanner_GetError(vi, &code, sizeof text, text), VI_SUCCESS);
    return {code, text};
  }

  // The item each request of that code named since the last call, in order: the first of
  // `names` found in its argument bytes.
  std::vector<std::string> NamedBy(std::uint32_t request, const std::vector<std::string>& names) {
    std::vector<std::string> named;
    for (const sim::RecordedRequest& r : harness_.sim().requests()) {
      if (r.code != request) continue;
      const std::string args(r.args.begin(), r.args.end());
      std::string found = "?";
      for (const std::string& name : names) {
        if (args.find(name) != std::string::npos) found = name;
      }
      named.push_back(found);
    }
    harness_.sim().ClearRequests();
    return named;
  }

  testing_support::SimHarness harness_;
  ViSession vi_ = 0;
};

const std::vector<std::string> kEvents = {"LXI0", "LXI1", "LXI2", "LXI3"};
using Names = std::vector<std::string>;

TEST_F(RepCapSimTest, SelectorsResolveOnTheDriversCollections) {
  // The one trigger alarm answers the empty selector, set and read back.
  EXPECT_EQ(ZELKScanner_SetAttributeViReal64(vi_, "", ZELKSCANNER_ATTR_TRIGGER_ALARM_PERIOD, 2.5),
            VI_SUCCESS)
      << TakeError(vi_).second;
  ViReal64 period = 0;
  EXPECT_EQ(
      ZELKScanner_GetAttributeViReal64(vi_, "", ZELKSCANNER_ATTR_TRIGGER_ALARM_PERIOD, &period),
      VI_SUCCESS)
      << TakeError(vi_).second;
  EXPECT_EQ(period, 2.5);

  // Several events: the empty selector names none of them.
  ViInt32 mode = -1;
  EXPECT_EQ(ZELKScanner_GetAttributeViInt32(vi_, "", ZELKSCANNER_ATTR_EVENT_DRIVE_MODE, &mode),
            ZELKSCANNER_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER);
  EXPECT_EQ(mode, -1);
  EXPECT_EQ(TakeError(vi_).first, ZELKSCANNER_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER);

  // A list, a range and brackets: each named event in selector order; case is the collection's.
  harness_.sim().ClearRequests();
  EXPECT_EQ(ZELKScanner_SetAttributeViInt32(vi_, "[lxi2, LXI0 - LXI1]:x",
                                            ZELKSCANNER_ATTR_EVENT_DRIVE_MODE, kDriven),
            VI_SUCCESS)
      << TakeError(vi_).second;
  EXPECT_EQ(NamedBy(code::kSetDriveMode, kEvents), (Names{"LXI2", "LXI0", "LXI1"}));
  EXPECT_EQ(ZELKScanner_GetAttributeViInt32(vi_, "LXI1", ZELKSCANNER_ATTR_EVENT_DRIVE_MODE, &mode),
            VI_SUCCESS);
  EXPECT_EQ(mode, kDriven);
}

TEST_F(RepCapSimTest, AnUnknownNameChangesNoInstance) {
  EXPECT_EQ(ZELKScanner_SetAttributeViInt32(vi_, "LXI0,LXI1,NOPE",
                                            ZELKSCANNER_ATTR_EVENT_DRIVE_MODE, kDriven),
            ZELKSCANNER_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER);
  EXPECT_EQ(NamedBy(code::kSetDriveMode, kEvents), Names{});
  EXPECT_EQ(ZELKScanner_SystemEventConfigure(vi_, "LXI0,NOPE", kDriven, "", "", 0),
            ZELKSCANNER_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER);
  EXPECT_EQ(NamedBy(code::kSetDriveMode, kEvents), Names{});
}

TEST_F(RepCapSimTest, ASetRefusedPartWayLeavesTheEarlierInstancesChanged) {
  // The instrument refuses the drive mode of LXI1 alone.
  harness_.sim().SetHandler(sim::Scope::kSystem, code::kSetDriveMode, [](sim::Call& call) {
    if (call.args.Text() == "LXI1") call.status = sim::kStatusInvalidArguments;
  });
  EXPECT_LT(
      ZELKScanner_SetAttributeViInt32(vi_, "LXI0-LXI2", ZELKSCANNER_ATTR_EVENT_DRIVE_MODE, kDriven),
      VI_SUCCESS);
  EXPECT_EQ(NamedBy(code::kSetDriveMode, kEvents), (Names{"LXI0", "LXI1"}));
}

TEST_F(RepCapSimTest, ConfigureAppliesToEachInstanceInSelectorOrder) {
  ASSERT_EQ(ZELKScanner_SystemEventConfigure(vi_, "LXI3,LXI1", kDriven, "", "", 0), VI_SUCCESS)
      << TakeError(vi_).second;
  EXPECT_EQ(NamedBy(code::kSetDriveMode, kEvents), (Names{"LXI3", "LXI1"}));
  ViInt32 mode = -1;
  for (const char* name : {"LXI3", "LXI1"}) {
    EXPECT_EQ(ZELKScanner_GetAttributeViInt32(vi_, name, ZELKSCANNER_ATTR_EVENT_DRIVE_MODE, &mode),
              VI_SUCCESS);
    EXPECT_EQ(mode, kDriven) << name;
  }
  // The trigger alarm's period and repeat count, through the empty selector of its one alarm.
  ASSERT_EQ(ZELKScanner_SystemTriggerAlarmConfigure(vi_, "", 1.0, 0.5, 4.0, 3), VI_SUCCESS)
      << TakeError(vi_).second;
  ViReal64 period = 0;
  ViInt32 repeat = 0;
  EXPECT_EQ(ZELKScanner_GetAttributeViReal64(vi_, "alarm0", ZELKSCANNER_ATTR_TRIGGER_ALARM_PERIOD,
                                             &period),
            VI_SUCCESS);
  EXPECT_EQ(ZELKScanner_GetAttributeViInt32(vi_, "ALARM0",
                                            ZELKSCANNER_ATTR_TRIGGER_ALARM_REPEAT_COUNT, &repeat),
            VI_SUCCESS);
  EXPECT_EQ(period, 4.0);
  EXPECT_EQ(repeat, 3);
}

TEST_F(RepCapSimTest, CharacteristicsAreReadThroughTheChannelItem) {
  ViReal64 first = -1, again = -2;
  ASSERT_EQ(
      ZELKScanner_GetAttributeViReal64(
          vi_, "3!CH1", ZELKSCANNER_ATTR_SWITCH_CHANNEL_CHARACTERISTICS_AC_VOLTAGE_MAX, &first),
      VI_SUCCESS)
      << TakeError(vi_).second;
  // Two levels: the channel is found by the first name.
  ASSERT_EQ(ZELKScanner_GetAttributeViReal64(
                vi_, "3!CH1:anything",
                ZELKSCANNER_ATTR_SWITCH_CHANNEL_CHARACTERISTICS_AC_VOLTAGE_MAX, &again),
            VI_SUCCESS)
      << TakeError(vi_).second;
  EXPECT_EQ(first, again);
  EXPECT_GT(first, 0);
  ViInt32 wire_mode = -1;
  EXPECT_EQ(ZELKScanner_GetAttributeViInt32(
                vi_, "3!CH1,3!CH2", ZELKSCANNER_ATTR_SWITCH_CHANNEL_CHARACTERISTICS_WIRE_MODE,
                &wire_mode),
            ZELKSCANNER_ERROR_BADLY_FORMED_SELECTOR);
  EXPECT_EQ(wire_mode, -1);
}

}  // namespace
