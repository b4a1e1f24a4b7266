// The IVI-C functions over the real driver object against simulated instruments: sessions opened,
// locked and closed, two sessions on two instruments, session 0, the inherent calls, and the C
// client run as a program through the shared library.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "driver/ivic/ZELKScanner.h"
#include "sim/handlers.h"
#include "sim/mainframe.h"
#include "tests/ivic/sim_session.h"
#include "tests/support/sim_harness.h"

namespace {

using ivic_test::TakeError;

// Whether the scanner library object offers the inherent facades (reset, self-test, error query,
// identity, driver operation) that the inherent functions reach.
std::string Resource(const testing_support::SimHarness& harness) {
  return "TCPIP::" + harness.address() + "::INSTR";
}

ViSession Open(const testing_support::SimHarness& harness) {
  std::string resource = Resource(harness);
  ViSession vi = 0;
  ViStatus status = ZELKScanner_InitWithOptions(resource.data(), VI_TRUE, VI_FALSE, "", &vi);
  EXPECT_EQ(status, VI_SUCCESS) << TakeError(0).second;
  return vi;
}

TEST(EndToEndTest, TwoInstrumentsTwoSessionsLockedAndClosed) {
  testing_support::SimHarness first, second;
  ViSession a = Open(first);
  ViSession b = Open(second);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  ASSERT_NE(a, b);
  EXPECT_FALSE(first.sim().requests().empty());
  EXPECT_FALSE(second.sim().requests().empty());

  ViBoolean has_lock = VI_FALSE;
  ASSERT_EQ(ZELKScanner_LockSession(a, &has_lock), VI_SUCCESS);
  char message[256];
  EXPECT_EQ(ZELKScanner_error_query(a, nullptr, message), ZELKSCANNER_ERROR_NULL_POINTER);
  ASSERT_EQ(ZELKScanner_UnlockSession(a, &has_lock), VI_SUCCESS);
  EXPECT_EQ(TakeError(b).first, VI_SUCCESS);  // the other session saw nothing
  EXPECT_EQ(TakeError(a), std::make_pair(ZELKSCANNER_ERROR_NULL_POINTER,
                                         std::string("Parameter ErrorCode is VI_NULL.")));

  const std::size_t before = second.sim().requests().size();
  EXPECT_EQ(ZELKScanner_close(a), VI_SUCCESS) << TakeError(a).second;
  EXPECT_EQ(second.sim().requests().size(), before) << "closing one reached the other";
  EXPECT_EQ(ZELKScanner_close(a), ZELKSCANNER_ERROR_INVALID_SESSION_HANDLE);
  EXPECT_EQ(ZELKScanner_close(b), VI_SUCCESS) << TakeError(b).second;
}

// A bad option string fails before any instrument is reached; so does a pair whose name or value
// is blank.
TEST(EndToEndTest, AFailedInitializationIsToldOnSessionZero) {
  const struct {
    const char* options;
    ViStatus status;
    std::string text;
  } cases[] = {
      {"Simulate=maybe", ZELKSCANNER_ERROR_BAD_OPTION_VALUE,
       "ZELKScanner: The 'maybe' value in the option string is unknown."},
      {" =true", ZELKSCANNER_ERROR_INVALID_VALUE,
       "ZELKScanner: Invalid value '0' for method 'ProcessInitOption', parameter 'strNameIn'."},
      {"Cache=false,RangeCheck= ", ZELKSCANNER_ERROR_INVALID_VALUE,
       "ZELKScanner: Invalid value '0' for method 'ProcessInitOption', parameter 'strValueIn'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    ViSession vi = 99;
    ViStatus status = ZELKScanner_InitWithOptions(const_cast<char*>("TCPIP::127.0.0.1::INSTR"),
                                                  VI_FALSE, VI_FALSE, c.options, &vi);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(vi, 0u);
    EXPECT_EQ(TakeError(0), std::make_pair(status, c.text));
  }
}

TEST(EndToEndTest, InherentCallsReachTheInstrument) {
  testing_support::SimHarness harness;
  ViSession vi = Open(harness);
  ASSERT_NE(vi, 0u);
  EXPECT_EQ(ZELKScanner_reset(vi), VI_SUCCESS) << TakeError(vi).second;
  ViInt16 result = -1;
  char message[256];
  EXPECT_EQ(ZELKScanner_self_test(vi, &result, message), VI_SUCCESS) << TakeError(vi).second;
  EXPECT_EQ(result, 0) << message;
  ViInt32 code = -1;
  EXPECT_EQ(ZELKScanner_error_query(vi, &code, message), VI_SUCCESS) << TakeError(vi).second;
  EXPECT_EQ(code, 0) << message;
  char driver_rev[256], instrument_rev[256];
  EXPECT_EQ(ZELKScanner_revision_query(vi, driver_rev, instrument_rev), VI_SUCCESS)
      << TakeError(vi).second;
  EXPECT_STREQ(driver_rev, "3.13.0.0");
  EXPECT_STRNE(instrument_rev, "");
  for (auto call :
       {ZELKScanner_ResetWithDefaults, ZELKScanner_Disable, ZELKScanner_InvalidateAllAttributes}) {
    EXPECT_EQ(call(vi), VI_SUCCESS) << TakeError(vi).second;
  }
  char text[64];
  EXPECT_GE(ZELKScanner_GetNextCoercionRecord(vi, sizeof text, text), VI_SUCCESS)
      << TakeError(vi).second;
  EXPECT_EQ(ZELKScanner_close(vi), VI_SUCCESS) << TakeError(vi).second;
}

// The error the instrument's error query reads next: code and message.
std::pair<ViInt32, std::string> QueryError(ViSession vi) {
  ViInt32 code = -1;
  char message[256] = "untouched";
  EXPECT_EQ(ZELKScanner_error_query(vi, &code, message), VI_SUCCESS) << TakeError(vi).second;
  return {code, message};
}

// Whatever modules the mainframe holds, a successful Initialize and a reset with defaults leave
// nothing for the error query. The collections of a part that is not there are empty; its other
// functions refuse as they did.
TEST(EndToEndTest, SuccessLeavesNothingToQueryWhateverTheMainframeHolds) {
  const sim::Mainframe full = sim::DefaultMainframe();
  sim::Mainframe without_switches = full;  // the system module and the DMM
  without_switches.slots.resize(2);
  sim::Mainframe without_system = full;  // the DMM and the switch modules
  without_system.slots[0] = sim::ModuleDescription{};
  struct Case {
    const char* name;
    sim::Mainframe mainframe;
    ViInt32 channels, events;
    ViStatus event_log;  // what clearing the event log returns
  } cases[] = {
      {"every kind of module", full, -1, 16, VI_SUCCESS},
      {"no switch module", without_switches, 0, 16, VI_SUCCESS},
      {"no system module", without_system, -1, 0, ZELKSCANNER_ERROR_NOT_INITIALIZED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::SimHarness harness(c.mainframe);
    ViSession vi = Open(harness);
    ASSERT_NE(vi, 0u);
    EXPECT_EQ(QueryError(vi).first, 0);
    ViInt32 count = -1;
    EXPECT_EQ(
        ZELKScanner_GetAttributeViInt32(vi, "", ZELKSCANNER_ATTR_SWITCH_CHANNELS_COUNT, &count),
        VI_SUCCESS);
    if (c.channels >= 0) {
      EXPECT_EQ(count, c.channels);
    } else {
      EXPECT_GT(count, 0);
    }
    EXPECT_EQ(ZELKScanner_GetAttributeViInt32(vi, "", ZELKSCANNER_ATTR_EVENTS_COUNT, &count),
              VI_SUCCESS);
    EXPECT_EQ(count, c.events);
    EXPECT_EQ(ZELKScanner_SystemEventLogClear(vi), c.event_log);
    (void)TakeError(vi);
    (void)QueryError(vi);  // the refusal, if any

    EXPECT_EQ(ZELKScanner_ResetWithDefaults(vi), VI_SUCCESS) << TakeError(vi).second;
    EXPECT_EQ(QueryError(vi), std::make_pair(ViInt32{0}, std::string("Success.")));
    EXPECT_EQ(ZELKScanner_close(vi), VI_SUCCESS) << TakeError(vi).second;
  }
}

// A mainframe without a system module opens, and its modules answer, but no scan can start on it:
// the start needs the system module's trigger lines, and fails naming them an unknown name.
TEST(EndToEndTest, AMainframeWithoutASystemModuleOpensButStartsNoScan) {
  sim::Mainframe without_system = sim::DefaultMainframe();
  without_system.slots[0] = sim::ModuleDescription{};
  testing_support::SimHarness harness(without_system);
  std::string resource = Resource(harness);
  ViSession vi = 0;
  ASSERT_EQ(ZELKScanner_InitWithOptions(resource.data(), VI_FALSE, VI_TRUE, "", &vi), VI_SUCCESS)
      << TakeError(0).second;
  ASSERT_EQ(ZELKScanner_Add(vi, "3!CH1->3!COM", ""), VI_SUCCESS) << TakeError(vi).second;
  EXPECT_EQ(ZELKScanner_Initiate(vi), static_cast<ViStatus>(0xBFFA0065));
  const std::string error = TakeError(vi).second;
  EXPECT_NE(error.find("Unknown name in selector."), std::string::npos) << error;
  ViBoolean scanning = VI_TRUE;
  EXPECT_EQ(ZELKScanner_GetAttributeViBoolean(vi, "", ZELKSCANNER_ATTR_IS_SCANNING, &scanning),
            VI_SUCCESS)
      << TakeError(vi).second;
  EXPECT_EQ(scanning, VI_FALSE);
  EXPECT_EQ(ZELKScanner_close(vi), VI_SUCCESS) << TakeError(vi).second;
}

// A system module's slot that answers another module's type on every reply: a switch module's or
// the DMM's fails the opening where the session takes that slot (the slot holds no switch module's
// definition; a second DMM), and any other type, or a slot list that leaves the slot out, opens a
// session that starts no scan, as without a system module.
TEST(EndToEndTest, ASystemModuleSlotTakenForASwitchOrDmmFailsTheOpeningAndOtherwiseStartsNoScan) {
  constexpr ViStatus kBadOption = static_cast<ViStatus>(0xBFFA004C);
  struct Case {
    std::int32_t type;
    const char* options;
    ViStatus status;    // of the opening
    const char* error;  // a part of the opening's error text
  };
  const Case cases[] = {
      {1, "", ZELKSCANNER_ERROR_DRIVER_SPECIFIC,
       "0xffff4016 : Device configuration file not available."},
      {1, "DriverSetup=Slots=(1-4)", ZELKSCANNER_ERROR_DRIVER_SPECIFIC,
       "0xffff4016 : Device configuration file not available."},
      {2, "", kBadOption, "The '2' value in the option string is unknown."},
      {5, "", VI_SUCCESS, ""},
      {1, "DriverSetup=Slots=(2-4)", VI_SUCCESS, ""},
      {2, "DriverSetup=Slots=(2-4)", VI_SUCCESS, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", options \"" << c.options << '"');
    testing_support::SimHarness harness;
    harness.sim().SetHandler(sim::Scope::kEveryNode, sim::code::kModuleType,
                             [type = c.type](sim::Call& call) {
                               call.out.I32(call.node == 1 ? type : call.node_state.type);
                             });
    std::string resource = Resource(harness);
    std::string options = c.options;
    ViSession vi = 0;
    const ViStatus opened =
        ZELKScanner_InitWithOptions(resource.data(), VI_FALSE, VI_TRUE, options.data(), &vi);
    EXPECT_EQ(opened, c.status);
    if (opened != VI_SUCCESS) {
      const std::string error = TakeError(0).second;
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(ZELKScanner_Add(vi, "3!CH1->3!COM", ""), VI_SUCCESS) << TakeError(vi).second;
    EXPECT_EQ(ZELKScanner_Initiate(vi), static_cast<ViStatus>(0xBFFA0065));
    const std::string error = TakeError(vi).second;
    EXPECT_NE(error.find("Unknown name in selector."), std::string::npos) << error;
    EXPECT_EQ(ZELKScanner_close(vi), VI_SUCCESS) << TakeError(vi).second;
  }
}

// Runs the C client with `arguments`; its exit status (as pclose gives it) and what it printed.
std::pair<int, std::string> RunCClient(const std::string& arguments) {
  const std::string command = std::string(IVIC_CLIENT) + " " + arguments + " 2>&1";
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return {-1, "cannot start " + command};
  std::string printed;
  char line[512];
  while (std::fgets(line, sizeof line, out) != nullptr) printed += line;
  return {pclose(out), printed};
}

TEST(EndToEndTest, TheCClientRunsThroughTheSharedLibrary) {
  testing_support::SimHarness first, second;
  const auto [status, printed] = RunCClient(Resource(first) + " " + Resource(second));
  EXPECT_EQ(status, 0) << printed;
  EXPECT_NE(printed.find("all checks held"), std::string::npos) << printed;
}

// A program may leave its session to be closed as it exits, from an exit handler or a static
// object's destructor, after the driver's own objects of static duration are gone.
TEST(EndToEndTest, ASessionClosedAsTheProgramExitsClosesCleanly) {
  testing_support::SimHarness harness;
  const auto [status, printed] = RunCClient("-x " + Resource(harness));
  EXPECT_EQ(status, 0) << printed;
  EXPECT_NE(printed.find("session left open\nclosed at exit\n"), std::string::npos) << printed;
}

}  // namespace
