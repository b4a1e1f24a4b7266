// The switch sub-driver as a whole against simulated mainframes: initialising loads every switch
// module from its own flash (the last slot first), resets or reads back the relays, and closing
// clears the scan lists and disconnects; failed initialisations end uninitialised.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libzelk/dcf/document_source.h"
#include "libzelk/net/net.h"
#include "libzelk/status/status.h"
#include "sim/handlers.h"
#include "tests/support/definition_shapes.h"
#include "tests/support/template_shapes.h"
#include "tests/support/thrown.h"
#include "tests/switch/switch_fixture.h"
#include "tests/switch/switch_rig.h"

namespace switch_test {
namespace {

using testing_support::Thrown;
namespace code = sim::switch_code;

constexpr std::uint32_t kOpenFile = sim::code::kFileOpen;
constexpr std::uint32_t kClearScan = sim::code::kClearScanList;
constexpr std::uint32_t kCloseSlot = sim::code::kCloseSlot;
constexpr std::uint32_t kSetRoute = 0x7FFF0017;  // the trigger route of one role

// The slot argument of every file open a simulator received, in order.
std::vector<std::int32_t> OpenedSlots(sim::Simulator& sim) {
  std::vector<std::int32_t> slots;
  for (const sim::RecordedRequest& r : sim.requests()) {
    if (r.code != kOpenFile) continue;
    sim::Reader args(r.args);
    slots.push_back(args.I32());
  }
  return slots;
}

TEST(SwitchSession, TwoMainframesLoadTheLastSlotFirstAndCloseEverySlot) {
  SwitchRig rig({MainframeWith({{1, "kq5417-7713"}, {3, "kq5417-7721"}}),
                 MainframeWith({{2, "kq5417-7740"}})});
  ASSERT_EQ(rig.Initialize(), 0);

  // Every document through the mainframe's node, naming the module by its slot in the chassis;
  // slot 102 was loaded before 3, and 3 before 1.
  EXPECT_EQ(OpenedSlots(rig.sim(1)), (std::vector<std::int32_t>{2, 2}));
  EXPECT_EQ(OpenedSlots(rig.sim(0)), (std::vector<std::int32_t>{3, 3, 1, 1}));
  for (const auto& [node, c] : Codes(rig.sim(0), {kOpenFile})) EXPECT_EQ(node, 0);
  ImpSwitchState& state = rig.sw.GetState();
  EXPECT_EQ(state.GetManufacturers(),
            "(102) Zelk Instruments, (3) Zelk Instruments, (1) Zelk Instruments");
  // Rows and columns are those of the first slot's definition, the multiplexer's.
  EXPECT_EQ(state.scanSettings.NumberOfRows, 1);
  EXPECT_EQ(state.scanSettings.NumberOfColumns, 16);
  std::string model;
  ASSERT_EQ(rig.sw.Identity->get_InstrumentModel(&model), 0);
  EXPECT_EQ(model.rfind("(102) ", 0), 0u) << model;

  // Without reset the relays are read back, one request per switch slot, and no module resets.
  EXPECT_EQ(Codes(rig.sim(0), {code::kReadRelayWords, code::kResetModule}),
            (std::vector<std::pair<int, std::uint32_t>>{{1, code::kReadRelayWords},
                                                        {3, code::kReadRelayWords}}));
  EXPECT_FALSE(state.verifyRelayState);
  // Then the six default trigger routes go to every switch slot.
  EXPECT_EQ(Codes(rig.sim(0), {kSetRoute}).size(), 12u);
  EXPECT_EQ(Codes(rig.sim(1), {kSetRoute}).size(), 6u);

  // A path on the second mainframe's module reaches its relays.
  rig.ForgetRequests();
  ASSERT_EQ(rig.sw.Path->Connect("102!K1_COM", "102!K1_NO"), 0);
  rig.sim(1).Inspect([](const sim::Instrument& i) { EXPECT_EQ(i.nodes[2].relays->driven[0], 1u); });
  EXPECT_TRUE(Codes(rig.sim(0), {code::kWriteRelayWords}).empty());

  // Closing clears the scan list of every switch slot before any slot is closed, in slot-table
  // order (the mainframe's record follows its first slot).
  rig.ForgetRequests();
  ASSERT_EQ(rig.sw.Close(), 0);
  EXPECT_EQ(
      Codes(rig.sim(0), {kClearScan, kCloseSlot}),
      (std::vector<std::pair<int, std::uint32_t>>{
          {1, kClearScan}, {3, kClearScan}, {1, kCloseSlot}, {0, kCloseSlot}, {3, kCloseSlot}}));
  bool initialized = true;
  ASSERT_EQ(rig.sw.get_Initialized(&initialized), 0);
  EXPECT_FALSE(initialized);
  EXPECT_EQ(state.GetManufacturers(), "");
}

TEST(SwitchSession, ResetAtInitialiseResetsTheModulesAndWritesTheWholeResetImage) {
  SwitchRig rig({MainframeWith({{2, "kq5417-7740"}})});
  ASSERT_EQ(rig.Initialize("", true), 0);
  const auto sent = Codes(
      rig.sim(), {code::kResetModule, code::kWriteRelayWords, code::kReadRelayWords, kSetRoute});
  ASSERT_EQ(sent, (std::vector<std::pair<int, std::uint32_t>>{{2, code::kResetModule},
                                                              {2, code::kWriteRelayWords}}));
  // The write starts at word 0 and holds every word of the reset image.
  ImpSwitchState& state = rig.sw.GetState();
  const std::int32_t slot = rig.sw.GetSession().GetConnectionManager().FindSlotIndex(2);
  for (const sim::RecordedRequest& r : rig.sim().requests()) {
    if (r.code != code::kWriteRelayWords) continue;
    sim::Reader args(r.args);
    EXPECT_EQ(args.U8(), 0xFF);
    EXPECT_EQ(args.I32(), 0);
    EXPECT_EQ(args.Array4(), state.moduleStore.ResetImage(slot).GetWords());
  }
  EXPECT_FALSE(state.verifyRelayState);
}

TEST(SwitchSession, TemplateModuleAsksItsBoardsUntilOneIsMissing) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::uint32_t>> boards;
    std::size_t requests;
    std::vector<std::string> relaysListed;
  };
  const std::vector<std::uint32_t> formC(12, 0x11);
  const Case cases[] = {
      {"fitted", {{0x11, 0x11, 0x12, 0x13, 0x14}, {0x13, 0x00, 0x11}}, 3, {"1!SW1_1", "1!SW2_3"}},
      {"no board", {}, 1, {}},
      {"sixteen boards",
       std::vector<std::vector<std::uint32_t>>(16, formC),
       16,
       {"1!SW1_1", "1!SW16_12"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SwitchRig rig({MainframeWith({{1, "kq5417-7790"}})});
    rig.sim().Modify([&](sim::Instrument& i) { i.nodes[1].relays->board_keys = c.boards; });
    if (c.boards.empty()) {
      // A carrier without boards: the first board is not installed.
      rig.sim().SetHandler(sim::Scope::kSwitch, code::kBoardRelayKeys, [](sim::Call& call) {
        call.status = sim::switch_status::kBoardNotInstalled;
      });
    }
    ASSERT_EQ(rig.Initialize(), 0);
    EXPECT_EQ(Codes(rig.sim(), {code::kBoardRelayKeys}).size(), c.requests);
    std::string relays;
    ASSERT_EQ(rig.sw.InstrumentSpecific->get_ListOfRelays(&relays), 0);
    for (const std::string& relay : c.relaysListed) {
      EXPECT_NE(("," + relays + ",").find("," + relay + ","), std::string::npos) << relays;
    }
    if (c.relaysListed.empty()) {
      EXPECT_EQ(relays, "");
    }
  }
}

// A board's warned reply is an answer: its relays are loaded, the boards after it asked, and the
// modules of the slots before the template's loaded too (the last slot loads first).
TEST(SwitchSession, ABoardsWarnedReplyLoadsTheModuleAndTheSlotsBeforeIt) {
  SwitchRig rig({MainframeWith({{1, "kq5417-7713"}, {3, "kq5417-7790"}})});
  rig.sim().Modify([](sim::Instrument& i) { i.nodes[3].relays->board_keys = {{0x11}, {0x11}}; });
  rig.sim().Inject(sim::Fault(sim::FaultKind::kWarning)
                       .WithStatus(kModuleWarning)
                       .OnCode(code::kBoardRelayKeys)
                       .OnNode(3));
  ASSERT_EQ(rig.Initialize(), 0);
  std::string relays;
  ASSERT_EQ(rig.sw.InstrumentSpecific->get_ListOfRelays(&relays), 0);
  for (const std::string relay : {"3!SW1_1", "3!SW2_1", "1!K1"}) {
    EXPECT_NE(("," + relays + ",").find("," + relay + ","), std::string::npos) << relays;
  }
  const auto& queue = rig.sw.GetSession().GetErrorManager().Queue();
  ASSERT_FALSE(queue.empty());
  EXPECT_EQ(queue.back().GetCode(), kModuleWarning);
}

struct FailedInit {
  const char* name;
  std::int32_t expected;
  void (*spoil)(sim::Simulator&);
};

TEST(SwitchSession, FailedInitialiseEndsUninitialisedAndClosesWhatItOpened) {
  const FailedInit cases[] = {
      {"module document missing", kErrConfigFileNotAvailable,
       [](sim::Simulator& s) { s.RemoveFile(3, "moduleDefinition.dcf"); }},
      {"library missing", kErrConfigFileNotAvailable,
       [](sim::Simulator& s) { s.RemoveFile(3, "kq-common.dcf"); }},
      {"malformed", kErrConfigFileMalformed,
       [](sim::Simulator& s) {
         const std::string text = "<wyqSwitch><relays></wyqSwitch>";
         s.PutFile(3, "moduleDefinition.dcf", sim::Bytes(text.begin(), text.end()));
       }},
      {"not a definition", kErrConfigFileMalformed,
       [](sim::Simulator& s) {
         const std::string text = "<notSwitch/>";
         s.PutFile(3, "moduleDefinition.dcf", sim::Bytes(text.begin(), text.end()));
       }},
      {"board query refused", static_cast<std::int32_t>(0x80018002),
       [](sim::Simulator& s) {
         s.SetHandler(sim::Scope::kSwitch, code::kBoardRelayKeys,
                      [](sim::Call& call) { call.status = static_cast<std::int32_t>(0x80018002); });
       }},
      // A reply cut to its status word names its request and slot (kErrConnectFailed).
      {"module document read cut", kErrConnectFailed,
       [](sim::Simulator& s) {
         s.SetHandler(sim::Scope::kModules, sim::code::kFileRead, [](sim::Call&) {});
       }},
      {"board keys cut", kErrConnectFailed,
       [](sim::Simulator& s) {
         s.SetHandler(sim::Scope::kSwitch, code::kBoardRelayKeys, [](sim::Call&) {});
       }},
      {"relay words read back cut", kErrConnectFailed,
       [](sim::Simulator& s) {
         s.SetHandler(sim::Scope::kSwitch, code::kReadRelayWords, [](sim::Call&) {});
       }},
      // So does a reply of no bytes, without its status word, to a request that reads no value.
      {"module document open without its status word", kErrConnectFailed,
       [](sim::Simulator& s) {
         s.Inject(sim::Fault(sim::FaultKind::kEmptyPayload).OnCode(kOpenFile));
       }},
      {"a trigger route without its status word", kErrConnectFailed,
       [](sim::Simulator& s) {
         s.Inject(sim::Fault(sim::FaultKind::kEmptyPayload).OnCode(sim::code::kSetTriggerRoute));
       }},
  };
  for (const FailedInit& c : cases) {
    SCOPED_TRACE(c.name);
    SwitchRig rig({MainframeWith({{1, "kq5417-7790"}, {3, "kq5417-7713"}})});
    c.spoil(rig.sim());
    EXPECT_EQ(rig.Initialize(), c.expected);
    bool initialized = true;
    ASSERT_EQ(rig.sw.get_Initialized(&initialized), 0);
    EXPECT_FALSE(initialized);
    // The close clears the scan lists of the switch slots, then closes every slot (the
    // mainframe's record follows the first slot's).
    const auto closing = Codes(rig.sim(), {kClearScan, kCloseSlot});
    EXPECT_EQ(
        closing,
        (std::vector<std::pair<int, std::uint32_t>>{
            {1, kClearScan}, {3, kClearScan}, {1, kCloseSlot}, {0, kCloseSlot}, {3, kCloseSlot}}));
  }
}

// The start-up reads back the driven words alone: a reply that ends before the read-back words
// is whole, and its words are the commanded image.
TEST(SwitchSession, TheStartUpReadsBackTheDrivenWordsAlone) {
  SwitchRig rig({MainframeWith({{1, "kq5417-7713"}})});
  rig.sim().SetHandler(sim::Scope::kSwitch, code::kReadRelayWords, [](sim::Call& call) {
    const std::uint32_t driven[] = {0x5};
    call.out.Array4(driven);
  });
  ASSERT_EQ(rig.Initialize(), 0);
  ImpSwitchState& state = rig.sw.GetState();
  EXPECT_EQ(state.moduleStore.CommandedImage(state.SwitchSlots().front()).GetWord(0), 0x5u);
}

// The document read from the module's flash is bounded as it is read: at the size limit it loads,
// one byte more is refused.
TEST(SwitchSession, AModuleDocumentIsReadFromFlashUpToTheSizeLimit) {
  for (const std::size_t bytes : {dcf::kMaxDocumentBytes, dcf::kMaxDocumentBytes + 1}) {
    SCOPED_TRACE(bytes);
    SwitchRig rig({MainframeWith(
        {{3, "kq5417-0001",
          testing_support::ShapedDocument(testing_support::kLongValueShape, bytes)}})});
    EXPECT_EQ(rig.Initialize(), bytes <= dcf::kMaxDocumentBytes ? 0 : kErrConfigFileMalformed);
  }
}

// A template module whose boards would copy its relay definitions beyond the bound is refused as
// malformed, and the driver log names the limit; one that reaches every limit loads.
TEST(SwitchSession, ATemplateModuleOpensWithinTheExpansionBound) {
  using testing_support::RelayDefinitionShape;
  struct Case {
    RelayDefinitionShape shape;
    std::int32_t expected;
    std::string logged;
  };
  const std::string beyond =
      "Error:  slot 1: the relay definitions of the boards expand into more than ";
  const Case cases[] = {
      {testing_support::MostPolesShape(), kErrConfigFileMalformed, beyond + "6144 relay poles"},
      {testing_support::SameNameShape(100), kErrConfigFileMalformed, beyond + "6144 relays"},
      {{"distinct ends at every limit", 96, 32, 1, 2, true}, 0, ""},
  };
  const std::string log = ::testing::TempDir() + "switch-expansion-log.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape.name);
    SwitchRig rig({MainframeWith({{1,
                                   "kq5417-0002",
                                   testing_support::TemplateModuleDocument(),
                                   {{testing_support::kTemplateLibrary,
                                     testing_support::RelayDefinitionLibrary(c.shape)}}}})});
    rig.sim().Modify([](sim::Instrument& i) {
      for (const std::vector<std::int32_t>& board : testing_support::FullCarrier()) {
        i.nodes[1].relays->board_keys.emplace_back(board.begin(), board.end());
      }
    });
    EXPECT_EQ(rig.Initialize("DriverSetup=LogFile=" + log), c.expected);
    std::ifstream file(log);
    const std::string written((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    if (c.logged.empty()) {
      EXPECT_EQ(written.find("Error:"), std::string::npos) << written;
    } else {
      EXPECT_NE(written.find(c.logged + "\n"), std::string::npos) << written;
    }
  }
  std::remove(log.c_str());
}

TEST(SwitchSession, ALinkThatFailsWhileReadingIsNotAMalformedDocument) {
  SwitchRig rig({MainframeWith({{3, "kq5417-7713"}})});
  rig.sim().Inject(sim::Fault(sim::FaultKind::kCloseMidFrame).OnCode(sim::code::kFileRead));
  const std::int32_t code = rig.Initialize();
  EXPECT_LT(code, 0);
  EXPECT_NE(code, kErrConfigFileMalformed);
  EXPECT_NE(code, kErrConfigFileNotAvailable);
}

class SimulatedSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("ZELKLibs");
    if (old != nullptr) saved_ = old;
  }
  void TearDown() override {
    if (saved_)
      setenv("ZELKLibs", saved_->c_str(), 1);
    else
      unsetenv("ZELKLibs");
  }
  std::optional<std::string> saved_;
  ImpSwitch sw;
  const std::string options = "Simulate=True, DriverSetup=Slots=(3=kq5417-7713)";
};

TEST_F(SimulatedSwitch, WithoutZelkLibsInitialiseFails) {
  unsetenv("ZELKLibs");
  EXPECT_EQ(Thrown([&] { (void)sw.Initialize("", false, false, options); }),
            kErrSimulationEnvMissing);
  bool initialized = true;
  ASSERT_EQ(sw.get_Initialized(&initialized), 0);
  EXPECT_FALSE(initialized);
}

TEST_F(SimulatedSwitch, LoadsTheModelsFileFromZelkLibsAndSwitchesWithoutTraffic) {
  setenv("ZELKLibs", ZELK_SOURCE_DIR "/sim/dcf", 1);
  ASSERT_EQ(Thrown([&] { (void)sw.Initialize("", false, false, options); }), 0);
  EXPECT_EQ(sw.GetState().GetModels(), "(3) KQ5417-7713 16-Channel Multiplexer");
  ASSERT_EQ(Thrown([&] { (void)sw.Path->Connect("CH2", "COM"); }), 0);
  std::vector<std::int32_t> states;
  ASSERT_EQ(sw.InstrumentSpecific->GetRelayStates("K1,K2", &states), 0);
  EXPECT_EQ(states, (std::vector<std::int32_t>{602, 603}));
}

}  // namespace
}  // namespace switch_test
