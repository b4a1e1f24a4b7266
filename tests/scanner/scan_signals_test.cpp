/*
 * Checks the scanner's lookup tables and the routines that read and write scan roles, with no
 * instrument or simulator behind them. The table tests call plain functions that turn a signal
 * kind, DMM function, transducer or channel text into a line, route name or slot number. The
 * routing tests run on FakeScan, which keeps its roles in a map, logs what is written and hands
 * out readers that look at the live map. DmmRouteName is fed in a similar way, by two lambdas that
 * look a configuration up in a local map.
 */
#include "libzelk/scanner/scan_signals.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "libzelk/scanner/scan_routing.h"
#include "libzelk/session/zelk_exception.h"

namespace {

using namespace scanner;  // the tables under test

// Kinds 3 and 4 share the line BPL0, so a line alone does not identify a kind. Kinds outside the
// table, 0 and 7 here, give a null pointer, which a caller must check before using the entry.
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
  // Event names match by exact case; a name with no entry gives an empty string, not an error.
  EXPECT_EQ(ScannerEventLine("scanlistcomplete"), "");
}

TEST(ScanSignalsTest, DmmRoutesByFunctionAndTransducer) {
  struct Case {
    std::int32_t function;
    std::string route;
    std::string plain;  // GetFunctionRouteName
  };
  // The two lookups differ on purpose: 104 is ACV for the first and empty for the second, while
  // 108 is the reverse. For 108 the first has no answer because the route depends on the
  // transducer, which DmmRouteOfTransducer supplies.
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
  // Characters ahead of the number are passed over but a minus sign counts, so "A-3!X" gives -3.
  // No bang at all gives -1, a bang with nothing before it gives 0, and a number too large for 32
  // bits stops at the maximum.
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

namespace {

// The six roles of one scan, as a switch or DMM scan keeps them.
struct FakeScan {
  // These are the same values that WriteResetRouting is expected to write, so a test has to change
  // a role to see the reset alter it.
  std::map<ScanRole, std::int32_t> roles = {
      {ScanRole::kInitTrigger, 1},    {ScanRole::kCompleteTrigger, 0},
      {ScanRole::kPrimaryInput, 1},   {ScanRole::kPrimaryOutput, 1000},
      {ScanRole::kSecondaryInput, 1}, {ScanRole::kSecondaryOutput, 0}};
  std::vector<std::pair<ScanRole, std::int32_t>> written;

  // A role missing from the map throws from at() and does not come back as a status; all six are
  // present from construction.
  std::int32_t Get(ScanRole role, std::int32_t* val) {
    *val = roles.at(role);
    return 0;
  }
  // Each write is logged, even one that leaves the value as it was, so the log shows what was
  // called and not just what changed.
  std::int32_t Put(ScanRole role, std::int32_t val) {
    written.emplace_back(role, val);
    roles[role] = val;
    return 0;
  }
  // The per-role accessors all end in Get or Put, so the map and the log stay in step whichever
  // one a template calls.
  std::int32_t get_InitTrigger(std::int32_t* v) { return Get(ScanRole::kInitTrigger, v); }
  std::int32_t get_CompleteTrigger(std::int32_t* v) { return Get(ScanRole::kCompleteTrigger, v); }
  std::int32_t get_PrimaryInput(std::int32_t* v) { return Get(ScanRole::kPrimaryInput, v); }
  std::int32_t get_PrimaryOutput(std::int32_t* v) { return Get(ScanRole::kPrimaryOutput, v); }
  std::int32_t get_SecondaryInput(std::int32_t* v) { return Get(ScanRole::kSecondaryInput, v); }
  std::int32_t get_SecondaryOutput(std::int32_t* v) { return Get(ScanRole::kSecondaryOutput, v); }
  std::int32_t put_InitTrigger(std::int32_t v) { return Put(ScanRole::kInitTrigger, v); }
  std::int32_t put_CompleteTrigger(std::int32_t v) { return Put(ScanRole::kCompleteTrigger, v); }
  std::int32_t put_PrimaryInput(std::int32_t v) { return Put(ScanRole::kPrimaryInput, v); }
  std::int32_t put_PrimaryOutput(std::int32_t v) { return Put(ScanRole::kPrimaryOutput, v); }
  std::int32_t put_SecondaryInput(std::int32_t v) { return Put(ScanRole::kSecondaryInput, v); }
  std::int32_t put_SecondaryOutput(std::int32_t v) { return Put(ScanRole::kSecondaryOutput, v); }

  // The reader holds a pointer to this scan, so the scan must outlive it and stay where it is; in
  // return it sees later changes to the roles.
  RoleReader Reader() {
    return [this](ScanRole role, std::int32_t* val) { return ReadRole(*this, role, val); };
  }
};

TEST(ScanRoutingTest, ResetRoutingIsWrittenInOrder) {
  FakeScan scan;
  scan.roles[ScanRole::kInitTrigger] = 1004;
  ASSERT_EQ(WriteResetRouting(scan), 0);
  // Comparing the whole log fixes both order and number of writes: the four routes come first, the
  // triggers last.
  EXPECT_EQ(scan.written,
            (std::vector<std::pair<ScanRole, std::int32_t>>{{ScanRole::kPrimaryInput, 1},
                                                            {ScanRole::kPrimaryOutput, 1000},
                                                            {ScanRole::kSecondaryInput, 1},
                                                            {ScanRole::kSecondaryOutput, 0},
                                                            {ScanRole::kInitTrigger, 1},
                                                            {ScanRole::kCompleteTrigger, 0}}));
}

TEST(ScanRoutingTest, ScanSignalIsTheValueEveryScanInUseAgreesOn) {
  FakeScan switch_scan;
  FakeScan dmm_scan;
  dmm_scan.roles[ScanRole::kInitTrigger] = 1004;
  const std::vector<RoleReader> both = {switch_scan.Reader(), dmm_scan.Reader()};
  const std::vector<RoleReader> dmm_only = {dmm_scan.Reader()};
  struct Case {
    std::int32_t kind;
    // A span does not own its readers, so the vectors declared above must live as long as the
    // cases.
    std::span<const RoleReader> scans;
    std::int32_t status;
    std::int32_t value;
  };
  // Kind 1 reads the init trigger: 1 in one scan and 1004 in the other is inconsistent, while the
  // DMM scan alone gives 1004. An empty set of scans has its own error, and the unknown kind 7
  // sets the output to 0, although it started at -1.
  const std::vector<Case> cases = {
      {1, both, kErrScannerInconsistent, -1},
      {1, dmm_only, 0, 1004},
      {4, both, 0, 1000},
      {3, both, 0, 1},
      {6, dmm_only, kErrScannerInconsistent, -1},  // step complete reads both outputs
      {2, {}, kErrNoAddInCard, -1},
      {7, both, kErrUnknownError, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::int32_t value = -1;
    EXPECT_EQ(CommonScanSignal(c.kind, c.scans, &value), c.status);
    EXPECT_EQ(value, c.value);
  }
  // Kind 6 failed above because the outputs were 1000 and 0 within one scan. With both at 0 it
  // succeeds, through the reader made earlier.
  dmm_scan.roles[ScanRole::kPrimaryOutput] = 0;
  std::int32_t value = -1;
  EXPECT_EQ(CommonScanSignal(6, dmm_only, &value), 0);
  EXPECT_EQ(value, 0);
}

TEST(ScanRoutingTest, DmmRouteNameOfAStoredConfiguration) {
  // Configurations: name -> (function, transducer); an unknown name raises as the DMM does.
  const std::map<std::string, std::pair<std::int32_t, std::int32_t>> stored = {
      {"V", {1, 0}},    {"F", {104, 0}},  {"RTD3", {108, 1001}},
      {"TC", {108, 1}}, {"TX", {108, 7}}, {"X", {9, 0}}};
  // Builds one of the two getters DmmRouteName takes: false yields the function, true the
  // transducer.
  const auto lookup = [&](bool transducer) {
    return [&stored, transducer](const std::string& name) -> std::int32_t {
      const auto found = stored.find(name);
      if (found == stored.end()) throw ZELKException(kDmmConfigurationMissing, "missing");
      return transducer ? found->second.second : found->second.first;
    };
  };
  // "RTD3" holds function 108, so its transducer 1001 decides and gives 4WOHM; "V" is settled by
  // function 1 alone.
  const std::vector<std::pair<std::string, std::string>> routes = {
      {"V", "DCV"}, {"F", "ACV"}, {"RTD3", "4WOHM"}, {"TC", "DCV"}};
  for (const auto& [name, expected] : routes) {
    std::string route;
    EXPECT_EQ(DmmRouteName(lookup(false), lookup(true), name, &route), 0) << name;
    EXPECT_EQ(route, expected);
  }
  // Failures must leave the output as it was. "TX" has a transducer without a route, "X" a
  // function without one, and for "nope" the exception thrown by the lookup comes back as a
  // returned code.
  std::string route = "kept";
  EXPECT_EQ(DmmRouteName(lookup(false), lookup(true), "TX", &route), kErrFunctionInvalid);
  EXPECT_EQ(DmmRouteName(lookup(false), lookup(true), "X", &route), kErrFunctionInvalid);
  EXPECT_EQ(DmmRouteName(lookup(false), lookup(true), "nope", &route), kDmmConfigurationMissing);
  EXPECT_EQ(route, "kept");
}

}  // namespace
