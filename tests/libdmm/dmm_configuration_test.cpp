// The DMM's named configurations: the store on the module, the id table a scan list names them
// by, and what a configuration measures, read from the module's JSON descriptions.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "libzelk/libdmm/imp_dmm_configuration.h"
#include "libzelk/libdmm/imp_dmm_scan.h"
#include "libzelk/libdmm/imp_dmm_temperature.h"
#include "libzelk/session/error_manager.h"
#include "libzelk/status/status.h"
#include "sim/dmm_configurations.h"
#include "sim/faults.h"
#include "sim/handlers.h"
#include "tests/libdmm/dmm_fixture.h"
#include "tests/session/temp_folder.h"
#include "tests/support/thrown.h"

namespace libdmm_test {
namespace {

using testing_support::Thrown;

constexpr std::uint32_t kList = sim::dmm_code::kConfigurationList;
constexpr std::uint32_t kText = sim::dmm_code::kConfigurationText;

class DmmConfigurationTest : public DmmTest {
 protected:
  ImpDmmState& State() { return dmm_->GetState(); }

  // The module lists these names, count and ids, whatever it holds.
  void ListReply(std::int32_t count, std::string names, std::vector<std::uint32_t> ids) {
    Sim().SetHandler(sim::Scope::kDmm, kList,
                     [=](sim::Call& call) { call.out.I32(count).Text(names).Array4(ids); });
  }
  // The module describes each configuration by the text given for its name.
  void Texts(std::map<std::string, std::string> texts) {
    Sim().SetHandler(sim::Scope::kDmm, kText, [texts](sim::Call& call) {
      const auto it = texts.find(call.args.Text());
      if (it == texts.end()) {
        call.status = sim::dmm_configuration_status::kUnknown;
      } else {
        call.out.Text(it->second);
      }
    });
  }
  // The names whose descriptions the DMM was asked for since the last call.
  std::vector<std::string> TextsAsked() {
    std::vector<std::string> names;
    for (const Sent& s : Received()) {
      if (s.code != kText) continue;
      sim::Reader args(s.args);
      names.push_back(args.Text());
    }
    return names;
  }

  ImpDmmConfiguration config_{&session_, &dmm_->GetState()};
};

// ---- The store on the module ----

TEST_F(DmmConfigurationTest, SaveLoadListAndDeleteRoundTrip) {
  // The module comes up measuring AC volts.
  ASSERT_EQ(config_.Save("ac"), kSuccess);
  ASSERT_EQ(dmm_->put_Function(101), kSuccess);
  ASSERT_EQ(config_.Save("ohms"), kSuccess);

  std::int32_t count = -1;
  std::string list;
  EXPECT_EQ(config_.get_Count(&count), kSuccess);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(config_.get_List(&list), kSuccess);
  EXPECT_EQ(list, "ac,ohms");
  EXPECT_TRUE(config_.Exists("ohms"));
  EXPECT_FALSE(config_.Exists("Ohms"));
  EXPECT_EQ(config_.GetFunction("ac"), 2);
  EXPECT_EQ(config_.GetFunction("ohms"), 101);

  // Loading brings the saved settings back on the module.
  ASSERT_EQ(config_.Load("ac"), kSuccess);
  std::int32_t function = 0;
  ASSERT_EQ(dmm_->get_Function(&function), kSuccess);
  EXPECT_EQ(function, 2);

  ASSERT_EQ(config_.Delete("ac"), kSuccess);
  EXPECT_EQ(config_.get_List(&list), kSuccess);
  EXPECT_EQ(list, "ohms");
  EXPECT_FALSE(config_.Exists("ac"));
  EXPECT_EQ(Thrown([&] { config_.GetFunction("ac"); }), kDmmConfigurationMissing);
  EXPECT_EQ(config_.GetFunction("ohms"), 101);

  ASSERT_EQ(config_.DeleteAll(), kSuccess);
  EXPECT_EQ(config_.get_Count(&count), kSuccess);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(config_.get_List(&list), kSuccess);
  EXPECT_EQ(list, "");
  EXPECT_EQ(Thrown([&] { config_.GetFunction("ohms"); }), kDmmConfigurationMissing);
}

TEST_F(DmmConfigurationTest, TheModuleDescribesAConfigurationAsAJsonObjectNamedAfterIt) {
  ASSERT_EQ(config_.Save("ac"), kSuccess);
  ASSERT_EQ(dmm_->put_Function(108), kSuccess);
  ASSERT_EQ(dmm_->Temperature->put_TransducerType(4), kSuccess);  // four-wire RTD
  ASSERT_EQ(config_.Save("temp"), kSuccess);
  Received();
  EXPECT_EQ(config_.GetFunction("temp"), 108);
  const std::vector<Sent> sent = Received();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], (Sent{kList, {}}));
  EXPECT_EQ(sent[1], (Sent{kText, sim::Writer().Text("ac").bytes()}));
  EXPECT_EQ(sent[2], (Sent{kText, sim::Writer().Text("temp").bytes()}));

  Sim().Modify([](sim::Instrument& instrument) {
    const auto& saved = sim::DmmConfigurations(instrument.nodes[kDmmNode]).saved;
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(sim::DmmConfigurationText(saved[0]), R"({"ac":{"Function":"AC Volts"}})");
    EXPECT_EQ(sim::DmmConfigurationText(saved[1]),
              R"({"temp":{"Function":"Temperature","Transducer Type":"4W RTD"}})");
  });
}

TEST_F(DmmConfigurationTest, TheModuleRefusesBadNamesAndUnknownConfigurations) {
  ASSERT_EQ(config_.Save("kept"), kSuccess);
  const std::string longest(sim::DmmConfigurationStore::kMaxName, 'n');
  ASSERT_EQ(config_.Save(longest), kSuccess);
  const struct {
    const char* what;
    std::function<std::int32_t()> call;
    std::uint32_t refusal;
  } cases[] = {
      {"empty", [&] { return config_.Save(""); }, 0x80028071},
      {"comma", [&] { return config_.Save("a,b"); }, 0x80028071},
      {"semicolon", [&] { return config_.Save("a;b"); }, 0x80028071},
      {"slash", [&] { return config_.Save("a/b"); }, 0x80028071},
      {"too long", [&] { return config_.Save(longest + "n"); }, 0x8002806D},
      {"exists", [&] { return config_.Save("kept"); }, 0x8002806C},
      {"load unknown", [&] { return config_.Load("gone"); }, 0x8002806B},
      {"delete unknown", [&] { return config_.Delete("gone"); }, 0x8002806B},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Thrown(c.call), ToStatus(c.refusal));
  }
  Sim().Modify([](sim::Instrument& instrument) {
    sim::DmmConfigurations(instrument.nodes[kDmmNode]).capacity = 2;
  });
  EXPECT_EQ(Thrown([&] { config_.Save("third"); }), ToStatus(0x8002806A));
  std::string list;
  ASSERT_EQ(config_.get_List(&list), kSuccess);
  EXPECT_EQ(list, "kept," + longest);
}

TEST_F(DmmConfigurationTest, AConfigurationKeepsItsIdAndIdsAreNotGivenTwice) {
  ASSERT_EQ(config_.Save("a"), kSuccess);
  ASSERT_EQ(config_.Save("b"), kSuccess);
  ASSERT_EQ(State().RefreshConfigurationIds(session_), kSuccess);
  const std::map<std::string, std::int32_t> first = State().configuration_ids;
  ASSERT_EQ(first.size(), 2u);
  EXPECT_NE(first.at("a"), first.at("b"));

  ASSERT_EQ(config_.Delete("a"), kSuccess);
  ASSERT_EQ(config_.Save("a"), kSuccess);
  ASSERT_EQ(State().RefreshConfigurationIds(session_), kSuccess);
  EXPECT_EQ(State().configuration_ids.at("b"), first.at("b"));
  EXPECT_NE(State().configuration_ids.at("a"), first.at("a"));
  EXPECT_NE(State().configuration_ids.at("a"), first.at("b"));
}

// ---- The list as the module gives it ----

TEST_F(DmmConfigurationTest, NamesPairWithIdsByPositionSkippingEmptyNames) {
  const struct {
    const char* names;
    std::vector<std::uint32_t> ids;
    std::map<std::string, std::int32_t> table;
  } cases[] = {
      {"A,B", {7, 9}, {{"A", 7}, {"B", 9}}},
      {",A,,B,", {7, 9}, {{"A", 7}, {"B", 9}}},
      {"A,B,A", {7, 9, 11}, {{"A", 11}, {"B", 9}}},  // the later id wins
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names);
    ListReply(static_cast<std::int32_t>(c.ids.size()), c.names, c.ids);
    ASSERT_EQ(State().RefreshConfigurationIds(session_), kSuccess);
    EXPECT_EQ(State().configuration_ids, c.table);
    std::int32_t id = -1;
    EXPECT_EQ(State().FindConfigurationId("B", &id), kSuccess);
    EXPECT_EQ(id, 9);
    EXPECT_TRUE(config_.Exists("B"));
    EXPECT_FALSE(config_.Exists("b"));

    // The list and the count are the module's, verbatim.
    std::string list;
    std::int32_t count = 0;
    EXPECT_EQ(config_.get_List(&list), kSuccess);
    EXPECT_EQ(list, c.names);
    EXPECT_EQ(config_.get_Count(&count), kSuccess);
    EXPECT_EQ(count, static_cast<std::int32_t>(c.ids.size()));
  }
}

TEST_F(DmmConfigurationTest, ListsWhoseNamesAndIdsDoNotPairUpLeaveAnEmptyTable) {
  ListReply(2, "A,B", {7, 9});
  ASSERT_EQ(State().RefreshConfigurationIds(session_), kSuccess);
  const struct {
    const char* what;
    std::int32_t count;
    const char* names;
    std::vector<std::uint32_t> ids;
  } cases[] = {
      {"two names, three ids", 3, "A,B", {7, 9, 11}},
      {"three names, two ids", 2, "A,B,C", {7, 9}},
      {"only commas", 2, ",,", {7, 9}},
      {"no ids", 2, "A,B", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ListReply(c.count, c.names, c.ids);
    EXPECT_EQ(State().RefreshConfigurationIds(session_), kDmmConfigurationMapInconsistent);
    EXPECT_TRUE(State().configuration_ids.empty());
    EXPECT_EQ(Thrown([&] { (void)config_.Exists("A"); }), kDmmConfigurationMapInconsistent);
    std::int32_t id = -1;
    EXPECT_EQ(State().FindConfigurationId("A", &id), kDmmConfigurationMissing);
    EXPECT_EQ(id, -1);
  }
}

// A reply that stops before its names or its count holds no list: every reader fails with the
// list's own code, and no count is taken from it.
TEST_F(DmmConfigurationTest, AListCutShortIsInconsistentAndGivesNoCount) {
  for (const bool with_count : {true, false}) {
    SCOPED_TRACE(with_count ? "a count alone" : "the status word alone");
    Sim().SetHandler(sim::Scope::kDmm, kList, [with_count](sim::Call& call) {
      if (with_count) call.out.I32(2);
    });
    std::int32_t count = 5;
    EXPECT_EQ(Thrown([&] { config_.get_Count(&count); }), kDmmConfigurationMapInconsistent);
    EXPECT_EQ(count, 5);
    std::string list = "stale";
    EXPECT_EQ(Thrown([&] { config_.get_List(&list); }), kDmmConfigurationMapInconsistent);
    EXPECT_EQ(list, "");
    EXPECT_EQ(State().RefreshConfigurationIds(session_), kDmmConfigurationMapInconsistent);
    EXPECT_EQ(Thrown([&] { (void)config_.Exists("A"); }), kDmmConfigurationMapInconsistent);
  }

  // A count of 0 lists nothing, whatever follows it.
  ListReply(0, "A", {7});
  std::string list = "stale";
  EXPECT_EQ(config_.get_List(&list), kSuccess);
  EXPECT_EQ(list, "");
  EXPECT_FALSE(config_.Exists("A"));
}

// The count is the module's own: 0 is an empty store, whatever follows it, and a negative count
// is a malformed reply, never an empty store. Every reader of the list fails with it (the id
// table, Exists, the count, the names, a scan list's upload), and no id of an earlier list stays.
TEST_F(DmmConfigurationTest, ANegativeCountIsAMalformedListNeverAnEmptyOne) {
  ImpDmmScan scan(&session_, &State());
  constexpr std::int32_t kBad = kDmmConfigurationMapInconsistent;
  const struct {
    const char* what;
    std::int32_t count;   // followed by the name A and the id 7
    std::int32_t raised;  // by every reader of the list; 0: they read
    std::map<std::string, std::int32_t> table;
    const char* names;      // what get_List gives when it reads
    std::int32_t uploaded;  // by a scan list that names A
  } cases[] = {
      {"-1", -1, kBad, {}, "", kBad},
      {"the lowest", static_cast<std::int32_t>(0x80000000), kBad, {}, "", kBad},
      {"1 with its high byte set", static_cast<std::int32_t>(0xFF000001), kBad, {}, "", kBad},
      {"0", 0, 0, {}, "", kDmmConfigurationMissing},
      {"1", 1, 0, {{"A", 7}}, "A", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ListReply(2, "A,B", {7, 9});  // the ids of an earlier list
    ASSERT_EQ(State().RefreshConfigurationIds(session_), kSuccess);
    ListReply(c.count, "A", {7});

    EXPECT_EQ(State().RefreshConfigurationIds(session_), c.raised);
    EXPECT_EQ(State().configuration_ids, c.table);
    bool exists = false;
    EXPECT_EQ(Thrown([&] { exists = config_.Exists("A"); }), c.raised);
    EXPECT_EQ(exists, c.table.contains("A"));
    std::int32_t count = -12345;
    EXPECT_EQ(Thrown([&] { config_.get_Count(&count); }), c.raised);
    if (c.raised == 0) {
      EXPECT_EQ(count, c.count);
    }
    std::string names = "stale";
    EXPECT_EQ(Thrown([&] { config_.get_List(&names); }), c.raised);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(Thrown([&] { scan.put_List("A"); }), c.uploaded);
  }
}

TEST_F(DmmConfigurationTest, AFailedListLeavesTheOutputsAsTheyWere) {
  Refuse(kList, ToStatus(0x80028069));
  std::int32_t count = 5;
  std::string list = "stale";
  EXPECT_EQ(Thrown([&] { config_.get_Count(&count); }), ToStatus(0x80028069));
  EXPECT_EQ(count, 5);
  EXPECT_EQ(Thrown([&] { config_.get_List(&list); }), ToStatus(0x80028069));
  EXPECT_EQ(list, "");
  EXPECT_EQ(Thrown([&] { (void)config_.Exists("A"); }), ToStatus(0x80028069));

  EXPECT_EQ(Thrown([&] { config_.get_Count(nullptr); }), kErrNullPointer);
  EXPECT_EQ(Thrown([&] { config_.get_List(nullptr); }), kErrNullPointer);
}

// Exists answers only from a list that reads: one that cannot be read fails it with the list's
// own status, reported as every operation's failure is, and the next list read answers again.
// An uninitialised DMM holds no configuration.
TEST_F(DmmConfigurationTest, ExistsFailsWithTheStatusOfAListThatCannotBeRead) {
  ErrorManager& errors = session_.GetErrorManager();
  const struct {
    const char* what;
    std::function<void()> arrange;
    const char* name;
    std::int32_t raised;  // 0: answers false
  } cases[] = {
      {"absent name", [] {}, "B", 0},
      {"uninitialised", [&] { State().SetInitialized(false); }, "A", 0},
      {"refused reply", [&] { Refuse(kList, ToStatus(0x80028069)); }, "A", ToStatus(0x80028069)},
      {"names and ids apart",
       [&] {
         ListReply(2, "A,B,C", {7, 9});
       },
       "A", kDmmConfigurationMapInconsistent},
      // Last: the link stays lost.
      {"link lost", [&] { Sim().Inject(sim::Fault(sim::FaultKind::kCloseMidFrame).OnCode(kList)); },
       "A", kNetConnectionLost},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    State().SetInitialized(true);
    ListReply(1, "A", {7});
    EXPECT_TRUE(config_.Exists("A"));
    c.arrange();
    errors.Clear();
    EXPECT_EQ(Thrown([&] { EXPECT_FALSE(config_.Exists(c.name)); }), c.raised);
    EXPECT_EQ(errors.Current().GetCode(), c.raised);
    EXPECT_EQ(errors.Queue().size(), c.raised != 0 ? 1u : 0u);
  }
}

// ---- What a configuration measures ----

TEST_F(DmmConfigurationTest, TheFunctionAndTransducerComeFromTheDescriptions) {
  ListReply(1, "A", {7});
  const struct {
    const char* text;
    std::int32_t function;    // 0: raises `raised`
    std::int32_t transducer;  // 0: raises kDmmConfigurationMapInconsistent
    std::int32_t raised;
  } cases[] = {
      {R"({"A":{"Function":"4W Ohms"}})", 101, 0, 0},
      {R"({"A":{"Function":"AC Plus DC Current"}})", 107, 0, 0},
      {R"({"A":{"Function":"Ohms"}})", 1, 0, 0},  // not in the table
      {R"({"A":{"Function":"Temperature","Transducer Type":"3W RTD"}})", 108, 1001, 0},
      {R"({"A":{"Function":"Temperature","Transducer Type":"K"}})", 108, 1, 0},
      {R"({"A":{"Function":"Period"}} trailing text)", 105, 0, 0},  // the leading value only
      {R"({"A":{"Function":4}})", 0, 0, kDmmConfigurationMapInconsistent},
      {R"({"A":{"Mode":"Period"}})", 0, 0, kDmmConfigurationMapInconsistent},
      // Another configuration's description, asked for twice: a reply out of step each time.
      {R"({"Z":{"Function":"Period"}})", 0, 0, kNetBadResponse},
      {"{}", 0, 0, kDmmConfigurationMissing},
      {R"({"A":"Period"})", 0, 0, kDmmConfigurationMissing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Texts({{"A", c.text}});
    ASSERT_EQ(config_.DeleteAll(), kSuccess);  // drops the descriptions held
    if (c.function != 0) {
      EXPECT_EQ(config_.GetFunction("A"), c.function);
    } else {
      EXPECT_EQ(Thrown([&] { config_.GetFunction("A"); }), c.raised);
    }
    if (c.transducer != 0) {
      EXPECT_EQ(config_.GetTransducerType("A"), c.transducer);
    } else if (c.raised == kDmmConfigurationMapInconsistent) {
      EXPECT_EQ(Thrown([&] { config_.GetTransducerType("A"); }), kDmmConfigurationMapInconsistent);
    }
  }
}

TEST_F(DmmConfigurationTest, LaterDescriptionsReplaceEarlierMembersOfTheSameName) {
  ListReply(2, "A,B", {7, 9});
  Texts({{"A", R"({"A":{"Function":"AC Volts"}})"},
         {"B", R"({"A":{"Function":"Period"},"B":{"Function":"Frequency"}})"}});
  EXPECT_EQ(config_.GetFunction("A"), 105);
  EXPECT_EQ(config_.GetFunction("B"), 104);
}

TEST_F(DmmConfigurationTest, EmptyNamesAreNotAskedFor) {
  ListReply(2, ",A,,B,", {7, 9});
  Texts({{"A", R"({"A":{"Function":"AC Volts"}})"}, {"B", R"({"B":{"Function":"Period"}})"}});
  Received();
  EXPECT_EQ(config_.GetFunction("B"), 105);
  EXPECT_EQ(TextsAsked(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(DmmConfigurationTest, AFailedReadOfTheDescriptionsIsReadAgainByTheNextLookup) {
  ListReply(3, "A,B,C", {7, 8, 9});
  const struct {
    const char* what;
    std::function<void()> fail_b;
    std::int32_t raised;
  } cases[] = {
      {"refused",
       [&] {
         Texts({{"A", R"({"A":{"Function":"AC Volts"}})"}});
       },
       ToStatus(0x8002806B)},
      {"not an object",
       [&] {
         Texts({{"A", R"({"A":{"Function":"AC Volts"}})"}, {"B", "[1]"}});
       },
       kDmmConfigurationMapInconsistent},
      {"not JSON",
       [&] {
         Texts({{"A", R"({"A":{"Function":"AC Volts"}})"}, {"B", "{\"B\""}});
       },
       kDmmConfigurationMapInconsistent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(config_.DeleteAll(), kSuccess);  // drops the descriptions held
    c.fail_b();
    Received();
    EXPECT_EQ(Thrown([&] { config_.GetFunction("A"); }), c.raised);
    // The first failure ends the read.
    const std::vector<std::string> asked = TextsAsked();
    EXPECT_EQ(asked.back(), "B");

    // Nothing half-read is kept: A, read before the failure, is asked for again.
    Texts({{"A", R"({"A":{"Function":"AC Volts"}})"},
           {"B", R"({"B":{"Function":"Period"}})"},
           {"C", R"({"C":{"Function":"Frequency"}})"}});
    EXPECT_EQ(config_.GetFunction("A"), 2);
    EXPECT_EQ(TextsAsked(), (std::vector<std::string>{"A", "B", "C"}));
  }
}

TEST_F(DmmConfigurationTest, OnlyASuccessfulSaveDeleteOrDeleteAllDropsTheDescriptions) {
  const struct {
    const char* what;
    std::function<void()> call;
    bool drops;
  } cases[] = {
      {"save", [&] { ASSERT_EQ(config_.Save("y"), kSuccess); }, true},
      {"delete", [&] { ASSERT_EQ(config_.Delete("x"), kSuccess); }, true},
      {"delete all", [&] { ASSERT_EQ(config_.DeleteAll(), kSuccess); }, true},
      {"load", [&] { ASSERT_EQ(config_.Load("ac"), kSuccess); }, false},
      {"failed save", [&] { (void)Thrown([&] { config_.Save("ac"); }); }, false},
      {"failed delete", [&] { (void)Thrown([&] { config_.Delete("none"); }); }, false},
      {"exists", [&] { (void)config_.Exists("ac"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(config_.DeleteAll(), kSuccess);
    ASSERT_EQ(config_.Save("ac"), kSuccess);
    ASSERT_EQ(config_.Save("x"), kSuccess);
    (void)config_.GetFunction("ac");
    c.call();
    Received();
    (void)Thrown([&] { config_.GetFunction("ac"); });
    const bool read_again = !ReceivedCodes().empty();
    EXPECT_EQ(read_again, c.drops);
  }
}

// ReadDescription asks the module for one description again, in place of the one held for that
// name. A read that fails, unless the module refuses the name as unknown, is raised, also for a
// name held, and leaves what is held for later lookups. While nothing is held, the names read
// answer alone and a lookup of any other name reads them all.
TEST_F(DmmConfigurationTest, ADescriptionReadAgainTakesThePlaceOfTheOneHeld) {
  ErrorManager& errors = session_.GetErrorManager();
  const std::string ac = R"({"A":{"Function":"AC Volts"}})";
  ListReply(2, "A,B", {7, 8});
  Texts({{"A", ac}, {"B", R"({"B":{"Function":"Period"}})"}});
  Received();
  config_.ReadDescription("A");
  config_.ReadDescription("NONE");
  EXPECT_EQ(config_.GetFunction("A"), 2);
  EXPECT_EQ(Thrown([&] { config_.GetFunction("NONE"); }), kDmmConfigurationMissing);
  EXPECT_EQ(TextsAsked(), (std::vector<std::string>{"A", "NONE"}));
  EXPECT_EQ(config_.GetFunction("B"), 105);
  EXPECT_EQ(TextsAsked(), (std::vector<std::string>{"A", "B"}));
  ListReply(1, "A", {7});

  const struct {
    const char* what;
    std::function<void()> arrange;  // the module's answer to the read
    const char* name;
    std::int32_t raised;    // by the read
    std::int32_t function;  // what the name then measures; 0: kDmmConfigurationMissing
  } cases[] = {
      {"replaced",
       [&] {
         Texts({{"A", R"({"A":{"Function":"Period"}})"}});
       },
       "A", 0, 105},
      {"saved since",
       [&] {
         Texts({{"A", ac}, {"B", R"({"B":{"Function":"Frequency"}})"}});
       },
       "B", 0, 104},
      {"deleted", [&] { Texts({}); }, "A", 0, 0},
      {"refused, held", [&] { Refuse(kText, ToStatus(0x80028069)); }, "A", ToStatus(0x80028069), 2},
      {"not JSON, held",
       [&] {
         Texts({{"A", "{\"A\""}});
       },
       "A", kDmmConfigurationMapInconsistent, 2},
      {"cut before its text, held",
       [&] { Sim().Inject(sim::Fault(sim::FaultKind::kWithStatus).WithStatus(0).OnCode(kText)); },
       "A", kDmmConfigurationMapInconsistent, 2},
      {"refused, not held", [&] { Refuse(kText, ToStatus(0x80028069)); }, "B", ToStatus(0x80028069),
       0},
      // Last: the link stays lost.
      {"link lost, not held",
       [&] { Sim().Inject(sim::Fault(sim::FaultKind::kCloseMidFrame).OnCode(kText)); }, "B",
       kNetConnectionLost, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(config_.DeleteAll(), kSuccess);  // drops the descriptions held
    Texts({{"A", ac}});
    ASSERT_EQ(config_.GetFunction("A"), 2);
    c.arrange();
    errors.Clear();
    Received();
    EXPECT_EQ(Thrown([&] { config_.ReadDescription(c.name); }), c.raised);
    EXPECT_EQ(errors.Queue().size(), c.raised != 0 ? 1u : 0u);
    EXPECT_EQ(TextsAsked(), std::vector<std::string>{c.name});
    if (c.function != 0) {
      EXPECT_EQ(config_.GetFunction(c.name), c.function);
    } else {
      EXPECT_EQ(Thrown([&] { config_.GetFunction(c.name); }), kDmmConfigurationMissing);
    }
  }
}

// A description that names only another configuration answers an earlier request: a reply the
// link gave twice, the copy taken by the next read. The read reads past its own reply, still to
// come, with the list of configurations, asks once more and takes its own answer, and the reads
// after it take theirs. A reply out of step the second time fails the read with 0xbaad0025 and
// leaves what is held.
TEST_F(DmmConfigurationTest, ADescriptionOfAnotherConfigurationIsReadPast) {
  ErrorManager& errors = session_.GetErrorManager();
  ASSERT_EQ(config_.Save("A"), kSuccess);  // AC volts, the module's power-on function
  ASSERT_EQ(dmm_->put_Function(5), kSuccess);
  ASSERT_EQ(config_.Save("B"), kSuccess);  // 2-wire ohms
  ASSERT_EQ(config_.GetFunction("A"), 2);

  Sim().Inject(sim::Fault(sim::FaultKind::kDuplicate).OnCode(kText));
  config_.ReadDescription("A");
  Received();
  config_.ReadDescription("B");
  EXPECT_EQ(ReceivedCodes(), (std::vector<std::uint32_t>{kText, kList, kText}));
  EXPECT_EQ(config_.GetFunction("B"), 5);
  for (const char* name : {"A", "B"}) config_.ReadDescription(name);
  EXPECT_EQ(TextsAsked(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(config_.GetFunction("A"), 2);
  EXPECT_EQ(config_.GetFunction("B"), 5);

  Texts({{"B", R"({"A":{"Function":"Period"}})"}});
  errors.Clear();
  EXPECT_EQ(Thrown([&] { config_.ReadDescription("B"); }), kNetBadResponse);
  EXPECT_EQ(errors.Queue().size(), 1u);
  EXPECT_EQ(TextsAsked(), (std::vector<std::string>{"B", "B"}));
  EXPECT_EQ(config_.GetFunction("A"), 2);
  EXPECT_EQ(config_.GetFunction("B"), 5);
}

TEST_F(DmmConfigurationTest, HeldDescriptionsAnswerWithoutAConnection) {
  ListReply(1, "A", {7});
  Texts({{"A", R"({"A":{"Function":"4W Ohms"}})"}});
  State().SetInitialized(false);
  EXPECT_EQ(Thrown([&] { config_.GetFunction("A"); }), kErrNotInitialized);
  const std::size_t queued = session_.GetErrorManager().Queue().size();
  EXPECT_FALSE(config_.Exists("A"));  // holds none: false, and nothing reported
  EXPECT_EQ(session_.GetErrorManager().Queue().size(), queued);
  for (const auto& call : std::vector<std::function<std::int32_t()>>{
           [&] { return config_.Save("x"); }, [&] { return config_.Load("x"); },
           [&] { return config_.Delete("x"); }, [&] { return config_.DeleteAll(); }}) {
    EXPECT_EQ(Thrown(call), kErrNotInitialized);
  }

  State().SetInitialized(true);
  EXPECT_EQ(config_.GetFunction("A"), 101);
  State().SetInitialized(false);
  Received();
  EXPECT_EQ(config_.GetFunction("A"), 101);
  EXPECT_EQ(Thrown([&] { config_.GetTransducerType("A"); }), kDmmConfigurationMapInconsistent);
  EXPECT_TRUE(Received().empty());
}

TEST_F(DmmConfigurationTest, TheStoreOperationsAreTracedWithTheNameTheLookupsNotAtAll) {
  session_test::TempFolder folder;
  const std::string path = folder.Path("driver.log");
  ASSERT_EQ(session_.GetDriverLog().Open(path, "w"), kSuccess);
  ASSERT_EQ(config_.Save("ac"), kSuccess);
  (void)config_.Exists("ac");
  (void)config_.GetFunction("ac");
  ASSERT_EQ(config_.DeleteAll(), kSuccess);
  ASSERT_EQ(session_.GetDriverLog().Close(), kSuccess);
  const auto lines = session_test::ReadLines(path);
  const char* expected[] = {
      "ImpDmmConfiguration::Save    configName = ac",
      "ImpDmmConfiguration::Exists    ",
      "ImpDmmConfiguration::DeleteAll    ",
  };
  ASSERT_EQ(lines.size(), std::size(expected));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
  }
}

}  // namespace
}  // namespace libdmm_test
