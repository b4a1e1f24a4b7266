// The DMM's calibration (dates, values, data sets, the K2 bypass) and platform (state, serial
// number, temperature, the driver log).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "libzelk/status/status.h"
#include "tests/libdmm/dmm_fixture.h"
#include "tests/session/temp_folder.h"
#include "tests/support/thrown.h"

namespace libdmm_test {
namespace {

using testing_support::Thrown;

std::array<std::int32_t, 3> ReadDate(ImpDmmCalibration& calibration, bool due = false) {
  std::array<std::int32_t, 3> dmy{-1, -1, -1};
  const std::int32_t status = due ? calibration.ReadDueDate(&dmy[0], &dmy[1], &dmy[2])
                                  : calibration.ReadDate(&dmy[0], &dmy[1], &dmy[2]);
  EXPECT_EQ(status, kSuccess);
  return dmy;
}

using Dmy = std::array<std::int32_t, 3>;

// ---- Dates ----

TEST_F(DmmTest, DatesTravelYearFirstAndAreGivenDayFirst) {
  ImpDmmCalibration& calibration = *dmm_->Calibration;
  EXPECT_EQ(ReadDate(calibration), (Dmy{30, 6, 2025}));  // the module's own date
  ASSERT_EQ(calibration.WriteDate(31, 12, 2025), kSuccess);
  EXPECT_EQ(Received(), (std::vector<Sent>{{0x00020016, {}},
                                           {0x00020017, Join({I32(2025), I32(12), I32(31)})}}));
  EXPECT_EQ(ReadDate(calibration), (Dmy{31, 12, 2025}));

  // A date the module refuses leaves the cached one: a reply without payload shows it.
  ASSERT_EQ(calibration.WriteDueDate(28, 2, 2027), kSuccess);
  EXPECT_EQ(Thrown([&] { calibration.WriteDueDate(29, 2, 2027); }), ToStatus(0x8002800C));
  AnswerWithoutPayload(0x00020018);
  EXPECT_EQ(ReadDate(calibration, true), (Dmy{28, 2, 2027}));
}

TEST_F(DmmTest, DateOutputsAreCheckedByName) {
  std::int32_t day = 0, year = 0;
  ZELKException e;
  EXPECT_EQ(Thrown([&] { dmm_->Calibration->ReadDueDate(&day, nullptr, &year); }, &e),
            kErrNullPointer);
  EXPECT_EQ(e.GetMessage(),
            "Null pointer passed for method ImpDmmCalibration::ReadDueDate, parameter month.");
  EXPECT_TRUE(Received().empty());
}

// The caches start from the local date when the object is built; a simulating session shows
// them.
TEST(DmmCalibrationDates, StartFromTheLocalDateAndTheSameDayNextYear) {
  const struct {
    std::tm today;
    Dmy date, due;
  } cases[] = {
      {Day(2026, 12, 14), {14, 12, 2026}, {14, 12, 2027}},
      {Day(2028, 1, 1), {1, 1, 2028}, {1, 1, 2029}},
      // No 29 February next year: the due date is the 28th.
      {Day(2024, 2, 29), {29, 2, 2024}, {28, 2, 2025}},
  };
  for (const auto& c : cases) {
    LibSession session;
    session.GetDriverLog().SetLocalTimeSource([&c] { return c.today; });
    ImpDmm dmm(&session);
    ASSERT_EQ(dmm.Initialize("", false, false, "Simulate=true"), kSuccess);
    EXPECT_EQ(ReadDate(*dmm.Calibration), c.date);
    EXPECT_EQ(ReadDate(*dmm.Calibration, true), c.due);
  }
}

// ---- Values and data sets ----

TEST_F(DmmTest, CalibrationValuesTravelAsSingleFloats) {
  ImpDmmCalibration& calibration = *dmm_->Calibration;
  ASSERT_EQ(calibration.WriteData(1, 1003, 0, 10.0, 1.0000001), kSuccess);
  EXPECT_EQ(Received(), (std::vector<Sent>{{0x0002001D, Join({I32(1), I32(1003), I32(0), F64(10.0),
                                                              F32(1.0000001f)})}}));
  double data = 0;
  ASSERT_EQ(calibration.ReadData(1, 1003, 0, 10.0, &data), kSuccess);
  EXPECT_EQ(data, static_cast<double>(1.0000001f));
  EXPECT_EQ(Received(),
            (std::vector<Sent>{{0x0002001C, Join({I32(1), I32(1003), I32(0), F64(10.0)})}}));

  EXPECT_EQ(Thrown([&] { calibration.ReadData(1, 1003, 0, 1000.0, &data); }), ToStatus(0x80028024));
  AnswerWithoutPayload(0x0002001C);
  data = 7;
  ASSERT_EQ(calibration.ReadData(1, 1003, 0, 10.0, &data), kSuccess);
  EXPECT_EQ(data, 0.0);
}

// Converting a finite value beyond the single range would be undefined: it is refused unsent.
TEST_F(DmmTest, AValueBeyondTheSingleRangeIsRefusedBeforeItIsSent) {
  ImpDmmCalibration& calibration = *dmm_->Calibration;
  for (double data : {1e39, -1e300, std::numeric_limits<double>::max()}) {
    ZELKException e;
    EXPECT_EQ(Thrown([&] { calibration.WriteData(1, 1003, 0, 10.0, data); }, &e), kErrInvalidValue);
    EXPECT_NE(e.GetMessage().find("method ImpDmmCalibration::WriteData, parameter Data."),
              std::string::npos)
        << e.GetMessage();
  }
  EXPECT_TRUE(Received().empty());
  // The largest single value and an infinity convert exactly.
  EXPECT_EQ(calibration.WriteData(1, 1003, 0, 10.0, std::numeric_limits<float>::max()), kSuccess);
  EXPECT_EQ(calibration.WriteData(1, 1003, 1, 10.0, -HUGE_VAL), kSuccess);
  const auto sent = Received();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(Bytes(sent[1].args.end() - 4, sent[1].args.end()), F32(-HUGE_VALF));
}

TEST_F(DmmTest, DataSetsAndTheirRefusal) {
  ImpDmmCalibration& calibration = *dmm_->Calibration;
  EXPECT_EQ(calibration.SaveData(3), kSuccess);
  EXPECT_EQ(calibration.LoadData(3), kSuccess);
  EXPECT_EQ(Thrown([&] { calibration.LoadData(9); }), ToStatus(0x80028025));
  EXPECT_EQ(Received(),
            (std::vector<Sent>{{0x0002001A, I32(3)}, {0x0002001B, I32(3)}, {0x0002001B, I32(9)}}));
}

TEST_F(DmmTest, BypassFlagGoesOutAsFFAndAReplyWithoutPayloadKeepsTheCallersValue) {
  ImpDmmCalibration& calibration = *dmm_->Calibration;
  ASSERT_EQ(calibration.LowFreqACCalBypassK2.Put(true), kSuccess);
  bool flag = false;
  ASSERT_EQ(calibration.LowFreqACCalBypassK2.Get(&flag), kSuccess);
  EXPECT_TRUE(flag);
  EXPECT_EQ(Received(), (std::vector<Sent>{{0x0002001F, {0xFF}}, {0x0002001E, {}}}));
  for (bool mine : {false, true}) {
    AnswerWithoutPayload(0x0002001E);
    flag = mine;
    ASSERT_EQ(calibration.get_LowFreqACCalBypassK2(&flag), kSuccess);
    EXPECT_EQ(flag, mine);
  }
}

// ---- Platform ----

TEST_F(DmmTest, PlatformReadings) {
  ImpDmmPlatform& platform = *dmm_->Platform;
  std::int32_t state = 0;
  std::string serial = "unset";
  double temperature = 0;
  EXPECT_EQ(platform.State.Get(&state), kSuccess);
  EXPECT_EQ(state, 1000);
  EXPECT_EQ(platform.SerialNumber.Get(&serial), kSuccess);
  EXPECT_EQ(serial, "10877");
  EXPECT_EQ(platform.InternalTemperature.Get(&temperature), kSuccess);
  EXPECT_EQ(temperature, 31.25);

  // A busy module; a reply without payload reads as idle.
  Sim().SetHandler(sim::Scope::kDmm, 0x00020025, [](sim::Call& call) { call.out.I32(1001); });
  EXPECT_EQ(platform.get_State(&state), kSuccess);
  EXPECT_EQ(state, 1001);
  AnswerWithoutPayload(0x00020025);
  EXPECT_EQ(platform.get_State(&state), kSuccess);
  EXPECT_EQ(state, 1000);

  // Negative serial numbers keep their sign; a refusal leaves the caller's text.
  Sim().SetHandler(sim::Scope::kDmm, 0x00020055, [](sim::Call& call) { call.out.I32(-42); });
  EXPECT_EQ(platform.get_SerialNumber(&serial), kSuccess);
  EXPECT_EQ(serial, "-42");
  Sim().SetHandler(sim::Scope::kDmm, 0x00020055, [](sim::Call& call) {
    call.status = ToStatus(0x80028001);
    call.out.I32(5);
  });
  EXPECT_EQ(Thrown([&] { platform.get_SerialNumber(&serial); }), ToStatus(0x80028001));
  EXPECT_EQ(serial, "-42");

  // No cache behind the temperature: a reply without payload leaves the caller's value.
  AnswerWithoutPayload(0x00020057);
  temperature = -5;
  EXPECT_EQ(platform.get_InternalTemperature(&temperature), kSuccess);
  EXPECT_EQ(temperature, -5);
}

// The log needs no connection; its open is traced into the new log only once it is open.
TEST(DmmLog, OpenAndCloseStatuses) {
  session_test::TempFolder folder;
  const std::string path = folder.Path("dmm.log");
  ImpDmm dmm;
  ImpDmmPlatform& platform = *dmm.Platform;

  EXPECT_EQ(Thrown([&] { platform.OpenLogFile(path, "W"); }), kErrLogModeInvalid);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(Thrown([&] { platform.OpenLogFile(folder.Path("none/dmm.log"), "w"); }),
            kErrCannotOpenFile);
  EXPECT_EQ(platform.CloseLogFile(), kSuccess);  // none open

  ASSERT_EQ(platform.OpenLogFile(path, "w"), kSuccess);
  EXPECT_EQ(Thrown([&] { platform.OpenLogFile(path, "a"); }), kErrLogAlreadyOpen);
  EXPECT_EQ(platform.CloseLogFile(), kSuccess);
  ASSERT_EQ(platform.OpenLogFile(path, "a"), kSuccess);
  EXPECT_EQ(platform.CloseLogFile(), kSuccess);

  const auto lines = session_test::ReadLines(path);
  // Open, the refused open's error, close, open again (appended), close.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[0].find("ImpDmmPlatform::OpenLogFile    fileName = " + path + ", accessMode = w"),
            std::string::npos);
  EXPECT_EQ(lines[1].rfind("Error:  ", 0), 0u) << lines[1];
  EXPECT_NE(lines[2].find("ImpDmmPlatform::CloseLogFile"), std::string::npos);
  EXPECT_NE(lines[3].find("accessMode = a"), std::string::npos);
}

}  // namespace
}  // namespace libdmm_test
