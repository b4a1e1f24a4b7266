#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "libzelk/scanner/scan_list_engine.h"
#include "libzelk/scanner/switch_dmm_handlers.h"
#include "libzelk/session/lib_session.h"
#include "tests/support/thrown.h"

namespace {

using scanner::dmmScanHandler;
using scanner::ScanListCommand;
using scanner::ScanListEngine;
using scanner::switchDmmScanHandler;
using scanner::switchScanHandler;
using testing_support::Thrown;
using Texts = std::vector<std::string>;

// Slot 3 holds a multiplexer with CH1, CH2, the current-only CUR1 (wires CUR1I, CUR1L) and the
// route channels DCV and DCI (no 2WOHM).
class FakeSwitch : public scanner::SwitchScanTarget {
 public:
  bool HasChannel(const std::string& name) override { return channels.count(name) != 0; }
  bool FindCurrentOnly(const std::string& name, bool* current_only) override {
    *current_only = name == "3!CUR1";
    return HasChannel(name);
  }
  std::vector<std::pair<std::string, std::string>> CurrentOnlyWires() override {
    ++wire_walks;
    return {{"3!CUR1I", "3!CUR1L"}};
  }
  std::int32_t PutList(const std::string& text) override {
    if (text.find("BAD") != std::string::npos) throw ZELKException(kErrUnknownName, "unknown");
    sent.push_back(text);
    return kSuccess;
  }

  std::set<std::string> channels = {"3!CH1",   "3!CH2", "3!CUR1", "3!CUR1I",
                                    "3!CUR1L", "3!DCV", "3!DCI",  "3!BAD"};
  Texts sent;
  int wire_walks = 0;
};

// Stored configurations: VOLTS and VOLTS2 (DC volts), AMPS (DC current), OHMS (2-wire ohms);
// GHOST has a route but is not stored; TEMPX has a function without a route. A failing
// `list_status` is what reading the list of stored configurations gives. `read_again` holds the
// configurations whose route was asked for as the instrument holds them now, and "ids" where the
// ids were read.
class FakeDmm : public scanner::DmmScanTarget {
 public:
  bool InUse() override { return in_use; }
  std::int32_t ConfigurationExists(const std::string& name, bool* exists) override {
    checked.push_back(name);
    if (list_status < 0) return list_status;
    *exists = routes.count(name) != 0 && name != "GHOST";
    return kSuccess;
  }
  std::int32_t RouteOf(const std::string& configuration, bool again, std::string* route) override {
    if (again) read_again.push_back(configuration);
    if (configuration == "TEMPX") return kErrFunctionInvalid;
    const auto found = routes.find(configuration);
    if (found == routes.end()) return kDmmConfigurationMissing;
    *route = found->second;
    return kSuccess;
  }
  std::int32_t ReadConfigurationIds() override {
    read_again.push_back("ids");
    return list_status;
  }
  std::int32_t PutList(const std::string& text) override {
    sent.push_back(text);
    return kSuccess;
  }
  bool ListIdsCurrent() override {
    ++id_checks;
    return ids_current;
  }

  bool in_use = true;
  bool ids_current = true;
  int id_checks = 0;
  std::int32_t list_status = kSuccess;
  std::map<std::string, std::string> routes = {
      {"VOLTS", "DCV"}, {"VOLTS2", "DCV"}, {"AMPS", "DCI"}, {"OHMS", "2WOHM"}, {"GHOST", "DCV"}};
  Texts checked;
  Texts read_again;
  Texts sent;
};

// The default chassis's layout: the DMM in slot 2, the multiplexer in slot 3.
class ScanHandlersTest : public ::testing::Test {
 protected:
  // Downloads and returns what the switch and the DMM were sent ("-" for nothing).
  std::pair<std::string, std::string> Download() {
    const std::size_t switch_before = switch_.sent.size();
    const std::size_t dmm_before = dmm_target_.sent.size();
    EXPECT_EQ(engine_.Download(), 0);
    return {switch_.sent.size() > switch_before ? switch_.sent.back() : "-",
            dmm_target_.sent.size() > dmm_before ? dmm_target_.sent.back() : "-"};
  }
  static std::size_t Separators(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return c == ';' || c == '/'; }));
  }

  LibSession session_;
  FakeSwitch switch_;
  FakeDmm dmm_target_;
  dmmScanHandler dmm_{dmm_target_};
  switchDmmScanHandler switch_dmm_{switch_, dmm_target_, dmm_};
  ScanListEngine engine_{session_, nullptr, {{2, &dmm_}, {3, &switch_dmm_}}};
};

// A repeated configuration is checked and sent once; both lists have one separator per step.
TEST_F(ScanHandlersTest, SweepEntriesMeasureThroughTheDmmRouteInLockStep) {
  ASSERT_EQ(engine_.SetList("|3!CH1=VOLTS/|3!CH2=VOLTS"), 0);
  EXPECT_EQ(engine_.GetStepBoundaries(), (std::vector<std::int32_t>{3, 8}));
  const auto [switch_list, dmm_list] = Download();
  EXPECT_EQ(switch_list,
            "3!CUR1I->3!CUR1L&3!CH1->3!DCV;;`3!CH1->3!DCV;/;3!CH2->3!DCV;;`3!CH2->3!DCV;/");
  EXPECT_EQ(dmm_list, "VOLTS;MEAS;;/;;MEAS;;/");
  EXPECT_EQ(Separators(switch_list), 9u);
  EXPECT_EQ(Separators(dmm_list), 9u);
  EXPECT_EQ(dmm_target_.checked, Texts{"VOLTS"});

  // A change of configuration is sent on the path's step; an unchanged list is not sent again.
  EXPECT_EQ(Download(), (std::pair<std::string, std::string>{"-", "-"}));
  ASSERT_EQ(engine_.Add("", "3!CH1=VOLTS2,3!CH2=VOLTS"), 0);
  const auto [switch_next, dmm_next] = Download();
  // The new list step begins one empty step after the last one's end, as it would have without
  // the download between.
  EXPECT_EQ(dmm_next, "VOLTS;MEAS;;/;;MEAS;;/;VOLTS2;MEAS;VOLTS;MEAS;;/");
  EXPECT_EQ(Separators(switch_next), Separators(dmm_next));
  EXPECT_EQ(Separators(dmm_next), 16u);
  EXPECT_EQ(dmm_target_.checked, (Texts{"VOLTS", "VOLTS2", "VOLTS"}));
  // A route is asked for afresh exactly where the configuration's list entry is.
  EXPECT_EQ(dmm_target_.read_again, dmm_target_.checked);
}

TEST_F(ScanHandlersTest, CurrentOnlyChannelIsOpenedForItsMeasurementAndShortedAgain) {
  ASSERT_EQ(engine_.SetList("|3!CUR1=AMPS/|3!CUR1=AMPS"), 0);
  EXPECT_EQ(engine_.GetStepBoundaries(), (std::vector<std::int32_t>{5, 12}));
  const auto [switch_list, dmm_list] = Download();
  // The short of every current-only channel opens the first list step only.
  EXPECT_EQ(switch_list,
            "3!CUR1I->3!CUR1L&3!CUR1->3!DCI;~3!CUR1I->3!CUR1L;;3!CUR1I->3!CUR1L;`3!CUR1->3!DCI;/;"
            "3!CUR1->3!DCI;~3!CUR1I->3!CUR1L;;3!CUR1I->3!CUR1L;`3!CUR1->3!DCI;/");
  EXPECT_EQ(dmm_list, "AMPS;;MEAS;;;/;;;MEAS;;;/");
  EXPECT_EQ(Separators(switch_list), 13u);
  EXPECT_EQ(Separators(dmm_list), 13u);
  EXPECT_EQ(switch_.wire_walks, 1);

  // Every reset brings the short back once.
  engine_.Reset();
  ASSERT_EQ(engine_.Add("3!CH1->3!CH2", ""), 0);
  ASSERT_EQ(engine_.Add("3!CH1->3!CH2", ""), 0);
  EXPECT_EQ(Download().first, "3!CUR1I->3!CUR1L&3!CH1->3!CH2;/;3!CH1->3!CH2;/");
  EXPECT_EQ(switch_.wire_walks, 2);
}

TEST_F(ScanHandlersTest, EntriesThatCannotCompileFailWithTheirCode) {
  struct Case {
    std::string list;
    std::int32_t status;
  };
  const std::vector<Case> cases = {
      {"|3!CH1", kErrScanListFormat},
      {"|3!CH1=NOPE", kDmmConfigurationMissing},
      {"|3!CH1=GHOST", kDmmConfigurationMissing},  // routed, but not stored
      {"|3!CH1=TEMPX", kErrFunctionInvalid},
      {"|3!CH9=VOLTS", kErrUnknownChannelName},
      {"|3!CH1=OHMS", kErrUnknownChannelName},  // the module has no 2WOHM route
      {"3!CH1|", kErrUnknownChannelName},
      {"3!CH1->3!CH9|", kErrUnknownChannelName},
      {"~3!CH1->`3!CH2|", 0},
      {"|2!NOPE", kDmmConfigurationMissing},
      {"|2!MEAS,~2!VOLTS", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(Thrown([&] { (void)engine_.SetList(c.list); }), c.status);
  }
  // An entry of the DMM's slot reaches the DMM without its slot prefix.
  EXPECT_EQ(dmm_.GetCommands(),
            (std::vector<ScanListCommand>{{0, "MEAS"}, {0, "VOLTS"}, {1, "/"}}));
  EXPECT_EQ(switch_dmm_.GetSwitchHandler().GetCommands().back(), (ScanListCommand{1, "/"}));

  // A stored configuration whose list cannot be read fails with the list's status.
  dmm_target_.list_status = kNetConnectionLost;
  for (const char* list : {"|3!CH1=AMPS", "|2!AMPS"}) {
    SCOPED_TRACE(list);
    EXPECT_EQ(Thrown([&] { (void)engine_.SetList(list); }), kNetConnectionLost);
  }
  dmm_target_.list_status = kSuccess;

  dmm_target_.in_use = false;
  EXPECT_EQ(Thrown([&] { (void)engine_.SetList("|3!CH1=VOLTS"); }), kErrScanListNoDmm);
}

// The start reads the ids of the stored configurations, then each configuration the list names
// once, in the order the list first names it; a list that names none reads nothing, and ids that
// cannot be read fail the start with their own status before any description is read. One that
// is gone or routes otherwise than its entries fails with its name; a function without a route
// matters only to an entry that routed a channel. A list that the download would not send again
// is sent again when the DMM's copy loads a configuration by an id it no longer has.
TEST_F(ScanHandlersTest, TheStartChecksEachConfigurationTheListNamesOnce) {
  ASSERT_EQ(engine_.SetList("3!CH1->3!CH2|2!MEAS"), 0);
  EXPECT_EQ(engine_.PrepareStart(), kSuccess);
  EXPECT_EQ(dmm_target_.read_again, Texts{});

  dmm_target_.routes["TEMPX"] = "";  // stored, without a route
  ASSERT_EQ(engine_.SetList("|3!CH1=VOLTS/|2!TEMPX/|3!CH2=AMPS/|3!CH1=VOLTS,2!AMPS"), 0);
  dmm_target_.read_again.clear();
  dmm_target_.list_status = kNetTimeout;
  EXPECT_EQ(engine_.PrepareStart(), kNetTimeout);
  EXPECT_EQ(dmm_target_.read_again, Texts{"ids"});
  dmm_target_.list_status = kSuccess;
  dmm_target_.read_again.clear();
  EXPECT_EQ(engine_.PrepareStart(), kSuccess);
  EXPECT_EQ(dmm_target_.read_again, (Texts{"ids", "VOLTS", "TEMPX", "AMPS"}));
  EXPECT_EQ(dmm_target_.id_checks, 0) << "a list not sent yet is sent whole";
  (void)Download();

  EXPECT_EQ(engine_.PrepareStart(), kSuccess);
  EXPECT_EQ(dmm_target_.id_checks, 1);
  EXPECT_EQ(Download().second, "-");
  dmm_target_.ids_current = false;
  EXPECT_EQ(engine_.PrepareStart(), kSuccess);
  EXPECT_NE(Download().second, "-");

  ErrorManager& errors = session_.GetErrorManager();
  const struct {
    const char* what;
    std::map<std::string, std::string> routes;
    std::int32_t status;
    const char* named;
  } cases[] = {
      {"a route changed",
       {{"VOLTS", "DCV"}, {"TEMPX", ""}, {"AMPS", "DCV"}},
       kErrDmmConfigurationChanged,
       "AMPS"},
      {"gone", {{"TEMPX", ""}, {"AMPS", "DCI"}}, kErrDmmConfigurationChanged, "VOLTS"},
      {"a route given up",
       {{"VOLTS", "DCV"}, {"TEMPX", ""}, {"AMPS", ""}},
       kErrDmmConfigurationChanged,
       "AMPS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dmm_target_.routes = c.routes;
    errors.Clear();
    EXPECT_EQ(engine_.PrepareStart(), c.status);
    ASSERT_EQ(errors.Queue().size(), 1u);
    EXPECT_NE(errors.Queue().front().GetMessage().find(std::string(c.named) + " was deleted"),
              std::string::npos)
        << errors.Queue().front().GetMessage();
  }
}

TEST_F(ScanHandlersTest, ResetForgetsTheLastConfiguration) {
  ASSERT_EQ(engine_.SetList("|3!CH1=VOLTS"), 0);
  engine_.Reset();
  ASSERT_EQ(engine_.Add("", "3!CH2=VOLTS"), 0);
  EXPECT_EQ(Download().second, "VOLTS;MEAS;;/");
}

TEST_F(ScanHandlersTest, WithoutADmmInUseOnlyTheSwitchListIsSent) {
  dmm_target_.in_use = false;
  ASSERT_EQ(engine_.SetList("3!CH1->3!CH2|"), 0);
  EXPECT_EQ(Download().first, "3!CUR1I->3!CUR1L&3!CH1->3!CH2;/");
  EXPECT_TRUE(dmm_target_.sent.empty());
}

TEST_F(ScanHandlersTest, FailedAddKeepsCommandsConfigurationAndFirstSetup) {
  EXPECT_EQ(Thrown([&] { (void)engine_.Add("", "3!CH1=VOLTS,3!CH9=VOLTS"); }),
            kErrUnknownChannelName);
  EXPECT_TRUE(switch_dmm_.GetSwitchHandler().GetCommands().empty());
  EXPECT_TRUE(switch_dmm_.GetSwitchHandler().IsFirstSetupPending());
  EXPECT_TRUE(dmm_.GetCommands().empty());
  EXPECT_EQ(dmm_.GetLastConfiguration(), "");

  ASSERT_EQ(engine_.Add("", "3!CH1=VOLTS"), 0);
  EXPECT_THROW((void)engine_.Add("", "3!CH2=AMPS,3!CH2=VOLTS,3!CH2=NOPE"), ZELKException);
  EXPECT_EQ(dmm_.GetLastConfiguration(), "VOLTS");
  ASSERT_EQ(engine_.Add("", "3!CH2=VOLTS"), 0);
  const auto [switch_list, dmm_list] = Download();
  EXPECT_EQ(switch_list,
            "3!CUR1I->3!CUR1L&3!CH1->3!DCV;;`3!CH1->3!DCV;/;3!CH2->3!DCV;;`3!CH2->3!DCV;/");
  EXPECT_EQ(dmm_list, "VOLTS;MEAS;;/;;MEAS;;/");
}

TEST_F(ScanHandlersTest, UnknownChannelInTheSentSwitchListIsAnUnknownChannel) {
  ASSERT_EQ(engine_.SetList("3!CH1->3!BAD|"), 0);
  ZELKException thrown;
  EXPECT_EQ(Thrown([&] { (void)engine_.Download(); }, &thrown), kErrUnknownChannelName);
  EXPECT_EQ(thrown.GetMessage(), "Unknown channel name.");
  // Nothing was sent: the list stays marked for the next download.
  EXPECT_TRUE(switch_dmm_.GetSwitchHandler().IsDirty());
}

TEST(SwitchScanHandlerTest, SweepCommandUndoesTheCommandBeforeIt) {
  FakeSwitch target;
  switchScanHandler handler(target);
  std::int32_t count = -1;
  ASSERT_EQ(handler.AddCommand("3!A->3!B", 0, &count), 0);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(handler.AddCommand("~3!A->3!B", 1, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(handler.GetCommands().empty());
  ASSERT_EQ(handler.AddCommand("`3!A->3!B", 1, &count), 0);
  ASSERT_EQ(handler.AddCommand("3!A->3!B", 2, &count), 0);  // only "~" undoes a plain command
  EXPECT_EQ(count, 1);
  EXPECT_EQ(handler.GetCommands().size(), 2u);

  // In a setup phase every command is kept.
  std::int32_t step = 3;
  ASSERT_EQ(handler.BeginSetup(step), 0);
  ASSERT_EQ(handler.AddCommand("~3!A->3!B", 3, &count), 0);
  EXPECT_EQ(handler.GetCommands().size(), 4u);  // the wire short and the command
}

}  // namespace
