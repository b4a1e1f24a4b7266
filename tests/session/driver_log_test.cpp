/*
 * Checks how the session's driver log and self-test log open, write and close their files, and how
 * time stamps, trace arguments and debug prints come out as text. The fixture supplies a temporary
 * folder, a fixed trace clock and one session; a test opens the log, sends lines through
 * WriteLine, TraceCall or Print, and compares the file's bytes with the expected text. Trace
 * arguments are formatted by the log itself, so it has to be open before they are built. Teardown
 * closes both logs before the folder goes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "libzelk/session/lib_session.h"
#include "libzelk/status/status.h"

namespace {

namespace fs = std::filesystem;

// Shifts calendar numbers to the offsets of std::tm: the year counts from 1900 and the month from
// zero, so 2026 and 12 become 126 and 11. The weekday (0 is Sunday) is taken as given and not
// worked out from the date, so callers must pass a matching one.
std::tm LocalTime(int year, int month, int day, int weekday, int hour, int minute, int second) {
  std::tm time{};
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_wday = weekday;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return time;
}

// Reads in binary so that line ends are compared byte for byte. A file that cannot be opened also
// yields an empty string, so an empty result does not prove that the file exists.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A session whose driver log, once opened, writes into a folder of its own, with the trace
// clock fixed at Mon Dec 14 13:36:12 2026.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and the
    // string holds the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "zelk-log-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    log().SetLocalTimeSource([] { return LocalTime(2026, 12, 14, 1, 13, 36, 12); });
  }
  void TearDown() override {
    (void)log().Close();
    (void)session_.GetSelfTestLog().Close();
    fs::remove_all(dir_);
  }

  DriverLog& log() { return session_.GetDriverLog(); }
  fs::path Path(const std::string& name = "driver.log") const { return dir_ / name; }
  void OpenLog() { ASSERT_EQ(log().Open(Path().string(), "w"), kSuccess); }
  std::string Written() { return ReadFile(Path()); }

  LibSession session_;
  fs::path dir_;
};

// The mode must be exactly "w" or "a": upper case, the longer fopen forms, "r" and an empty mode
// are all refused.
TEST_F(LogTest, OpenAcceptsExactlyWriteOrAppend) {
  for (const char* mode : {"W", "A", "ab", "wb", "w+", "r", ""}) {
    EXPECT_EQ(log().Open(Path().string(), mode), kErrLogModeInvalid) << '"' << mode << '"';
    EXPECT_FALSE(log().IsOpen());
  }
  // Looked at after all the refused modes: the mode is checked before the file is touched, or "wb"
  // and "w+" would have left one behind.
  EXPECT_FALSE(fs::exists(Path()));
}

TEST_F(LogTest, WriteTruncatesAndAppendKeeps) {
  { std::ofstream(Path()) << "old\n"; }
  ASSERT_EQ(log().Open(Path().string(), "a"), kSuccess);
  (void)log().WriteLine("one");
  (void)log().Close();
  // "a" keeps the seeded line and adds after it; the reopening with "w" below then drops both
  // lines.
  EXPECT_EQ(Written(), "old\none\n");

  ASSERT_EQ(log().Open(Path().string(), "w"), kSuccess);
  (void)log().WriteLine("two");
  (void)log().Close();
  EXPECT_EQ(Written(), "two\n");
}

// A refused second open must neither redirect the log nor create the other file; the line written
// afterwards still lands in the first one.
TEST_F(LogTest, SecondOpenFailsAndKeepsTheFirstFile) {
  OpenLog();
  EXPECT_EQ(log().Open(Path("other.log").string(), "w"), kErrLogAlreadyOpen);
  EXPECT_EQ(log().WriteLine("still here"), kSuccess);
  EXPECT_EQ(Written(), "still here\n");
  EXPECT_FALSE(fs::exists(Path("other.log")));
}

TEST_F(LogTest, UnopenableFileLeavesTheLogClosed) {
  // The parent folder does not exist, and opening the log does not create it.
  EXPECT_EQ(log().Open(Path("missing/driver.log").string(), "w"), kErrCannotOpenFile);
  EXPECT_FALSE(log().IsOpen());
  // The path names an existing folder, which cannot be opened for appending.
  EXPECT_EQ(log().Open(dir_.string(), "a"), kErrCannotOpenFile);
  EXPECT_FALSE(log().IsOpen());
  // A failed open must not block a good one.
  OpenLog();
}

TEST_F(LogTest, PathKeepsItsCaseAndBlanks) {
  fs::create_directory(Path("My Logs"));
  const fs::path path = Path("My Logs/Drv Log.TXT");
  ASSERT_EQ(log().Open(path.string(), "w"), kSuccess);
  (void)log().WriteLine("x");
  EXPECT_EQ(ReadFile(path), "x\n");
  // This spelling lacks the blank as well as the capitals, so the check also holds on a file
  // system that ignores case.
  EXPECT_FALSE(fs::exists(Path("mylogs")));
}

// Writing and flushing need an open log, while Close succeeds on one that was not opened, which
// lets teardown call it unconditionally.
TEST_F(LogTest, ClosedLogRefusesWritesButClosesQuietly) {
  EXPECT_EQ(log().WriteLine("lost"), kErrLogNotOpen);
  EXPECT_EQ(log().Flush(), kErrLogNotOpen);
  EXPECT_EQ(log().Close(), kSuccess);

  OpenLog();
  EXPECT_EQ(log().Close(), kSuccess);
  EXPECT_EQ(log().WriteLine("lost"), kErrLogNotOpen);
  EXPECT_EQ(Written(), "");
}

// There is no Flush or Close before the reads, so a line must have reached the file by the time
// WriteLine returns.
TEST_F(LogTest, LinesCanBeReadWhileTheLogIsOpen) {
  OpenLog();
  (void)log().WriteLine("first");
  EXPECT_EQ(Written(), "first\n");
  (void)log().WriteLine("second");
  EXPECT_EQ(Written(), "first\nsecond\n");
}

TEST_F(LogTest, SelfTestLogFollowsTheSameRules) {
  SelfTestLog& self_test = session_.GetSelfTestLog();
  EXPECT_EQ(self_test.WriteLine("lost"), kErrLogNotOpen);
  // The refused mode leaves this log closed, so the open that follows succeeds.
  EXPECT_EQ(self_test.Open(Path("self.log").string(), "ab"), kErrLogModeInvalid);
  ASSERT_EQ(self_test.Open(Path("self.log").string(), "a"), kSuccess);
  EXPECT_EQ(self_test.Open(Path("self.log").string(), "a"), kErrLogAlreadyOpen);
  (void)self_test.WriteLine("relay 1 ok");
  EXPECT_EQ(self_test.Close(), kSuccess);
  EXPECT_EQ(ReadFile(Path("self.log")), "relay 1 ok\n");
}

// The layout is that of asctime without its closing newline: a day below ten is padded with a
// blank, an hour below ten with a zero.
TEST(FormatTimeStamp, ClassicTwentyFourCharacterForm) {
  const struct {
    std::tm time;
    const char* text;
  } cases[] = {
      {LocalTime(2026, 12, 14, 1, 13, 36, 12), "Mon Dec 14 13:36:12 2026"},
      // The day is right-aligned in two places; the clock fields keep their zeros.
      {LocalTime(2027, 2, 4, 4, 9, 5, 7), "Thu Feb  4 09:05:07 2027"},
      {LocalTime(2026, 3, 1, 0, 0, 0, 0), "Sun Mar  1 00:00:00 2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatTimeStamp(c.time), c.text);
}

TEST_F(LogTest, TraceLineOfAnInitialize) {
  OpenLog();
  EXPECT_EQ(TraceCall(log(), "ImpInherent::Initialize",
                      {log().FormatStringArg("resourceName", "TCPIP::a::INSTR"),
                       log().FormatBoolArg("idQuery", true), log().FormatBoolArg("reset", false),
                       log().FormatStringArg("optionString", "")}),
            kSuccess);
  // Two blanks follow the label and the time, four follow the name, and a comma and blank part the
  // arguments. The empty option string leaves its name and equals sign with nothing behind them.
  EXPECT_EQ(Written(),
            "Function call:  Mon Dec 14 13:36:12 2026  ImpInherent::Initialize    "
            "resourceName = TCPIP::a::INSTR, idQuery = true, reset = false, optionString = \n");
}

TEST_F(LogTest, TraceLineOfNumbersOddBooleansAndOutputs) {
  OpenLog();
  double reading = 0;
  TraceCall(log(), "ImpDmm::Configure",
            {log().FormatIntArg("function", -3), log().FormatDoubleArg("range", 1.5),
             log().FormatDoubleArg("resolution", -2.25e-7), log().FormatBoolArg("autoZero", 2),
             log().FormatNameArg("val", &reading)});
  // Doubles get six fixed decimals, so -2.25e-7 shrinks to zero but keeps its sign. A boolean of 2
  // is printed as the number, and an output argument shows its name without a value.
  EXPECT_EQ(Written(),
            "Function call:  Mon Dec 14 13:36:12 2026  ImpDmm::Configure    function = -3, "
            "range = 1.500000, resolution = -0.000000, autoZero = 2, val\n");
}

TEST_F(LogTest, TraceLineWithoutArgumentsEndsInFourBlanks) {
  OpenLog();
  TraceCall(log(), "ImpDmm::Abort");
  EXPECT_EQ(Written(), "Function call:  Mon Dec 14 13:36:12 2026  ImpDmm::Abort    \n");
}

// A null name gives no text, and the list ends there: channel2 is dropped although it is well
// formed.
TEST_F(LogTest, TraceArgumentsStopAtTheFirstMissingText) {
  OpenLog();
  TraceCall(log(), "ImpSwitch::Connect",
            {log().FormatStringArg("channel1", "1!a"), log().FormatStringArg(nullptr, "x"),
             log().FormatStringArg("channel2", "1!b")});
  EXPECT_EQ(Written(),
            "Function call:  Mon Dec 14 13:36:12 2026  ImpSwitch::Connect    channel1 = 1!a\n");
}

// With the log closed the formatters return an empty result, so a traced call spends no work on
// text nobody will read.
TEST_F(LogTest, NothingIsFormattedOrWrittenWhileClosed) {
  EXPECT_FALSE(log().FormatStringArg("a", "b"));
  EXPECT_FALSE(log().FormatIntArg("a", 1));
  EXPECT_FALSE(log().FormatDoubleArg("a", 1.0));
  EXPECT_FALSE(log().FormatBoolArg("a", 1));
  EXPECT_FALSE(log().FormatNameArg("a"));
  EXPECT_EQ(TraceCall(log(), "ImpDmm::Abort"), kErrLogNotOpen);
}

TEST_F(LogTest, PrintWritesUpToTheLogLevelOnlyWithDebugPrint) {
  OpenLog();
  session_.SetDebugPrint(true);
  ::testing::internal::CaptureStdout();
  log().Print(1, "slot %d: %s", 3, "ready");
  log().Print(2, "detail %.1f", 0.5);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "slot 3: ready\ndetail 0.5\n");
  // Standard output got both messages, but the file takes levels up to the log's own, which is 1
  // here, so the level 2 detail is missing.
  EXPECT_EQ(Written(), "slot 3: ready\n");

  session_.SetDebugPrint(false);
  ::testing::internal::CaptureStdout();
  // With debug print off, even a level 1 message reaches neither standard output nor the file.
  log().Print(1, "quiet");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Written(), "slot 3: ready\n");

  // A raised level lets the detail through.
  session_.SetDebugPrint(true);
  log().SetLevel(2);
  ::testing::internal::CaptureStdout();
  log().Print(2, "detail");
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(Written(), "slot 3: ready\ndetail\n");
}

TEST_F(LogTest, PrintFormatsLongMessagesWhole) {
  OpenLog();
  session_.SetDebugPrint(true);
  const std::string long_text(1000, 'r');
  ::testing::internal::CaptureStdout();
  log().Print(1, "%s|%d", long_text.c_str(), 42);
  log().Print(1, nullptr);
  ::testing::internal::GetCapturedStdout();
  // The 1000 characters and "|42" arrive uncut. The null format then writes an empty line, which
  // is the second newline.
  EXPECT_EQ(Written(), long_text + "|42\n\n");
}

}  // namespace
