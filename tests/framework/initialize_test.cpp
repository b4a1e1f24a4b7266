// Initialize: the option string grammar, the failure table and the trace file it opens.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/framework/option_string.h"
#include "platform/com/errorinfo.h"
#include "tests/framework/test_driver.h"

namespace {

using namespace framework_test;
using Pairs = std::map<std::string, std::string>;

// Splitting keeps names exactly as written, so "Cache" and "cache" are two entries here. The
// driver's own option lookup ignores case, as the Initialize tests show.
TEST(OptionStringTest, Grammar) {
  struct Case {
    const char* text;
    Pairs pairs;
  };
  // Empty and blank parts are treated differently. In "name,=x,y=,,z=1" the pieces without a name
  // or a value are dropped, leaving z. In " =x,y= " the missing part is a blank, which counts as
  // present and is then trimmed to "". A second equals sign ends the value, so "a=b=c" gives b,
  // and a repeated name keeps its last value.
  const Case cases[] = {
      {"Simulate=true,RangeCheck=false", {{"RangeCheck", "false"}, {"Simulate", "true"}}},
      {"  cache =  VI_False  ", {{"cache", "VI_False"}}},
      {"a=b=c", {{"a", "b"}}},
      {"name,=x,y=,,z=1", {{"z", "1"}}},
      {" =x,y= ", {{"", "x"}, {"y", ""}}},  // blank runs: pairs Initialize refuses
      {"x=1,x=2", {{"x", "2"}}},
      {"Cache=1,cache=0", {{"Cache", "1"}, {"cache", "0"}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Pairs pairs;
    EXPECT_EQ(SplitOptionString(c.text, &pairs), S_OK);
    EXPECT_EQ(pairs, c.pairs);
  }
  Pairs pairs;
  std::string long_text(1 << 20, 'a');  // one long run: linear time, no recursion
  long_text += "=b";
  SplitOptionString(long_text, &pairs);
  EXPECT_EQ(pairs.size(), 1u);
}

// DriverSetup swallows the rest of the option string, commas included, so options written after it
// belong to the setup text and not to the driver.
TEST(OptionStringTest, DriverSetupDetection) {
  struct Case {
    const char* text;
    bool found;
    std::size_t at;
    const char* setup;
  };
  // The offset is that of the keyword: "Cache=false, " is 13 characters long, hence 13. The setup
  // text starts right behind the equals sign with its leading blank kept. Case is ignored and the
  // equals sign may be missing at the end of the text, but other characters between the keyword
  // and the sign, as in "DriverSetup x=1", rule out a match.
  const Case cases[] = {
      {"Cache=false, DriverSetup= Model=kq5417-dmm, Trace=true", true, 13, " Model=kq5417-dmm, Trace=true"},
      {"driversetup   = Model=x", true, 0, " Model=x"},
      {"DRIVERSETUP=", true, 0, ""},
      {"DriverSetup   ", true, 0, ""},
      {"DriverSetupX=1", false, 0, ""},
      {"DriverSetup x=1", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // 99 and "unset" match no row, so a match that failed to write its outputs would be noticed.
    // For rows without a match the outputs are not checked.
    std::size_t at = 99;
    std::string setup = "unset";
    EXPECT_EQ(FindDriverSetup(c.text, &at, &setup), c.found);
    if (c.found) {
      EXPECT_EQ(at, c.at);
      EXPECT_EQ(setup, c.setup);
    }
  }
}

TEST(OptionStringTest, DecimalSettingsReadAsAtolClampedTo32Bits) {
  // Reading skips leading blanks, takes a sign and stops at the first non-digit, so " 42abc" is 42
  // and text without digits is 0. Values beyond 32 bits stick at the nearest limit instead of
  // wrapping. The lower limit is written as a subtraction because 2147483648 does not fit a 32-bit
  // int before it is negated.
  const std::pair<const char*, LONG> cases[] = {
      {" 42abc", 42}, {"-7", -7}, {"+3", 3}, {"abc", 0}, {"", 0},
      {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}};
  for (const auto& [text, value] : cases) EXPECT_EQ(DecimalSetting(text), value) << text;
}

// Gives a test its own driver and scratch directory. Init and Close go through driver->Call with a
// call context, the way an interface call would, so tracing and error reporting take part.
class InitializeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver = NewDriver();
    // Process id and test name together keep trace files apart when several tests or test
    // processes run at once.
    dir = std::filesystem::temp_directory_path() /
          ("zelk_init_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    // Closing comes before the directory is removed, because an initialized driver may still have
    // a trace file open in it.
    if (driver->IsInitialized()) driver->Close();
    std::filesystem::remove_all(dir);
  }
  HRESULT Init(const std::string& options, VARIANT_BOOL id_query = VARIANT_FALSE,
               VARIANT_BOOL reset = VARIANT_FALSE) {
    Bstr resource(std::string("TCPIP::127.0.0.2::INSTR"));
    Bstr option_string(options);
    static const CCallContext context(IIviDriver::kIid, "IIviDriver", "Initialize");
    return driver->Call(context, false, [&] {
      return driver->Initialize(resource.Get(), id_query, reset, option_string.Get());
    });
  }
  HRESULT Close() {
    static const CCallContext context(IIviDriver::kIid, "IIviDriver", "Close");
    return driver->Call(context, true, [&] { return driver->Close(); });
  }
  std::string Option(const char* name) { return driver->GetOptionValue(name); }

  ComPtr<ComObject<TestDriver>> driver;
  std::filesystem::path dir;
};

TEST_F(InitializeTest, FlagsAndDriverSetupFromTheOptionString) {
  // Everything from the blank after "DriverSetup=" on is setup text, so Model and Trace are not
  // driver options here. The setup part also accepts a colon, as in NumPhases:2.
  ASSERT_EQ(Init("Simulate=true,RangeCheck=false,Cache = vi_false,Unknown=7,"
                 "DriverSetup= Model=kq5417-8176, NumPhases:2, Trace=false"),
            S_OK);
  EXPECT_TRUE(driver->GetSimulate());
  EXPECT_FALSE(driver->GetRangeCheck());
  EXPECT_FALSE(driver->GetCache());
  EXPECT_EQ(Option("simulate"), "true");
  // An option the driver does not know is kept and can be read back; it does not make Initialize
  // fail.
  EXPECT_EQ(Option("UNKNOWN"), "7");
  EXPECT_EQ(driver->GetDriverSetupValue("numphases"), "2");
  EXPECT_EQ(driver->GetModel(), "kq5417-8176");
  Bstr setup;
  driver->CDriver::get_DriverSetup(setup.Put());
  EXPECT_EQ(setup.Utf8(), " Model=kq5417-8176, NumPhases:2, Trace=false");
  EXPECT_EQ(driver->GetResourceDescriptor(), "TCPIP::127.0.0.2::INSTR") << "no store";
  // The refused second call leaves the driver initialized, which is why the Close after it still
  // succeeds.
  EXPECT_EQ(Init(""), MakeHresult(0x80047061)) << "already initialised";
  ASSERT_EQ(Close(), S_OK);

  ASSERT_EQ(Init("Simulate=1"), S_OK);
  EXPECT_EQ(driver->GetModel(), "kq5417-dmm") << "the default model when simulating";
  driver->CDriver::get_DriverSetup(setup.Put());
  EXPECT_EQ(setup.Utf8(), "") << "nothing left of the earlier DriverSetup";
}

TEST_F(InitializeTest, Failures) {
  struct Case {
    const char* what;
    std::string options;
    VARIANT_BOOL id_query;
    VARIANT_BOOL reset;
    // The lambdas reach driver through the fixture, so they act on the instance created for their
    // row and not on the one that existed when the table was built.
    std::function<void()> script;
    HRESULT result;
    const char* description;
    std::vector<std::string> log;  // the overrides that ran after construction
  };
  // The rows follow the order of the steps. Bad option values stop before a session is opened, so
  // their logs are empty; later failures end with CloseSession. The error from tree building
  // passes through unchanged with no description, while a failed reset is turned from E_FAIL into
  // 0x8004705F. The interchange row reports 'True' although the option said "true", since the
  // parsed flag is printed.
  const Case cases[] = {
      {"flag value no word", "Simulate=yes", 0, 0, [] {}, MakeHresult(0x8004704C),
       "ZELKScanner: The 'yes' value in the option string is unknown.", {}},
      {"interchange checking", "InterchangeCheck=true", 0, 0, [] {}, MakeHresult(0x8004704C),
       "ZELKScanner: The 'True' value in the option string is unknown.\r\nInterchange checking is "
       "not supported by the driver.",
       {}},
      {"trace value no word", "DriverSetup=Trace=maybe", 0, 0, [] {}, MakeHresult(0x8004704C),
       "ZELKScanner: The 'maybe' value in the option string is unknown.", {}},
      {"model not supported", "DriverSetup=Model=other", VARIANT_TRUE, 0, [] {},
       MakeHresult(0x8004705E), "ZELKScanner: Instrument ID query failed.\r\nUnrecognized model: other.",
       {"OpenSession", "QueryInstrumentIdentity", "CloseSession"}},
      {"tree building", "", 0, 0, [&] { driver->names_result = E_ACCESSDENIED; }, E_ACCESSDENIED, "<none>",
       {"OpenSession", "QueryInstrumentIdentity", "OnReset", "CloseSession"}},
      {"reset", "", 0, VARIANT_TRUE, [&] { driver->reset_result = E_FAIL; }, MakeHresult(0x8004705F),
       "ZELKScanner: Instrument reset failed.",
       {"OpenSession", "QueryInstrumentIdentity", "OnReset", "Reset", "CloseSession"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    driver = NewDriver();
    // One channel name gives the later rows a tree to build, so the check for leftover child nodes
    // has something to catch.
    driver->names = {{kChannelClass, {"CH1"}}};
    c.script();
    // Construction may log overrides too; clearing here makes the log start with Initialize.
    driver->log.clear();
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(Init(c.options, c.id_query, c.reset), c.result);
    EXPECT_EQ(TakeDescription(), c.description);
    EXPECT_FALSE(driver->IsInitialized());
    EXPECT_EQ(driver->log, c.log);
    EXPECT_TRUE(driver->ChildNodes().empty()) << "the partial tree is torn down";
    // The fixture's pointer is the one reference expected. A child node still holding its parent
    // would raise the count.
    EXPECT_EQ(driver->RefCount(), 1u) << "no cycle keeps the driver alive";
  }
}

TEST_F(InitializeTest, TheTraceFileHoldsTheCallsUpToClose) {
  std::string name = (dir / "run").string();
  ASSERT_EQ(Init("Simulate=true,DriverSetup=Trace=true,TraceName=" + name), S_OK);
  ComPtr<IIviDriverOperation> op;
  ASSERT_EQ(driver.As(&op), S_OK);
  static const CCallContext get_cache(IIviDriverOperation::kIid, "IIviDriverOperation", "get_Cache");
  // An empty call body is enough to produce a record, because it is Call that writes it and not
  // the method.
  EXPECT_EQ(driver->Call(get_cache, true, [&] { return S_OK; }), S_OK);
  // The driver was initialized as simulating, so switching that off is refused. The failure puts
  // an HRESULT element with a message into the trace.
  EXPECT_EQ(op->put_Simulate(VARIANT_FALSE), MakeHresult(0x80047062));
  EXPECT_EQ(TakeDescription(), "ZELKScanner: The simulation state cannot be changed.")
      << "the caller still finds the error after the record";
  ASSERT_EQ(Close(), S_OK);
  EXPECT_EQ(driver->GetTraceManager()->GetState(), CTraceManager::kClosed);

  std::string text = ReadFile(dir / "run.xml");
  // The prefix ends just before the start time, which differs from run to run.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\r\n<TraceRecords>\r\n\t<Method Name=\"get_Cache\" "
                       "Interface=\"IIviDriverOperation\" StartTime=\"",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("\t\t<HRESULT Value=\"0x80047062\" Message=\"ZELKScanner: The simulation state "
                      "cannot be changed.\"/>\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("<Method Name=\"Close\" Interface=\"IIviDriver\""), std::string::npos)
      << "the Close call is the last record";
  // The closing tag is 15 characters and CR LF adds two, hence 17. This proves the root element
  // was ended and nothing was written after it.
  EXPECT_EQ(text.substr(text.size() - 17), "</TraceRecords>\r\n");
  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
  int methods = 0;
  for (auto* m = doc.RootElement()->FirstChildElement("Method"); m; m = m->NextSiblingElement("Method")) ++methods;
  // The three records are get_Cache, put_Simulate and Close. Initialize is not among them,
  // although it went through Call as well.
  EXPECT_EQ(methods, 3);
}

TEST_F(InitializeTest, AFailedInitializeClosesTheTraceItOpened) {
  std::string name = (dir / "failed").string();
  // Building the tree fails after the setup options were applied, so the trace file is already
  // open when Initialize gives up.
  driver->names_result = E_ACCESSDENIED;
  ASSERT_EQ(Init("DriverSetup=Trace=true,TraceName=" + name), E_ACCESSDENIED);
  EXPECT_EQ(driver->GetTraceManager()->GetState(), CTraceManager::kClosed);
  tinyxml2::XMLDocument doc;
  EXPECT_EQ(doc.Parse(ReadFile(dir / "failed.xml").c_str()), tinyxml2::XML_SUCCESS) << "ended whole";
  driver->names_result = S_OK;
  // The same trace name is used again, so neither the file left by the failed attempt nor the
  // closed manager may block a new start.
  EXPECT_EQ(Init("DriverSetup=Trace=true,TraceName=" + name), S_OK) << "no E_UNEXPECTED";
}

TEST_F(InitializeTest, TraceOffSucceedsInAnyStateAndEndsAnOpenFile) {
  std::string name = (dir / "off").string();
  ASSERT_EQ(Init("DriverSetup=Trace=true,TraceName=" + name), S_OK);
  // The option is applied directly to an initialized driver, without a new Initialize. Parsing the
  // file afterwards shows that it was ended properly and not just abandoned.
  EXPECT_EQ(driver->ProcessDriverSetupOption("Trace", "false"), S_OK);
  EXPECT_EQ(driver->GetTraceManager()->GetState(), CTraceManager::kClosed);
  EXPECT_EQ(driver->ProcessDriverSetupOption("Trace", "false"), S_OK) << "closed already";
  tinyxml2::XMLDocument doc;
  EXPECT_EQ(doc.Parse(ReadFile(dir / "off.xml").c_str()), tinyxml2::XML_SUCCESS);
}

TEST_F(InitializeTest, TraceFileNames) {
  // The working directory belongs to the whole process and relative trace names are resolved
  // against it, so the old one is saved here and put back at the end.
  std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  CTraceManager& m = *driver->GetTraceManager();
  EXPECT_EQ(m.ResolveTraceFileName("mytrace"), (dir / "mytrace.xml").string());
  // An extension that is already there is kept in its own case, also when it is not XML. The .xml
  // ending is added just when there is none, and an absolute path is not joined to the working
  // directory.
  EXPECT_EQ(m.ResolveTraceFileName("mytrace.XML"), (dir / "mytrace.XML").string());
  EXPECT_EQ(m.ResolveTraceFileName("mytrace.log"), (dir / "mytrace.log").string());
  EXPECT_EQ(m.ResolveTraceFileName("/var/logs/t"), "/var/logs/t.xml");

  // Two default names in the same second do not overwrite each other.
  m.SetDriverIdentifier("ZELKScanner");
  m.SetEnabled(true);
  ASSERT_EQ(m.Open(), S_OK);
  std::string first = m.FilePath();
  m.Close();
  ASSERT_EQ(m.Open(), S_OK);
  std::string second = m.FilePath();
  m.Close();
  // Four is the length of ".xml". If the second changes between the two opens the stems differ and
  // there is no clash to check; otherwise "S.xml" must be followed by "S_2.xml".
  if (first.substr(0, first.size() - 4) == second.substr(0, first.size() - 4)) {
    EXPECT_EQ(second, first.substr(0, first.size() - 4) + "_2.xml");
  }
  // A symbolic link is never followed.
  std::filesystem::create_symlink(dir / "target.xml", dir / "link.xml");
  m.SetTraceName("link.xml");
  EXPECT_TRUE(FAILED(m.Open()));
  EXPECT_FALSE(std::filesystem::exists(dir / "target.xml"));
  std::filesystem::current_path(cwd);
}

}  // namespace
