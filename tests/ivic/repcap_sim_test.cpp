// Repeated capabilities through the IVI-C functions against a simulated mainframe: selectors
// resolved on the driver's collections, what reaches the instrument per item and in which order,
// and the channel characteristics through the channel item.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "driver/ivic/ZELKScanner.h"
#include "sim/handlers.h"
#include "sim/system_module.h"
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
    if (vi_ != 0) {
      EXPECT_EQ(ZELKScanner_close(vi_), VI_SUCCESS) << TakeError(vi_).second;
    }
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

// Instances' settings read through their attributes, as text, in order.
struct Watched {
  const char* selector;
  ViAttr id;
  char type;  // 'b' boolean, 'i' long, 'r' double, 's' text
};

std::vector<std::string> ReadAll(ViSession vi, const std::vector<Watched>& watched) {
  std::vector<std::string> values;
  for (const Watched& w : watched) {
    ViStatus status = VI_ERROR;
    std::string value;
    if (w.type == 'b') {
      ViBoolean b = 7;
      status = ZELKScanner_GetAttributeViBoolean(vi, w.selector, w.id, &b);
      value = std::to_string(b);
    } else if (w.type == 'i') {
      ViInt32 i = -7;
      status = ZELKScanner_GetAttributeViInt32(vi, w.selector, w.id, &i);
      value = std::to_string(i);
    } else if (w.type == 'r') {
      ViReal64 r = -7;
      status = ZELKScanner_GetAttributeViReal64(vi, w.selector, w.id, &r);
      value = std::to_string(r);
    } else {
      char text[128] = "untouched";
      status = ZELKScanner_GetAttributeViString(vi, w.selector, w.id, sizeof text, text);
      value = text;
    }
    EXPECT_EQ(status, VI_SUCCESS) << w.selector << " " << w.id;
    values.push_back(std::string(w.selector) + " " + std::to_string(w.id) + " = " + value);
  }
  return values;
}

// A configure function that fails leaves every instance it names as it was: those it had
// configured and the one that refused, whatever step refused. The arm and trigger sources'
// configure functions never succeed, for their detection is not supported.
TEST_F(RepCapSimTest, AFailedConfigureLeavesEveryInstanceAsItWas) {
  // The scans armed by the arm line: an arm alarm may be enabled, an arm source could be.
  ASSERT_EQ(ZELKScanner_SystemArmSourcesDisableAll(vi_), VI_SUCCESS) << TakeError(vi_).second;
  ASSERT_EQ(ZELKScanner_SystemArmAlarmConfigure(vi_, "ALARM0", VI_TRUE, 5, 0.25, 2, 3), VI_SUCCESS)
      << TakeError(vi_).second;
  ASSERT_EQ(ZELKScanner_SystemEventConfigure(vi_, "LXI1", kDriven, "LXI4", "", 0), VI_SUCCESS)
      << TakeError(vi_).second;
  // The instrument refuses any drive mode of LXI1 from now on, and keeps the others'.
  harness_.sim().SetHandler(sim::Scope::kSystem, code::kSetDriveMode, [](sim::Call& call) {
    const std::string name = call.args.Text();
    const std::int32_t mode = call.args.I32();
    if (name == "LXI1") {
      call.status = sim::kStatusInvalidArguments;
      return;
    }
    call.node_state.system->settings.destinations.at(name).drive_mode = mode;
  });
  const std::vector<Watched> alarm = {{"ALARM0", ZELKSCANNER_ATTR_ARM_ALARM_ENABLED, 'b'},
                                      {"ALARM0", ZELKSCANNER_ATTR_ARM_ALARM_TIME_SECONDS, 'r'},
                                      {"ALARM0", ZELKSCANNER_ATTR_ARM_ALARM_TIME_FRACTION, 'r'},
                                      {"ALARM0", ZELKSCANNER_ATTR_ARM_ALARM_PERIOD, 'r'},
                                      {"ALARM0", ZELKSCANNER_ATTR_ARM_ALARM_REPEAT_COUNT, 'i'}};
  std::vector<Watched> events;
  for (const char* name : {"LXI0", "LXI1"}) {
    for (const auto& [id, type] : {std::pair{ZELKSCANNER_ATTR_EVENT_SOURCE, 's'},
                                   std::pair{ZELKSCANNER_ATTR_EVENT_SLOPE, 'i'},
                                   std::pair{ZELKSCANNER_ATTR_EVENT_DESTINATION_PATH, 's'},
                                   std::pair{ZELKSCANNER_ATTR_EVENT_DRIVE_MODE, 'i'}}) {
      events.push_back({name, static_cast<ViAttr>(id), type});
    }
  }
  constexpr ViStatus kNever = ZELKSCANNER_ERROR_FUNCTION_NOT_SUPPORTED;
  struct Case {
    const char* name;
    std::function<ViStatus()> call;
    std::vector<Watched> watched;
    ViStatus status;  // VI_ERROR: any error
    const char* refused_by = "";  // the operation the text names, where it is told
  } cases[] = {
      {"an arm source: never, refused where Detection would be set",
       [&] { return ZELKScanner_SystemArmSourceConfigure(vi_, "LXI2,LXI3", VI_TRUE, 1); },
       {{"LXI2", ZELKSCANNER_ATTR_ARM_SOURCE_ENABLED, 'b'},
        {"LXI3", ZELKSCANNER_ATTR_ARM_SOURCE_ENABLED, 'b'}},
       kNever,
       "'ImpScannerSystemArmSource::put_Detection'"},
      {"a trigger source: never, refused by Configure itself",
       [&] { return ZELKScanner_SystemTriggerSourceConfigure(vi_, "LAN1", 0.5, 1); },
       {{"LAN1", ZELKSCANNER_ATTR_TRIGGER_SOURCE_FILTER, 's'}},
       kNever,
       "'ImpScannerSystemTriggerSource::Configure'"},
      {"an arm alarm: a time refused after the repeat count was set",
       [&] { return ZELKScanner_SystemArmAlarmConfigure(vi_, "ALARM0", VI_FALSE, 1.5, 0.5, 1, 9); },
       alarm, VI_ERROR},
      {"the trigger alarm: a period refused",
       [&] { return ZELKScanner_SystemTriggerAlarmConfigure(vi_, "ALARM0", 8, 0.5, -1, 9); }, alarm,
       VI_ERROR},
      {"two events: the second's drive mode refused after its source, slope and path",
       [&] {
         return ZELKScanner_SystemEventConfigure(vi_, "LXI0,LXI1", kDriven, "ScanStepComplete",
                                                 "LXI5", 1);
       },
       events, VI_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> before = ReadAll(vi_, c.watched);
    const ViStatus status = c.call();
    EXPECT_LT(status, VI_SUCCESS);
    if (c.status != VI_ERROR) {
      EXPECT_EQ(status, c.status);
    }
    const std::string text = TakeError(vi_).second;
    EXPECT_NE(text.find("ZELKScanner: "), std::string::npos) << text;
    EXPECT_NE(text.find(c.refused_by), std::string::npos) << text;
    EXPECT_EQ(ReadAll(vi_, c.watched), before);
  }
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
