// The option string of an initialise, parsed without touching the network: simulated sessions,
// and real ones whose slots the option string names.
#include "libzelk/session/option_string.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "libzelk/session/lib_session.h"
#include "libzelk/status/status.h"
#include "tests/session/temp_folder.h"

namespace session {

// Shows a parsed record in a failed expectation.
void PrintTo(const InitOptions& o, std::ostream* out) {
  *out << "{qis=" << o.query_instrument_status << " simulate=" << o.simulate << " cache=" << o.cache
       << " ic=" << o.interchange_check << " rc=" << o.range_check
       << " coerce=" << o.record_coercions << " addresses=[";
  // The quotes keep an empty address visible: a resource entry that is not of the expected form is
  // stored as "", and without them a failed expectation would show nothing in its place.
  for (const std::string& a : o.addresses) *out << '"' << a << "\" ";
  *out << "] irm=" << o.individual_relay_mode << " debug=" << o.debug_print << " log=\""
       << o.log_file << "\"/" << o.log_mode << "/" << o.log_level << " selftest=\""
       << o.self_test_log_file << "\"/" << o.self_test_log_mode << " slots=";
  // The slot list is optional, so a record without one prints "none" and an empty list prints
  // "[]"; the two do not compare equal and must look different here too.
  if (o.slots) {
    *out << "[";
    for (const NamedSlot& s : *o.slots) {
      *out << '"' << s.address << "\":" << s.slot_number << "=\"" << s.model << "\" ";
    }
    *out << "]";
  } else {
    *out << "none";
  }
  *out << " driver_setup=\"" << o.driver_setup << "\" failure=" << std::hex << o.failure.code
       << std::dec << " reported=" << o.failure.reported
       << " stage=" << static_cast<int>(o.failure.stage) << " inserts=";
  // Quoted like the addresses, since an insert can be empty: the option "Simulate" without a value
  // yields one. The stream is back in decimal by this point, after the hex failure code.
  for (const std::string& i : o.failure.inserts) *out << '"' << i << "\" ";
  *out << "}";
}

}  // namespace session

namespace {

using session::InitOptions;
using session::NamedSlot;
using session::OptionFailure;
using session::OptionStage;
using session::ParseOptionString;
using session::SplitOptionItems;
using session::SplitResourceList;

using session_test::ReadLines;
using session_test::TempFolder;

// The message a status shows once the error manager has checked it.
std::string CheckedMessage(LibSession& session, std::int32_t status) {
  // Check turns a failing status into an exception, and the exception carries the finished text.
  // It must run on the session whose parse failed: one code, such as 0x8004704C, gives different
  // messages depending on the value that was refused.
  try {
    session.GetErrorManager().Check(status);
  } catch (const ZELKException& e) {
    return e.GetMessage();
  }
  // Reached when the status did not throw. No expected message has this text, so the comparison in
  // the caller fails instead of passing by accident.
  return "(not thrown)";
}

// Holds just what varies from slot to slot. The module type is the same for a whole parse and is
// passed to ExpectSlots separately.
struct SlotExpectation {
  std::string address;
  std::int32_t slot_number;
  std::string model;
};

// Compares by position, so the order of the slot list is part of what is checked. No parsed slot
// may be marked as a mainframe.
void ExpectSlots(const std::vector<SlotRecord>& slots, const std::vector<SlotExpectation>& want,
                 std::int32_t module_type) {
  // A fatal check, because the loop indexes slots by the size of want and would read past the end
  // of a shorter vector. It returns from this helper only; the calling test carries on.
  ASSERT_EQ(slots.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(slots[i].address, want[i].address) << i;
    EXPECT_EQ(slots[i].slot_number, want[i].slot_number) << i;
    EXPECT_EQ(slots[i].model, want[i].model) << i;
    EXPECT_EQ(slots[i].module_type, module_type) << i;
    EXPECT_FALSE(slots[i].mainframe) << i;
  }
}

// Runs one simulated initialise from the string to its effects: slot records, an opened log and
// the stored state. The resource "ignored" is no valid address, which a simulated session accepts.
TEST(ParseOptions, SimulatedSlotsWithModelAndLogFile) {
  TempFolder folder;
  const std::string log_path = folder.Path("Drv Log.LOG");
  LibSession session;
  std::vector<SlotRecord> slots;
  const std::string options = "Simulate=True, QueryInstrStatus=False, DriverSetup= "
                              "Slots=(101-103=KQ5417-7713), LogFile=" + log_path;

  // The last argument allows a default slot. It is false here, so the slots and their model must
  // come from the option string.
  ASSERT_EQ(session.ParseOptions(kSwitchModuleType, "ignored", options, &slots, false), kSuccess);

  // The range 101-103 becomes three records that share one model, lower-cased from KQ5417-7713.
  // Their addresses are empty because a simulated session has no mainframe to talk to.
  ExpectSlots(slots, {{"", 101, "kq5417-7713"}, {"", 102, "kq5417-7713"}, {"", 103, "kq5417-7713"}},
              kSwitchModuleType);
  // The path keeps its case and its blank.
  EXPECT_TRUE(session.GetDriverLog().IsOpen());
  // No LogLevel key was given, so this is the default level.
  EXPECT_EQ(session.GetDriverLog().GetLevel(), 1);
  (void)session.GetDriverLog().WriteLine("x");
  // The log is still open when the file is read back, so a line has to reach the file as it is
  // written, not when the log is closed.
  EXPECT_EQ(ReadLines(log_path), std::vector<std::string>{"x"});

  const SessionState& state = session.GetState();
  EXPECT_TRUE(state.simulate_option);
  EXPECT_TRUE(session.GetSimulate());
  EXPECT_FALSE(state.query_instrument_status);
  // With slots named explicitly there is no single slot, which is stored as -1; compare the
  // default-slot session in DefaultsAndFlags, which stores 1.
  EXPECT_EQ(state.single_slot, -1);
  EXPECT_EQ(state.library_type, kSwitchModuleType);
  // The resource is stored as given even though simulation makes no use of it.
  EXPECT_EQ(state.resource, "ignored");
  // Unlike the log path, the stored DriverSetup text is lower-cased and loses its blanks, so the
  // expected text has to put the path through the same two steps.
  std::string lowered = log_path;
  // The cast to unsigned char matters: std::tolower has undefined behaviour for a negative char,
  // which a path with non-ASCII characters could contain.
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::erase(lowered, ' ');
  EXPECT_EQ(state.driver_setup, "slots=(101-103=kq5417-7713),logfile=" + lowered);
}

// Covers the forms of a list item: a single slot, a range with a model, and blanks anywhere. "3 -
// 4=M-A" gives slots 3 and 4 with model "m-a", as a hyphen after the equals sign belongs to the
// model, and "m b" closes up to "mb". Slot 1 has no model and passes because the default-slot
// argument is true; with false, a simulated slot without a model is refused.
TEST(ParseOptions, SlotListItemsRangesAndModels) {
  LibSession session;
  std::vector<SlotRecord> slots;
  ASSERT_EQ(session.ParseOptions(kSwitchModuleType, "",
                                 "simulate=1,driversetup=slots=( 1, 3 - 4=M-A, 199 =m b )", &slots,
                                 true),
            kSuccess);
  ExpectSlots(slots, {{"", 1, ""}, {"", 3, "m-a"}, {"", 4, "m-a"}, {"", 199, "mb"}},
              kSwitchModuleType);
}

// A range that ends at the largest slot number a value can hold stops there; counting past it
// would wrap around and never end.
TEST(ParseOptions, RangeEndingAtTheLargestSlotNumberEnds) {
  LibSession session;
  std::vector<SlotRecord> slots;
  // The upper end, 99999999999, does not fit in 32 bits and is cut to 2147483647, so the range
  // holds exactly two slots.
  ASSERT_EQ(session.ParseOptions(kSwitchModuleType, "",
                                 "Simulate=1, DriverSetup=Slots=(2147483646-99999999999=m)",
                                 &slots, false),
            kSuccess);
  ExpectSlots(slots, {{"", 2147483646, "m"}, {"", 2147483647, "m"}}, kSwitchModuleType);
}

// The slot number selects the resource entry: 2 lies on the first mainframe and 105 on the second.
// This session is not simulated, so the slots may go without a model even though the default-slot
// argument is false.
TEST(ParseOptions, NamedSlotsTakeTheAddressOfTheirMainframe) {
  LibSession session;
  std::vector<SlotRecord> slots;
  ASSERT_EQ(session.ParseOptions(kDmmModuleType,
                                 "TCPIP::10.1.2.3::INSTR, TCPIP0::Bench-B::inst0::INSTR",
                                 "DriverSetup=Slots=(2,105)", &slots, false),
            kSuccess);
  ExpectSlots(slots, {{"10.1.2.3", 2, ""}, {"Bench-B", 105, ""}}, kDmmModuleType);
  EXPECT_FALSE(session.GetSimulate());
  // The resource is kept letter for letter, with its blank and capitals, unlike the DriverSetup
  // text.
  EXPECT_EQ(session.GetState().resource, "TCPIP::10.1.2.3::INSTR, TCPIP0::Bench-B::inst0::INSTR");
}

// Two parses on one session: the first shows the value of each setting that the string leaves out,
// the second changes them. "10" contains both a 1 and a 0, and the 1 decides.
TEST(ParseOptions, DefaultsAndFlags) {
  LibSession session;
  std::vector<SlotRecord> slots;
  ASSERT_EQ(session.ParseOptions(kDmmModuleType, "", "Simulate=true", &slots, true), kSuccess);
  // Simulating with the default slot: slot 1 of the library type, a single-slot session.
  ExpectSlots(slots, {{"", 1, ""}}, kDmmModuleType);
  // The default slot makes this a single-slot session, so its number is stored here.
  EXPECT_EQ(session.GetState().single_slot, 1);
  EXPECT_TRUE(session.GetState().cache);
  EXPECT_FALSE(session.GetState().individual_relay_mode);
  EXPECT_FALSE(session.GetDebugPrint());
  EXPECT_EQ(session.GetState().driver_setup, "");

  // Boolean spellings are found by containment: "10" is true, "VI_FALSE" false. Range check is
  // read but not kept.
  ASSERT_EQ(session.ParseOptions(kDmmModuleType, "",
                                 "Simulate=VI_TRUE, Cache=VI_FALSE, RangeCheck=false, "
                                 "Query Instr Status=10, DriverSetup=IndividualRelayMode=TRUE, "
                                 "DebugPrint=1",
                                 &slots, true),
            kSuccess);
  EXPECT_FALSE(session.GetState().cache);
  // Still true although the string said RangeCheck=false: the key is accepted, so it is not left
  // over, but the session state does not take its value.
  EXPECT_TRUE(session.GetState().range_check);
  // The key was written "Query Instr Status", with blanks; they are dropped before keys are
  // compared.
  EXPECT_TRUE(session.GetState().query_instrument_status);
  EXPECT_TRUE(session.GetState().individual_relay_mode);
  EXPECT_TRUE(session.GetDebugPrint());
}

TEST(ParseOptions, KeysAreComparedWhole) {
  TempFolder folder;
  LibSession session;
  std::vector<SlotRecord> slots;
  // "logmode" lies inside "selftestlogmode" and "logfile" nowhere but in its own item: each key
  // takes its own value.
  const std::string options = "Simulate=true, DriverSetup=SelfTestLog=" + folder.Path("st.log") +
                              ", SelfTestLogMode=a, LogFile=" + folder.Path("d.log") +
                              ", LogLevel=3, LogMode=W";
  // A search for "logmode" inside the text would find "selftestlogmode=a" first and take its
  // value, so keys have to be matched item by item.
  ASSERT_EQ(session.ParseOptions(kSwitchModuleType, "", options, &slots, true), kSuccess);
  EXPECT_TRUE(session.GetDriverLog().IsOpen());
  EXPECT_TRUE(session.GetSelfTestLog().IsOpen());
  EXPECT_EQ(session.GetDriverLog().GetLevel(), 3);
}

// The code is unsigned so that values such as 0x8004704C can be written as they are; ToStatus
// converts them to the signed status that ParseOptions returns.
struct FailureCase {
  const char* options;
  const char* resource;
  bool use_default_slot;
  std::uint32_t code;
  const char* message;
};

// Checks status and message together, and the order of the checks where a string has two faults.
// With Slots=(1) and Colour=Red the missing model is reported, not the unknown key; once the slot
// has a model, the unknown key is.
TEST(ParseOptions, RefusesBadOptionsWithTheirMessages) {
  // A bad list item is named by its first number or text, as "105" for 105-103, while a repeated
  // slot or one beyond the mainframes is blamed on "slots" as a whole. 150-201 is refused because
  // it runs from one mainframe into the next. Leftover keys quote the entire part they stand in,
  // lower-cased and without blanks, and a key given twice counts as left over. A trailing comma in
  // the resource adds an empty entry, which makes the resource unknown.
  const FailureCase cases[] = {
      {"Simulate=True, DriverSetup=Slots=(100)", "", false, 0x8004704C,
       "The 100 value in the option string is unknown."},
      {"Simulate=True, DriverSetup=Slots=(105-103=m)", "", false, 0x8004704C,
       "The 105 value in the option string is unknown."},
      {"Simulate=True, DriverSetup=Slots=(150-201=m)", "", false, 0x8004704C,
       "The 150 value in the option string is unknown."},
      {"Simulate=True, DriverSetup=Slots=(x7=m)", "", false, 0x8004704C,
       "The x7 value in the option string is unknown."},
      {"Simulate=True, DriverSetup=Slots=(101=m,101=m)", "", false, 0x8004704C,
       "The slots value in the option string is unknown."},
      {"Simulate=True, DriverSetup=Slots=(1-3=m,2=m)", "", false, 0x8004704C,
       "The slots value in the option string is unknown."},
      {"Cache=Maybe", "", false, 0x8004704C, "The maybe value in the option string is unknown."},
      {"Simulate", "", true, 0x8004704C, "The  value in the option string is unknown."},
      {"Simulate=True, Colour=Red", "", true, 0x80047010,
       "Invalid value (simulate=true,colour=red) for method Initialize, parameter optionsString."},
      {"Simulate=True, Cache=1, Cache=0", "", true, 0x80047010,
       "Invalid value (simulate=true,cache=1,cache=0) for method Initialize, parameter "
       "optionsString."},
      {"Simulate=True, DriverSetup=Slots=(1=m), Colour=Red", "", false, 0x80047010,
       "Invalid value (slots=(1=m),colour=red) for method Initialize, parameter optionsString."},
      // A slot list outside the DriverSetup part is not one.
      {"Simulate=True, Slots=(1=m)", "", true, 0x80047010,
       "Invalid value (simulate=true,slots=(1=m)) for method Initialize, parameter "
       "optionsString."},
      {"Simulate=True, DriverSetup=Slots=(1=m)x", "", false, 0x80047010,
       "Invalid value (slots=(1=m)x) for method Initialize, parameter optionsString."},
      // A log mode without a log file is not read, so it is left over.
      {"Simulate=True, DriverSetup=LogMode=a", "", true, 0x80047010,
       "Invalid value (logmode=a) for method Initialize, parameter optionsString."},
      {"Simulate=True", "", false, 0xFFFF4010,
       "Driver error code 0xffff4010 : Must specify slot number(s) when simulating."},
      // The slot selection comes before the check for keys left over.
      {"Simulate=True, Colour=Red", "", false, 0xFFFF4010,
       "Driver error code 0xffff4010 : Must specify slot number(s) when simulating."},
      {"Simulate=True, DriverSetup=Slots=(1), Colour=Red", "", false, 0xFFFF4005,
       "Driver error code 0xffff4005 : Unknown module type.  Must specify module name when "
       "simulating."},
      {"Simulate=True, DriverSetup=Slots=(1=m,2)", "", false, 0xFFFF4005,
       "Driver error code 0xffff4005 : Unknown module type.  Must specify module name when "
       "simulating."},
      {"DriverSetup=Slots=(1)", "tcpip::a::instr", false, 0x80047060, "Unknown resource."},
      {"DriverSetup=Slots=(1)", "TCPIP::a::INSTR,", false, 0x80047060, "Unknown resource."},
      {"DriverSetup=Slots=(1)", "", false, 0x80047060, "Unknown resource."},
      // Slot 201 would be on a third mainframe; the resource names two.
      {"DriverSetup=Slots=(1,201)", "TCPIP::a::INSTR,TCPIP::b::INSTR", false, 0x8004704C,
       "The slots value in the option string is unknown."},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.options);
    // A new session for each case, so that no log, state or error text carries over from the case
    // before.
    LibSession session;
    std::vector<SlotRecord> slots;
    const std::int32_t status =
        session.ParseOptions(kSwitchModuleType, c.resource, c.options, &slots, c.use_default_slot);
    EXPECT_EQ(status, ToStatus(c.code));
    // A refused string must hand out no slots, not even those read before the fault, as in
    // (1=m,2).
    EXPECT_TRUE(slots.empty());
    EXPECT_EQ(CheckedMessage(session, status), c.message);
  }
}

// One session goes through three failures in a row, so each failed parse also has to leave the
// session fit for the next.
TEST(ParseOptions, LogOpenFailures) {
  TempFolder folder;
  const std::string path = folder.Path("d.log");
  LibSession session;
  std::vector<SlotRecord> slots;
  EXPECT_EQ(session.ParseOptions(kSwitchModuleType, "",
                                 "Simulate=1, DriverSetup=LogFile=" + path + ", LogMode=x", &slots,
                                 true),
            kErrLogModeInvalid);
  // The log's folder does not exist, and opening the log does not create it.
  EXPECT_EQ(session.ParseOptions(kSwitchModuleType, "",
                                 "Simulate=1, DriverSetup=LogFile=" + folder.Path("no/such/d.log"),
                                 &slots, true),
            kErrCannotOpenFile);
  // The logs are opened before the slot list is looked at.
  EXPECT_EQ(
      session.ParseOptions(kSwitchModuleType, "",
                           "Simulate=1, DriverSetup=LogFile=" + path + ", LogMode=x, Slots=(100)",
                           &slots, true),
      kErrLogModeInvalid);
  // None of the three attempts may leave the driver log open.
  EXPECT_FALSE(session.GetDriverLog().IsOpen());
}

// A failed parse must act as if it had not happened, apart from emptying the slot vector. A log
// left open by it would make every retry fail with kErrLogAlreadyOpen.
TEST(ParseOptions, FailedParseLeavesNoTrace) {
  TempFolder folder;
  const std::string driver_setup = "DriverSetup=LogFile=" + folder.Path("d.log") +
                                   ", SelfTestLog=" + folder.Path("s.log");
  LibSession session;
  std::vector<SlotRecord> slots;
  // Sets a starting point that differs from both the defaults and the next call: cache off and the
  // DMM type. A value that leaks out of the failed parse then shows up.
  ASSERT_EQ(session.ParseOptions(kDmmModuleType, "", "Simulate=1, Cache=0", &slots, true),
            kSuccess);

  // Both logs opened before the bad key was found: they are closed again, the settings of the
  // last good parse stay, and the same options without the bad key then succeed.
  EXPECT_EQ(session.ParseOptions(kSwitchModuleType, "", "Simulate=1, " + driver_setup + ", X=1",
                                 &slots, true),
            ToStatus(0x80047010));
  // The first parse had put the default slot in this vector, so the failing one has to clear it as
  // well as add nothing.
  EXPECT_TRUE(slots.empty());
  EXPECT_FALSE(session.GetDriverLog().IsOpen());
  EXPECT_FALSE(session.GetSelfTestLog().IsOpen());
  // The failing string has no Cache key and the default is true, so false proves that the earlier
  // settings were not overwritten.
  EXPECT_FALSE(session.GetState().cache);
  EXPECT_EQ(session.GetState().library_type, kDmmModuleType);

  // Succeeds only if both logs were really closed, since it opens the same two files again.
  ASSERT_EQ(session.ParseOptions(kSwitchModuleType, "", "Simulate=1, " + driver_setup, &slots,
                                 true),
            kSuccess);
  EXPECT_TRUE(session.GetDriverLog().IsOpen());
  // Back to true although the last good parse had turned it off: a parse starts from the defaults,
  // not from the settings before it.
  EXPECT_TRUE(session.GetState().cache);

  // A log that an earlier initialise left open is not this parse's to close.
  EXPECT_EQ(session.ParseOptions(kSwitchModuleType, "", "Simulate=1, " + driver_setup, &slots,
                                 true),
            kErrLogAlreadyOpen);
  // Cleaning up after a failure must close only the logs that the same parse opened. Closing
  // whatever is open would cut off the log of the earlier, successful initialise.
  EXPECT_TRUE(session.GetDriverLog().IsOpen());
}

// Before any parse, simulation can be switched both ways. Once the option string has asked for it,
// only switching it off is refused; setting it to true again is harmless and succeeds.
TEST(LibSession, SimulationOnceSetByOptionsStaysOn) {
  LibSession session;
  EXPECT_EQ(session.SetSimulate(true), kSuccess);
  EXPECT_TRUE(session.GetSimulate());
  EXPECT_EQ(session.SetSimulate(false), kSuccess);
  EXPECT_FALSE(session.GetSimulate());

  std::vector<SlotRecord> slots;
  ASSERT_EQ(session.ParseOptions(kSwitchModuleType, "", "Simulate=true", &slots, true), kSuccess);
  EXPECT_EQ(session.SetSimulate(false), kErrSimulationLocked);
  EXPECT_TRUE(session.GetSimulate());
  EXPECT_EQ(session.SetSimulate(true), kSuccess);
}

// Builds the failure expected for a refused value. The stage is a parameter because the same code
// comes from two places: a setting's value and the slot list.
OptionFailure UnknownValue(std::string value, OptionStage stage) {
  return {.code = kErrUnknownOptionValue,
          .reported = true,
          .inserts = {std::move(value)},
          .stage = stage};
}

// The three inserts fill the message "Invalid value (...) for method ..., parameter ..." in that
// order. The first is the whole part of the string that held the unread key, not the key alone.
OptionFailure LeftOver(std::string part) {
  return {.code = kErrInvalidValue,
          .reported = true,
          .inserts = {std::move(part), "Initialize", "optionsString"},
          .stage = OptionStage::kLeftover};
}

// The parse alone, with no session, file or network: each case gives the strings and how the
// record differs from the defaults.
struct ParseCase {
  // Shown through SCOPED_TRACE when a case fails, since many of the option strings look alike.
  const char* name;
  const char* resource;
  const char* options;
  // Applies the case's differences to a default record. A plain function pointer is enough as long
  // as the lambdas capture nothing; one with a capture would not convert.
  void (*want)(InitOptions&);
};

// Each case compares the complete record, so it also fixes which fields must keep their defaults
// after a failure, and through them the order in which the parts are read.
TEST(ParseOptionString, ReadsEveryKeyIntoTheRecord) {
  const ParseCase cases[] = {
      {"a real instrument, slots by discovery", "TCPIP::10.0.0.5::INSTR", "",
       [](InitOptions& o) { o.addresses = {"10.0.0.5"}; }},
      {"every key", "ignored",
       "Simulate=VI_TRUE, Cache=VI_FALSE, Query Instr Status=10, InterchangeCheck=true, "
       "RangeCheck=false, RecordCoercions=1, DriverSetup=IndividualRelayMode=TRUE, DebugPrint=1, "
       "LogFile=/tmp/Drv Log.LOG, LogMode= A , LogLevel=3x, SelfTestLog=s.log, "
       "SelfTestLogMode=W, Slots=(101-103=KQ5417-7713, 7)",
       [](InitOptions& o) {
         o.simulate = true;
         o.cache = false;
         // Comes from "10", which counts as true.
         o.query_instrument_status = true;
         o.interchange_check = true;
         o.range_check = false;
         o.record_coercions = true;
         o.individual_relay_mode = true;
         o.debug_print = true;
         // The path keeps its case and blank; modes are compared lower case.
         o.log_file = "/tmp/Drv Log.LOG";
         o.log_mode = "a";
         // Taken from "3x": the leading digits are used and the rest is ignored, while
         // driver_setup below keeps the text "3x".
         o.log_level = 3;
         o.self_test_log_file = "s.log";
         o.self_test_log_mode = "w";
         // The slots stay in the order written, so 7 follows 103. It has no model, which the parse
         // alone lets through; refusing that in simulation depends on the default-slot argument,
         // which only the session's ParseOptions takes. The addresses stay empty although a
         // resource was given.
         o.slots = {{"", 101, "kq5417-7713"},
                    {"", 102, "kq5417-7713"},
                    {"", 103, "kq5417-7713"},
                    {"", 7, ""}};
         o.driver_setup =
             "individualrelaymode=true,debugprint=1,logfile=/tmp/drvlog.log,logmode=a,"
             "loglevel=3x,selftestlog=s.log,selftestlogmode=w,slots=(101-103=kq5417-7713,7)";
       }},
      {"named slots take their mainframe's address",
       "TCPIP::10.1.2.3::INSTR, TCPIP0::Bench-B::inst0::INSTR", "DriverSetup=Slots=(2,105=M)",
       [](InitOptions& o) {
         // Both entries are kept in order, because a slot finds its mainframe by position: 2 takes
         // the first address, 105 the second.
         o.addresses = {"10.1.2.3", "Bench-B"};
         o.slots = {{"10.1.2.3", 2, ""}, {"Bench-B", 105, "m"}};
         o.driver_setup = "slots=(2,105=m)";
       }},
      {"a bad resource entry is met before the DriverSetup part", "tcpip::a::instr",
       "DriverSetup=DebugPrint=maybe",
       [](InitOptions& o) {
         // The lower-case "tcpip" is not accepted, and its entry leaves an empty address in the
         // list.
         o.addresses = {""};
         o.driver_setup = "debugprint=maybe";
         // Only the code is set; the other failure fields keep their defaults, as this error's
         // message has no inserts. The bad DebugPrint value goes unreported because the resource
         // is checked first.
         o.failure.code = kErrUnknownResource;
       }},
      {"a bad value stops the parse: keys read after it keep their defaults", "",
       "RangeCheck=0, Cache=Maybe, Simulate=1",
       [](InitOptions& o) {
         // Simulate stands last in the string but is read, while RangeCheck stands first and keeps
         // its default. Keys are read in a fixed order, with Simulate before Cache and RangeCheck
         // after it, whatever their order in the string.
         o.simulate = true;
         o.failure = UnknownValue("maybe", OptionStage::kSettings);
       }},
      {"a bad DriverSetup value comes before the logs", "",
       "Simulate=1, DriverSetup=LogFile=x, DebugPrint=maybe",
       [](InitOptions& o) {
         // The log file stays empty although LogFile precedes DebugPrint in the string, because
         // the settings of the DriverSetup part are read before the log keys.
         o.simulate = true;
         o.driver_setup = "logfile=x,debugprint=maybe";
         o.failure = UnknownValue("maybe", OptionStage::kSettings);
       }},
      {"a bad slot list comes after the logs", "",
       "Simulate=1, DriverSetup=LogFile=x, Slots=(105-103)",
       [](InitOptions& o) {
         o.simulate = true;
         // Filled in this time: the log keys are read before the slot list, which lets a session
         // report a log that cannot be opened ahead of a bad list.
         o.log_file = "x";
         o.driver_setup = "logfile=x,slots=(105-103)";
         o.failure = UnknownValue("105", OptionStage::kSlotList);
       }},
      {"a slot beyond the listed mainframes", "TCPIP::a::INSTR", "DriverSetup=Slots=(1,201)",
       [](InitOptions& o) {
         o.addresses = {"a"};
         o.driver_setup = "slots=(1,201)";
         // Slot 201 needs a third mainframe and one is listed. Slot 1 was fine, yet the record
         // gets no slot list at all.
         o.failure = UnknownValue("slots", OptionStage::kSlotList);
       }},
      {"a mode and a level without their file are left over", "",
       "Simulate=1, DriverSetup=LogMode=a, LogLevel=2, SelfTestLogMode=a",
       [](InitOptions& o) {
         o.simulate = true;
         o.driver_setup = "logmode=a,loglevel=2,selftestlogmode=a";
         // The mode and level fields are untouched: without LogFile or SelfTestLog these keys are
         // not read, so all three are still there when the leftover check runs.
         o.failure = LeftOver("logmode=a,loglevel=2,selftestlogmode=a");
       }},
      {"text after the slot list is left over", "", "Simulate=1, DriverSetup=Slots=(1=m)x",
       [](InitOptions& o) {
         o.simulate = true;
         // The list was read before the stray "x" was noticed, so the record holds both slots and
         // a failure. A caller has to look at the failure first; ParseOptions hands out no slots
         // for this string.
         o.slots = {{"", 1, "m"}};
         o.driver_setup = "slots=(1=m)x";
         o.failure = LeftOver("slots=(1=m)x");
       }},
      {"an unknown key in the main part", "", "Simulate=1, Colour=Red",
       [](InitOptions& o) {
         o.simulate = true;
         // The main part is quoted, as the unknown key stands there. The record has no slots, and
         // the parse does not object to that in simulation; the session does when no default slot
         // is allowed.
         o.failure = LeftOver("simulate=1,colour=red");
       }},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    InitOptions want;
    c.want(want);
    // Equality covers every field that InitOptions compares; on a mismatch, PrintTo above shows
    // both records in full.
    EXPECT_EQ(ParseOptionString(c.resource, c.options), want);
  }
}

// Splits at commas outside parentheses only, so a slot list stays one item. The items are views
// into the input, which must outlive them; the literals here do.
TEST(SplitOptionItems, KeepsCommasInsideParentheses) {
  using Items = std::vector<std::string_view>;
  EXPECT_EQ(SplitOptionItems("a=1,slots=(1,2=m),b"), (Items{"a=1", "slots=(1,2=m)", "b"}));
  // Empty text gives one empty item, not an empty vector, and a trailing comma likewise adds an
  // empty item.
  EXPECT_EQ(SplitOptionItems(""), Items{""});
  EXPECT_EQ(SplitOptionItems("x,"), (Items{"x", ""}));
  // An unclosed parenthesis runs to the end; a stray closing one changes nothing.
  EXPECT_EQ(SplitOptionItems("s=(1,2,c=3"), Items{"s=(1,2,c=3"});
  EXPECT_EQ(SplitOptionItems("a),b"), (Items{"a)", "b"}));
}

// The result has one address for each comma-separated entry, good or bad, since slot numbers find
// their mainframe by position.
TEST(SplitResourceList, GivesOneAddressPerEntry) {
  using Addresses = std::vector<std::string>;
  EXPECT_EQ(SplitResourceList("TCPIP::10.0.0.5::INSTR"), Addresses{"10.0.0.5"});
  // The board number and the inst0 part are optional, blanks are dropped and the name keeps its
  // case. The extra parentheses stop the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ(SplitResourceList("TCPIP0::Bench-A::inst0::INSTR, TCPIP :: b :: INSTR"),
            (Addresses{"Bench-A", "b"}));
  // Not the form: an empty address in its place, so that later positions stay right.
  EXPECT_EQ(SplitResourceList("tcpip::a::instr,TCPIP::b::INSTR"), (Addresses{"", "b"}));
  // Three ways to miss the form: no INSTR at the end, nothing between the separators, and an empty
  // string, which still counts as one entry.
  EXPECT_EQ(SplitResourceList("TCPIP::a"), Addresses{""});
  EXPECT_EQ(SplitResourceList("TCPIP::::INSTR"), Addresses{""});
  EXPECT_EQ(SplitResourceList(""), Addresses{""});
}

}  // namespace
