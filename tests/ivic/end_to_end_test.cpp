// The IVI-C functions over the real driver object against simulated instruments: a session's
// whole life, two sessions on two instruments, session 0, and the C client run as a program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/ivic/ZELKScanner.h"
#include "libzelk/scanner/lib_scanner.h"
#include "tests/support/sim_harness.h"

// The scanner library's factory; until the scanner object is linked in, no driver object can be
// made and these tests have nothing to drive.
LibScanner* CreateLibScanner() __attribute__((weak));

namespace {

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (&CreateLibScanner == nullptr) GTEST_SKIP() << "the scanner library object is not linked in";
  }
};

std::string Resource(const testing_support::SimHarness& harness) {
  return "TCPIP::" + harness.address() + "::INSTR";
}

std::pair<ViStatus, std::string> TakeError(ViSession vi) {
  ViStatus code = 1;
  char text[1024] = "untouched";
  EXPECT_EQ(ZELKScanner_GetError(vi, &code, sizeof text, text), VI_SUCCESS);
  return {code, text};
}

ViSession Open(const testing_support::SimHarness& harness, const char* options = "") {
  std::string resource = Resource(harness);
  ViSession vi = 0;
  ViStatus status = ZELKScanner_InitWithOptions(resource.data(), VI_TRUE, VI_FALSE, options, &vi);
  EXPECT_EQ(status, VI_SUCCESS) << TakeError(0).second;
  return vi;
}

TEST_F(EndToEndTest, ASessionsWholeLife) {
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

  ViBoolean has_lock = VI_FALSE;
  ASSERT_EQ(ZELKScanner_LockSession(vi, &has_lock), VI_SUCCESS);
  for (auto call :
       {ZELKScanner_ResetWithDefaults, ZELKScanner_Disable, ZELKScanner_InvalidateAllAttributes}) {
    EXPECT_EQ(call(vi), VI_SUCCESS) << TakeError(vi).second;
  }
  ASSERT_EQ(ZELKScanner_UnlockSession(vi, &has_lock), VI_SUCCESS);
  // Interchange checking is not offered: its functions fail as the driver says.
  for (auto call : {ZELKScanner_ClearInterchangeWarnings, ZELKScanner_ResetInterchangeCheck}) {
    ViStatus status = call(vi);
    if (status != VI_SUCCESS) {
      EXPECT_LT(status, 0);
      EXPECT_NE(TakeError(vi).second, "");
    }
  }
  char text[64] = "untouched";
  EXPECT_GE(ZELKScanner_GetNextCoercionRecord(vi, sizeof text, text), VI_SUCCESS)
      << TakeError(vi).second;
  EXPECT_GE(ZELKScanner_GetNextInterchangeWarning(vi, sizeof text, text), VI_SUCCESS)
      << TakeError(vi).second;

  EXPECT_EQ(ZELKScanner_error_query(vi, nullptr, message), ZELKSCANNER_ERROR_NULL_POINTER);
  EXPECT_EQ(TakeError(vi), std::make_pair(ZELKSCANNER_ERROR_NULL_POINTER,
                                          std::string("Parameter ErrorCode is VI_NULL.")));
  EXPECT_EQ(ZELKScanner_ClearError(vi), VI_SUCCESS);
  EXPECT_EQ(ZELKScanner_close(vi), VI_SUCCESS) << TakeError(vi).second;
  EXPECT_EQ(ZELKScanner_close(vi), ZELKSCANNER_ERROR_INVALID_SESSION_HANDLE);
}

TEST_F(EndToEndTest, TwoInstrumentsTwoSessions) {
  testing_support::SimHarness first, second;
  ViSession a = Open(first);
  ViSession b = Open(second);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  ASSERT_NE(a, b);
  const std::size_t before = second.sim().requests().size();
  EXPECT_EQ(ZELKScanner_reset(a), VI_SUCCESS) << TakeError(a).second;
  EXPECT_EQ(second.sim().requests().size(), before) << "a reset of one reached the other";
  EXPECT_EQ(ZELKScanner_close(a), VI_SUCCESS);
  EXPECT_EQ(ZELKScanner_reset(b), VI_SUCCESS) << TakeError(b).second;
  EXPECT_EQ(ZELKScanner_close(b), VI_SUCCESS);
}

TEST_F(EndToEndTest, AFailedInitializationIsToldOnSessionZero) {
  ViSession vi = 99;
  ViStatus status = ZELKScanner_InitWithOptions(const_cast<char*>("TCPIP::127.0.0.1::INSTR"),
                                                VI_FALSE, VI_FALSE, "Simulate=maybe", &vi);
  EXPECT_EQ(status, ZELKSCANNER_ERROR_BAD_OPTION_VALUE);
  EXPECT_EQ(vi, 0u);
  auto [code, text] = TakeError(0);
  EXPECT_EQ(code, status);
  EXPECT_EQ(text.rfind("ZELKScanner: ", 0), 0u) << text;
}

TEST_F(EndToEndTest, TheCClientRunsThroughTheSharedLibrary) {
  testing_support::SimHarness first, second;
  std::string command = std::string(IVIC_CLIENT) + " " + Resource(first) + " " + Resource(second);
  FILE* out = popen((command + " 2>&1").c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string printed;
  char line[512];
  while (std::fgets(line, sizeof line, out) != nullptr) printed += line;
  int status = pclose(out);
  EXPECT_EQ(status, 0) << printed;
  EXPECT_NE(printed.find("all checks held"), std::string::npos) << printed;
}

}  // namespace
