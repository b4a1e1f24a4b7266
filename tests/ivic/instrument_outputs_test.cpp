// The instrument functions' outputs over a scripted driver: Read's three arrays (what is asked
// for, what is copied, what is told), the NULL checks that come before any call, the name and
// entry functions' buffer rule, and outputs left alone on failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/ivic/ZELKScanner.h"
#include "platform/com/variant.h"
#include "tests/ivic/fake_driver.h"

namespace {

using ivic_test::Fakes;

class InstrumentOutputsTest : public ivic_test::FakeDriverTest {
 protected:
  // Read's body hands back `values` in all three arrays (data v, seconds 100 + v, fraction v / 10),
  // or no arrays at all when `arrays` is false.
  static void ScriptRead(const std::vector<double>& values, bool arrays = true) {
    Output("IZELKScanner_Read", [values, arrays](std::span<void* const> p) {
      if (!arrays) return;
      const double offsets[] = {0, 100, 0};
      const double scales[] = {1, 1, 0.1};
      for (int a = 0; a < 3; ++a) {
        SAFEARRAY* made = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i) {
          static_cast<double*>(made->pvData)[i] = offsets[a] + values[i] * scales[a];
        }
        *static_cast<SAFEARRAY**>(p[a]) = made;
      }
    });
  }
  static bool ReadReached() {
    return std::ranges::count(Reached(), std::string("IZELKScanner_Read")) > 0;
  }
};

// One Read per case, each array with its own buffer size; buffers hold 8 values preset to -1 and
// actual sizes are preset to 99.
TEST_F(InstrumentOutputsTest, ReadCopiesWhatFitsIntoEachWantedArray) {
  struct Case {
    const char* name;
    std::vector<double> returned;  // what the driver member hands back
    bool arrays;                   // false: no arrays at all
    ViInt32 sizes[3];
    bool reached;  // the driver member was called
    ViInt32 actual[3];
  };
  const std::vector<double> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const Case cases[] = {
      {"more data than the buffers", ten, true, {4, 4, 4}, true, {4, 4, 4}},
      {"buffers larger than the data", {1, 2, 3}, true, {8, 8, 8}, true, {3, 3, 3}},
      {"sizes differ: each array its own", ten, true, {2, 5, 8}, true, {2, 5, 8}},
      {"time stamps not wanted", ten, true, {3, 0, -4}, true, {3, 0, 0}},
      {"no arrays handed back", {}, false, {8, 8, 8}, true, {0, 0, 0}},
      {"empty arrays", {}, true, {8, 8, 8}, true, {0, 0, 0}},
      {"nothing wanted: no call", ten, true, {0, -1, 0}, false, {0, 0, 0}},
  };
  const ViSession vi = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fakes().live.at(0)->reached.clear();
    ScriptRead(c.returned, c.arrays);
    std::vector<std::vector<double>> buffers(3, std::vector<double>(8, -1));
    ViInt32 actual[3] = {99, 99, 99};
    EXPECT_EQ(
        ZELKScanner_Read(vi, 1000, -1, c.sizes[0], buffers[0].data(), &actual[0], c.sizes[1],
                         buffers[1].data(), &actual[1], c.sizes[2], buffers[2].data(), &actual[2]),
        VI_SUCCESS);
    EXPECT_EQ(ReadReached(), c.reached);
    for (int a = 0; a < 3; ++a) {
      SCOPED_TRACE(a);
      EXPECT_EQ(actual[a], c.actual[a]);
      for (int i = 0; i < 8; ++i) {
        const double expected =
            i < c.actual[a] ? (a == 1 ? 100 : 0) + c.returned[i] * (a == 2 ? 0.1 : 1) : -1;
        EXPECT_EQ(buffers[a][i], expected) << i;  // nothing written past what was copied
      }
    }
  }
}

// The checks before the call, in parameter order: the actual sizes, then each wanted array. None
// reaches the driver.
TEST_F(InstrumentOutputsTest, ReadRefusesNullPointersBeforeTheCall) {
  struct Case {
    const char* name;
    bool actual[3];  // the actual-size pointer is given
    bool buffer[3];  // the array is given
    ViInt32 sizes[3];
    const char* text;
  };
  const Case cases[] = {
      {"all actual sizes NULL",
       {false, false, false},
       {true, true, true},
       {4, 4, 4},
       "Parameter DataActualSize is VI_NULL."},
      {"seconds' actual size NULL",
       {true, false, false},
       {true, true, true},
       {4, 4, 4},
       "Parameter TimeSecondsActualSize is VI_NULL."},
      {"fractions' actual size NULL",
       {true, true, false},
       {false, false, false},
       {4, 4, 4},
       "Parameter TimeFractionActualSize is VI_NULL."},
      {"data NULL with room",
       {true, true, true},
       {false, false, false},
       {4, 4, 4},
       "Parameter Data is VI_NULL."},
      {"seconds NULL with room",
       {true, true, true},
       {true, false, true},
       {4, 1, 4},
       "Parameter TimeSeconds is VI_NULL."},
      {"fractions NULL with room, others not wanted",
       {true, true, true},
       {false, false, false},
       {0, -3, 2},
       "Parameter TimeFraction is VI_NULL."},
  };
  const ViSession vi = Open();
  ScriptRead({1, 2, 3});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double buffers[3][4] = {};
    ViInt32 actual[3] = {99, 99, 99};
    auto b = [&](int a) { return c.buffer[a] ? buffers[a] : nullptr; };
    auto n = [&](int a) { return c.actual[a] ? &actual[a] : nullptr; };
    EXPECT_EQ(ZELKScanner_Read(vi, 1000, -1, c.sizes[0], b(0), n(0), c.sizes[1], b(1), n(1),
                               c.sizes[2], b(2), n(2)),
              ZELKSCANNER_ERROR_NULL_POINTER);
    EXPECT_EQ(TakeError(vi), std::make_pair(ZELKSCANNER_ERROR_NULL_POINTER, std::string(c.text)));
    EXPECT_EQ(actual[0], 99);
    EXPECT_FALSE(ReadReached());
  }
  // A NULL array that is not wanted is no fault.
  ViInt32 actual[3] = {99, 99, 99};
  double data[4];
  EXPECT_EQ(ZELKScanner_Read(vi, 1000, -1, 4, data, &actual[0], 0, nullptr, &actual[1], -1, nullptr,
                             &actual[2]),
            VI_SUCCESS);
  EXPECT_EQ((std::vector<ViInt32>(actual, actual + 3)), (std::vector<ViInt32>{3, 0, 0}));
}

// A failing Read copies nothing and leaves the actual sizes alone.
TEST_F(InstrumentOutputsTest, AFailedReadWritesNothing) {
  const ViSession vi = Open();
  ScriptRead({1, 2});
  SetAnswer("IZELKScanner_Read", static_cast<HRESULT>(0x80044001), "ZELKScanner: lost");
  double data[4] = {-1, -1, -1, -1};
  ViInt32 actual[3] = {99, 99, 99};
  EXPECT_EQ(
      ZELKScanner_Read(vi, 0, 2, 4, data, &actual[0], 4, data, &actual[1], 4, data, &actual[2]),
      ZELKSCANNER_ERROR_DRIVER_SPECIFIC);
  EXPECT_EQ(TakeError(vi),
            std::make_pair(ZELKSCANNER_ERROR_DRIVER_SPECIFIC, std::string("ZELKScanner: lost")));
  EXPECT_EQ(data[0], -1);
  EXPECT_EQ(actual[0], 99);
}

// Exists and GetSystemTime test their pointers before anything else, in parameter order, and
// write their outputs only after a call that did not fail.
TEST_F(InstrumentOutputsTest, ScalarOutputsAreCheckedFirstAndWrittenOnSuccess) {
  const ViSession vi = Open();
  double seconds = -1;
  EXPECT_EQ(ZELKScanner_DmmConfigurationExists(vi, "cfg", nullptr), ZELKSCANNER_ERROR_NULL_POINTER);
  EXPECT_EQ(TakeError(vi).second, "Parameter RetVal is VI_NULL.");
  EXPECT_EQ(ZELKScanner_SystemTimeGetSystemTime(vi, nullptr, nullptr),
            ZELKSCANNER_ERROR_NULL_POINTER);
  EXPECT_EQ(TakeError(vi).second, "Parameter TimeSeconds is VI_NULL.");
  EXPECT_EQ(ZELKScanner_SystemTimeGetSystemTime(vi, &seconds, nullptr),
            ZELKSCANNER_ERROR_NULL_POINTER);
  EXPECT_EQ(TakeError(vi).second, "Parameter TimeFraction is VI_NULL.");
  EXPECT_EQ(Reached(), std::vector<std::string>{"IIviDriver_Initialize"});

  Output("IZELKScannerDmmConfiguration_Exists",
         [](std::span<void* const> p) { *static_cast<VARIANT_BOOL*>(p[0]) = VARIANT_TRUE; });
  Output("IZELKScannerSystemTime_GetSystemTime", [](std::span<void* const> p) {
    *static_cast<double*>(p[0]) = 1.7e9;
    *static_cast<double*>(p[1]) = 0.25;
  });
  ViBoolean exists = 5;
  EXPECT_EQ(ZELKScanner_DmmConfigurationExists(vi, "cfg", &exists), VI_SUCCESS);
  EXPECT_EQ(exists, VI_TRUE);
  double fraction = -1;
  EXPECT_EQ(ZELKScanner_SystemTimeGetSystemTime(vi, &seconds, &fraction), VI_SUCCESS);
  EXPECT_EQ(seconds, 1.7e9);
  EXPECT_EQ(fraction, 0.25);

  SetAnswer("IZELKScannerDmmConfiguration_Exists", static_cast<HRESULT>(0x80047059));
  SetAnswer("IZELKScannerSystemTime_GetSystemTime", static_cast<HRESULT>(0x80047059));
  exists = 5;
  seconds = fraction = -1;
  EXPECT_EQ(ZELKScanner_DmmConfigurationExists(vi, "cfg", &exists),
            ZELKSCANNER_ERROR_UNEXPECTED_RESPONSE);
  EXPECT_EQ(ZELKScanner_SystemTimeGetSystemTime(vi, &seconds, &fraction),
            ZELKSCANNER_ERROR_UNEXPECTED_RESPONSE);
  EXPECT_EQ(exists, 5);
  EXPECT_EQ(seconds, -1);
  EXPECT_EQ(fraction, -1);
}

// The name and entry functions hand their text by the string-buffer rule with a warning first.
TEST_F(InstrumentOutputsTest, NameAndEntryFunctionsFollowTheBufferRule) {
  const ViSession vi = Open();
  OutputText("IZELKScannerEvents_get_Name", "LXI0");
  OutputText("IZELKScannerEventLog_GetNextEntry", "entry");
  char buffer[8] = "same";
  EXPECT_EQ(ZELKScanner_GetEventName(vi, 1, 0, buffer), 5);
  EXPECT_STREQ(buffer, "same");
  EXPECT_EQ(ZELKScanner_GetEventName(vi, 1, sizeof buffer, buffer), VI_SUCCESS);
  EXPECT_STREQ(buffer, "LXI0");
  EXPECT_EQ(ZELKScanner_SystemEventLogGetNextEntry(vi, 3, buffer), 6);
  EXPECT_STREQ(buffer, "en");
  SetAnswer("IZELKScannerEventLog_GetNextEntry", 0x00047066);
  EXPECT_EQ(ZELKScanner_SystemEventLogGetNextEntry(vi, 3, buffer),
            ZELKSCANNER_WARN_RESET_NOT_SUPPORTED);
  EXPECT_EQ(Reached().back(), "IZELKScannerEventLog_GetNextEntry");
}

}  // namespace
