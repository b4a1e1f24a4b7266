#include "libzelk/scanner/scan_list_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libzelk/session/lib_session.h"
#include "tests/support/thrown.h"

namespace {

using scanner::ScanHandler;
using scanner::ScanListCommand;
using scanner::ScanListEngine;
using testing_support::Thrown;
using Texts = std::vector<std::string>;
using Steps = std::vector<std::int32_t>;

constexpr std::int32_t kFakeFailure = ToStatus(0x8007FFF0);

// A handler that records what the engine asks of it. An entry takes one step unless it says
// otherwise: "*n" in it takes n steps, "dio" in it leaves the count as preset, "FAIL" in it fails,
// "THROW" throws, "POP" cancels the last command (as a sweep path that undoes the previous one).
class RecordingHandler : public ScanHandler {
 public:
  RecordingHandler(std::string name, std::string* entries)
      : name_(std::move(name)), entries_(entries) {}

  std::int32_t AddEntry(const std::string& entry, std::int32_t step, std::int32_t* count) override {
    *entries_ += (entries_->empty() ? "" : " ") + entry + "@" + std::to_string(step);
    if (entry.find("FAIL") != std::string::npos) return kFakeFailure;
    if (entry.find("THROW") != std::string::npos) throw ZELKException(kFakeFailure, "thrown");
    SetDirty();
    if (entry.find("POP") != std::string::npos) {
      RemoveLast();
      return kSuccess;
    }
    if (entry.find("dio") == std::string::npos) {
      const std::size_t star = entry.find('*');
      *count = star == std::string::npos ? 1 : std::stoi(entry.substr(star + 1));
    }
    return Append(step, entry);
  }
  std::int32_t BeginSetup(std::int32_t& step) override { return Note("S", step); }
  std::int32_t EndSetup(std::int32_t& step) override { return Note("s", step); }
  std::int32_t BeginSweep(std::int32_t& step) override { return Note("W", step); }
  std::int32_t EndSweep(std::int32_t& step) override { return Note("w", step); }
  std::int32_t EndStep(std::int32_t step) override {
    (void)Note("E", step);  // the recording cannot fail
    return ScanHandler::EndStep(step);
  }
  bool IsSelfOwned() const override { return false; }
  void Reset() override {
    calls += "R ";
    ScanHandler::Reset();
  }
  std::int32_t Download(std::int32_t count) override {
    calls += "D" + std::to_string(count) + " ";
    if (fail_download) return kFakeFailure;
    if (IsDirty()) sent.push_back(BuildList(count));
    return kSuccess;
  }

  std::string calls;  // phase calls, "S0 s0 W0 w1 E1 ", resets "R ", downloads "D2 "
  Texts sent;
  bool fail_download = false;

 private:
  std::int32_t Note(const char* what, std::int32_t step) {
    calls += what + std::to_string(step) + " ";
    return kSuccess;
  }

  std::string name_;
  std::string* entries_;
};

// Slot 1 has handler A; slots 3 and 9 share handler B; slot 2 has none.
class ScanListEngineTest : public ::testing::Test {
 protected:
  ScanListEngineTest() : engine_(session_, nullptr, {{1, &a_}, {3, &b_}, {9, &b_}}) {
    a_.calls.clear();
    b_.calls.clear();
  }

  LibSession session_;
  std::string entries_;  // the entries both handlers received, "entry@step", in order
  RecordingHandler a_{"A", &entries_};
  RecordingHandler b_{"B", &entries_};
  ScanListEngine engine_;
};

TEST_F(ScanListEngineTest, ListTextsSplitIntoStepsSubStepsAndEntries) {
  struct Case {
    std::string text;
    std::int32_t status;
    Texts step_texts;
    Steps boundaries;
    std::string entries;
    std::int32_t counter;
  };
  const std::vector<Case> cases = {
      {"|1!X", 0, {"|1!X"}, {1}, "1!X@0", 2},
      {"/|1!X", 0, {"|1!X"}, {1}, "1!X@0", 2},  // a leading "/" is dropped
      {"|1!X/|1!Y", 0, {"|1!X", "|1!Y"}, {1, 4}, "1!X@0 1!Y@3", 5},
      {"|1!X/", kErrInvalidValue, {}, {}, "1!X@0", 0},  // the empty last step has no "|"
      {"|1!X//|1!Y", kErrInvalidValue, {}, {}, "1!X@0", 0},
      {"", kErrInvalidValue, {}, {}, "", 0},
      {"1!X", kErrInvalidValue, {}, {}, "", 0},
      {"|", 0, {"|"}, {0}, "", 1},
      // A doubled ";" leaves an empty sub-step that takes a step; a leading one is dropped, a
      // trailing one leaves an empty last sub-step.
      {"1!A;;1!B|", 0, {"1!A;;1!B|"}, {3}, "1!A@0 1!B@2", 4},
      {";1!A|", 0, {";1!A|"}, {1}, "1!A@0", 2},
      {"1!A;|;", 0, {"1!A;|;"}, {3}, "1!A@0", 4},
      // Blanks go before parsing, the step text keeps them; a tab stays in the entry.
      {" 1!A , 3!B |", 0, {" 1!A , 3!B |"}, {1}, "1!A@0 3!B@0", 2},
      {"\t1!A|", 0, {"\t1!A|"}, {1}, "\t1!A@0", 2},
      {"1!A,,1!B|", 0, {"1!A,,1!B|"}, {1}, "1!A@0 1!B@0", 2},
      {",|", 0, {",|"}, {1}, "", 2},
      // Slot numbers: "~" prefix, hex, octal, no "!", each entry passed whole.
      {"~3!A|", 0, {"~3!A|"}, {1}, "~3!A@0", 2},
      {"|0x3!A,011!B,1X", 0, {"|0x3!A,011!B,1X"}, {1}, "0x3!A@0 011!B@0 1X@0", 2},
      {"`1!A|", kErrScanListFormat, {}, {}, "", 0},
      {"|~!A", kErrScanListFormat, {}, {}, "", 0},
      {"CH1|", kErrScanListFormat, {}, {}, "", 0},
      {"2!A|", kErrSlotNotPopulated, {}, {}, "", 0},
      {"99999999999!A|", kErrSlotNotPopulated, {}, {}, "", 0},
      {"|1!A|1!B", 0, {"|1!A|1!B"}, {1}, "1!A|1!B@0", 2},  // only the first "|" splits
      // An entry's steps: the next entry of its sub-step starts on its last step; a digital
      // I/O entry takes none of its own.
      {"|1!A*3,1!B/|1!C", 0, {"|1!A*3,1!B", "|1!C"}, {3, 6}, "1!A*3@0 1!B@2 1!C@5", 7},
      {"|1!dio,1!B", 0, {"|1!dio,1!B"}, {1}, "1!dio@0 1!B@0", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
    entries_.clear();
    engine_.Reset();
    EXPECT_EQ(Thrown([&] { (void)engine_.SetList(c.text); }), c.status);
    Texts step_texts;
    for (std::int32_t i = 0; i < engine_.GetStepCount(); ++i) {
      step_texts.push_back(engine_.GetStepText(i));
    }
    EXPECT_EQ(step_texts, c.step_texts);
    EXPECT_EQ(engine_.GetStepBoundaries(), c.boundaries);
    EXPECT_EQ(entries_, c.entries);
    EXPECT_EQ(engine_.GetStepCounter(), c.counter);
    std::string joined;
    for (const std::string& t : c.step_texts) joined += (joined.empty() ? "" : "/") + t;
    EXPECT_EQ(engine_.GetListText(), joined);
  }
}

TEST_F(ScanListEngineTest, EveryHandlerHearsThePhasesOnceInSlotOrder) {
  ASSERT_EQ(engine_.Add("1!A", "3!B;9!C"), 0);
  EXPECT_EQ(a_.calls, "S0 s1 W1 w3 E3 ");
  EXPECT_EQ(b_.calls, "S0 s1 W1 w3 E3 ");  // two slots, one handler
  EXPECT_EQ(entries_, "1!A@0 3!B@1 9!C@2");
  EXPECT_EQ(a_.GetCommands(), (std::vector<ScanListCommand>{{0, "1!A"}, {3, "/"}}));
  EXPECT_EQ(engine_.GetStepCounter(), 4);

  // The next list step begins after one empty step.
  ASSERT_EQ(engine_.Add("1!A", "1!B"), 0);
  EXPECT_EQ(entries_, "1!A@0 3!B@1 9!C@2 1!A@5 1!B@6");
  EXPECT_EQ(engine_.GetStepBoundaries(), (Steps{3, 7}));
  EXPECT_EQ(engine_.GetListText(), "1!A|3!B;9!C/1!A|1!B");
}

TEST_F(ScanListEngineTest, AddHandsBlankFreeEntriesButKeepsTheStepText) {
  ASSERT_EQ(engine_.Add("1!CH1 -> CH2", ""), 0);
  EXPECT_EQ(entries_, "1!CH1->CH2@0");
  EXPECT_EQ(engine_.GetStepText(0), "1!CH1 -> CH2|");
  EXPECT_EQ(engine_.GetStepText(1), "");
  EXPECT_EQ(engine_.GetStepText(-1), "");
}

TEST_F(ScanListEngineTest, FailedAddLeavesListHandlersAndCounterAsBefore) {
  ASSERT_EQ(engine_.Add("", "1!A,1!B"), 0);
  (void)a_.BuildList(2);  // as a download would: the handler no longer counts as changed
  const std::vector<ScanListCommand> before = a_.GetCommands();
  ASSERT_FALSE(a_.IsDirty());

  struct Case {
    std::string setup, sweep;
    std::int32_t status;
  };
  const std::vector<Case> cases = {
      {"1!C*4", "1!POP,1!POP,1!POP,1!D,3!FAIL", kFakeFailure},  // removes then adds, then fails
      {"1!C", "1!D,2!E", kErrSlotNotPopulated},
      {"1!C", "1!D,X", kErrScanListFormat},
      {"1!C", "1!THROW", kFakeFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup + "|" + c.sweep);
    EXPECT_EQ(Thrown([&] { (void)engine_.Add(c.setup, c.sweep); }), c.status);
    EXPECT_EQ(a_.GetCommands(), before);
    EXPECT_FALSE(a_.IsDirty());
    EXPECT_EQ(engine_.GetStepCounter(), 2);
    EXPECT_EQ(engine_.GetListText(), "|1!A,1!B");
    EXPECT_EQ(engine_.GetStepBoundaries(), (Steps{1}));
  }

  // What succeeds afterwards builds on the list as it was.
  ASSERT_EQ(engine_.Add("", "1!POP,1!C"), 0);
  EXPECT_EQ(a_.GetCommands(),
            (std::vector<ScanListCommand>{{0, "1!A"}, {0, "1!B"}, {3, "1!C"}, {4, "/"}}));
}

TEST_F(ScanListEngineTest, FailedSetListLeavesAnEmptyResetList) {
  ASSERT_EQ(engine_.Add("", "1!A"), 0);
  a_.calls.clear();
  EXPECT_EQ(Thrown([&] { (void)engine_.SetList("|1!A/|3!FAIL"); }), kFakeFailure);
  EXPECT_EQ(engine_.GetListText(), "");
  EXPECT_EQ(engine_.GetStepCount(), 0);
  EXPECT_EQ(engine_.GetStepCounter(), 0);
  EXPECT_TRUE(a_.GetCommands().empty());
  EXPECT_TRUE(a_.IsDirty());
  EXPECT_EQ(a_.calls.substr(0, 2), "R ");
  EXPECT_EQ(a_.calls.substr(a_.calls.size() - 2), "R ");

  ZELKException thrown;
  EXPECT_EQ(Thrown([&] { (void)engine_.SetList("|1!A/bad"); }, &thrown), kErrInvalidValue);
  EXPECT_EQ(thrown.GetMessage(), "Invalid value (bad) for method List, parameter List.");
  EXPECT_EQ(engine_.GetStepCount(), 0);
  EXPECT_EQ(Thrown([&] { (void)engine_.SetList("|1!THROW"); }), kFakeFailure);
  EXPECT_TRUE(a_.GetCommands().empty());
}

// Every download sends each list at the length the scan list compiles to: a list sent again (a
// configuration saved again, the modules reset) is the list sent the first time, however many
// downloads came between, and a step added after them begins where it would have begun without.
TEST_F(ScanListEngineTest, DownloadPadsEveryListToTheListsOwnLengthEveryTime) {
  ASSERT_EQ(engine_.SetList("1!A|1!B*3/|3!C"), 0);
  ASSERT_EQ(engine_.GetStepCounter(), 8);
  a_.calls.clear();
  b_.calls.clear();
  ASSERT_EQ(engine_.Download(), 0);
  const Texts a_list = {"1!A;1!B*3;;;/;;/"};
  const Texts b_list = {";;;;/;3!C;/"};
  EXPECT_EQ(a_.calls, "D8 ");
  EXPECT_EQ(b_.calls, "D8 ");
  EXPECT_EQ(a_.sent, a_list);
  EXPECT_EQ(b_.sent, b_list);

  // Unchanged lists are not sent again; sent again, they are the same lists.
  ASSERT_EQ(engine_.Download(), 0);
  EXPECT_EQ(a_.sent.size(), 1u);
  for (int download = 0; download < 3; ++download) {
    b_.MarkChanged();
    ASSERT_EQ(engine_.Download(), 0);
  }
  engine_.MarkChanged();
  ASSERT_EQ(engine_.Download(), 0);
  EXPECT_EQ(a_.sent, (Texts{a_list[0], a_list[0]}));
  EXPECT_EQ(b_.sent, (Texts(5, b_list[0])));
  EXPECT_EQ(engine_.GetStepCounter(), 8);

  // A failing handler stops the walk.
  a_.fail_download = true;
  b_.calls.clear();
  EXPECT_EQ(Thrown([&] { (void)engine_.Download(); }), kFakeFailure);
  EXPECT_EQ(b_.calls, "");

  // A step added after the downloads is compiled as it would have been before them.
  a_.fail_download = false;
  ASSERT_EQ(engine_.Add("", "1!D"), 0);
  EXPECT_EQ(engine_.GetStepBoundaries(), (Steps{4, 7, 10}));
  engine_.MarkChanged();
  ASSERT_EQ(engine_.Download(), 0);
  EXPECT_EQ(a_.sent.back(), "1!A;1!B*3;;;/;;/;1!D;/");
  EXPECT_EQ(b_.sent.back(), ";;;;/;3!C;/;;/");
}

TEST_F(ScanListEngineTest, FindStepMapsLaterPassesOntoTheFirst) {
  EXPECT_EQ(engine_.FindStep(0), -1);
  ASSERT_EQ(engine_.SetList("|1!A*3/|1!B*3"), 0);
  ASSERT_EQ(engine_.GetStepBoundaries(), (Steps{3, 8}));
  const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {
      {0, 0}, {3, 0}, {4, 1}, {8, 1}, {9, 0}, {12, 0}, {13, 1}, {17, 1}, {18, 0}, {-1, -1}};
  for (const auto& [hardware, list] : cases) {
    EXPECT_EQ(engine_.FindStep(hardware), list) << hardware;
  }
}

TEST(ScanHandlerTest, BuildListJoinsStepsAndPadsToTheCount) {
  struct Case {
    std::vector<ScanListCommand> commands;
    std::int32_t count;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{{0, "A"}, {2, "B"}, {3, "/"}}, 9, "A;;B;/;;;;;"},
      {{{0, "A"}, {0, "/"}}, 1, "A&/"},
      {{{0, "A"}, {0, "B"}, {1, "C"}}, 2, "A&B;C;"},
      {{}, 3, ";;;"},
      {{{1, "/"}, {3, "/"}}, 4, ";/;/"},
      {{{0, "A"}, {5, "B"}}, 2, "A;;;;;B"},  // a command beyond the count is kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string entries;
    RecordingHandler handler("H", &entries);
    for (const ScanListCommand& command : c.commands) {
      std::int32_t count = 0;
      if (command.text == "/") {
        ASSERT_EQ(handler.EndStep(command.step), 0);
      } else {
        ASSERT_EQ(handler.AddEntry(command.text, command.step, &count), 0);
      }
    }
    EXPECT_EQ(handler.BuildList(c.count), c.text);
    EXPECT_FALSE(handler.IsDirty());
  }
}

TEST(ScanHandlerTest, ComparatorAndDigitalHandlersKeepEntriesAndSendNothing) {
  scanner::comparatorScanHandler comparator;
  scanner::dioScanHandler dio;
  std::int32_t count = 0;
  ASSERT_EQ(comparator.AddEntry("4!X", 2, &count), 0);
  EXPECT_EQ(count, 1);
  count = 0;
  ASSERT_EQ(dio.AddEntry("5!X", 2, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(comparator.IsDirty());
  EXPECT_FALSE(dio.IsDirty());
  EXPECT_EQ(dio.GetCommands(), (std::vector<ScanListCommand>{{2, "5!X"}}));
  EXPECT_EQ(comparator.Download(3), 0);
  EXPECT_TRUE(comparator.IsSelfOwned());
  EXPECT_TRUE(dio.IsSelfOwned());
}

}  // namespace
