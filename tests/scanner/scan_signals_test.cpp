#include "libzelk/scanner/scan_signals.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using namespace scanner;

TEST(ScanSignalsTest, KindsNameTheirLinesAndRoles) {
  EXPECT_EQ(FindScanSignal(3)->line, "BPL0");
  EXPECT_EQ(FindScanSignal(4)->line, "BPL0");
  EXPECT_EQ(FindScanSignal(1)->trigger_id, 1004);
  EXPECT_EQ(FindScanSignal(6)->role_count, 2);
  EXPECT_EQ(FindScanSignal(6)->roles[1], ScanRole::kSecondaryOutput);
  EXPECT_EQ(FindScanSignal(7), nullptr);
  EXPECT_EQ(FindScanSignal(0), nullptr);
  EXPECT_EQ(ScannerEventLine("ScanStepComplete"), "BPL3");
  EXPECT_EQ(ScannerEventLine("ScanListComplete"), "BPL5");
  EXPECT_EQ(ScannerEventLine("scanlistcomplete"), "");
}

TEST(ScanSignalsTest, DmmRoutesByFunctionAndTransducer) {
  struct Case {
    std::int32_t function;
    std::string route;
    std::string plain;  // GetFunctionRouteName
  };
  const std::vector<Case> cases = {
      {1, "DCV", "DCV"}, {2, "ACV", "ACV"}, {104, "ACV", ""}, {105, "ACV", ""},
      {3, "DCI", "DCI"}, {4, "ACI", "ACI"}, {5, "2WOHM", ""}, {101, "4WOHM", ""},
      {108, "", "DCV"},  {0, "", ""},       {106, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DmmRouteOfFunction(c.function), c.route) << c.function;
    EXPECT_EQ(GetFunctionRouteName(c.function), c.plain) << c.function;
  }
  EXPECT_EQ(DmmRouteOfTransducer(1), "DCV");
  EXPECT_EQ(DmmRouteOfTransducer(3), "2WOHM");
  EXPECT_EQ(DmmRouteOfTransducer(1001), "4WOHM");
  EXPECT_EQ(DmmRouteOfTransducer(5), "");
}

TEST(ScanSignalsTest, SlotNumberBeforeTheFirstBang) {
  const std::vector<std::pair<std::string, std::int32_t>> cases = {
      {"~12!X", 12},
      {"3!CH1!x", 3},
      {"A-3!X", -3},
      {"!X", 0},
      {"CH1", -1},
      {"x7!", 7},
      {"99999999999!X", std::numeric_limits<std::int32_t>::max()},
  };
  for (const auto& [text, slot] : cases) EXPECT_EQ(ParseSlotNumber(text), slot) << text;
}

}  // namespace
