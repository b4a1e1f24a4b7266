// The method wrapper through the generated entries of every interface: the init check, the NULL
// tests, zeroing, the error information's interface, what a throwing body leaves behind, locking
// between an item and its driver, and the detached item.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/com/errorinfo.h"
#include "tests/com/catalogue_driver.h"
#include "tests/com/com_error.h"
#include "tests/support/thread_wait.h"

namespace {

using com_catalogue::MemberFacts;
using com_test::CatalogueDriver;
using com_test::CatalogueItem;
using com_test::ErrorSeen;
using com_test::kNotConnected;
using com_test::TakeError;

// Walks the generated member table and calls its rows through one scripted driver and one scripted
// item. A row's call takes the object, the index of the pointer to pass as NULL (-1 for none) and
// a flag that reports whether the caller's variables kept their values. Each test first sets the
// state it needs, such as initialised, linked or a scripted body, then compares the HRESULT, the
// error information and the bodies recorded in reached. The scripts keep their records from call
// to call, so loops clear them between rows.
constexpr HRESULT kNullPointer = static_cast<HRESULT>(0x80047058);
constexpr char kNotConnectedText[] =
    "ZELKScanner: A connection to the instrument has not been established.";

// The method is the bare member name with its get_ or put_ prefix and without the interface:
// "Read" and "Data" give "... for method 'Read', parameter 'Data'."
std::string NullText(const char* method, const char* parameter) {
  return std::string("ZELKScanner: Null pointer passed for method '") + method + "', parameter '" +
         parameter + "'.";
}

// Members the check skips: what describes the driver or leads to another of its interfaces.
const std::set<std::string> kExempt = {
    "IIviDriver.Initialize",
    "IIviDriver.get_DriverOperation",
    "IIviDriver.get_Identity",
    "IIviDriver.get_Utility",
    "IIviDriver.get_Initialized",
    "IIviDriverIdentity.get_Identifier",
    "IIviDriverIdentity.get_SupportedInstrumentModels",
    "IIviDriverIdentity.get_SpecificationMajorVersion",
    "IIviDriverIdentity.get_SpecificationMinorVersion",
    "IIviDriverIdentity.get_GroupCapabilities",
    "IIviComponentIdentity.get_Description",
    "IIviComponentIdentity.get_Revision",
    "IIviComponentIdentity.get_Vendor",
    "IZELKScanner.get_Switch",
    "IZELKScanner.get_Dmm",
    "IZELKScanner.get_System",
    "IZELKScannerSwitch.get_Channels",
    "IZELKScannerDmm.get_AC",
    "IZELKScannerDmm.get_Advanced",
    "IZELKScannerDmm.get_Frequency",
    "IZELKScannerDmm.get_Temperature",
    "IZELKScannerDmm.get_Trigger",
    "IZELKScannerDmm.get_Configuration",
    "IZELKScannerDmm.get_Math",
    "IZELKScannerDmm.get_Limit",
    "IZELKScannerDmmTemperature.get_RTD",
    "IZELKScannerDmmTemperature.get_Thermistor",
    "IZELKScannerDmmTemperature.get_Thermocouple",
    "IZELKScannerSystem.get_Arm",
    "IZELKScannerSystem.get_Trigger",
    "IZELKScannerSystem.get_EventLog",
    "IZELKScannerSystem.get_Time",
    "IZELKScannerSystem.get_Events",
    "IZELKScannerSystemArm.get_Alarms",
    "IZELKScannerSystemArm.get_Sources",
    "IZELKScannerSystemTrigger.get_Alarms",
    "IZELKScannerSystemTrigger.get_Sources",
    "IZELKScannerSwitchChannel.get_Characteristics",
};

// Joins with a dot, the form used in kExempt and in a call context's QualifiedName. Names in
// reached use an underscore instead, as in IIviDriverUtility_Reset, so the two cannot be compared
// directly.
std::string Key(const MemberFacts& m) { return std::string(m.interfaceName) + "." + m.method; }
// Rows of any other class count as item rows, and the single CatalogueItem answers for all of
// them.
bool OnDriver(const MemberFacts& m) { return std::string(m.className) == "ZELKScanner"; }

// A driver and an item of it; the item shares the driver's lock while linked.
class WrapperTest : public ::testing::Test {
 protected:
  // Leaves the driver uninitialised and the item detached; a test that needs more calls
  // SetInitialized or Link itself.
  void SetUp() override {
    driver = com_test::NewCatalogueDriver();
    item = com_test::NewCatalogueItem();
    ASSERT_TRUE(driver && item);
  }
  // Runs after tests that never linked as well, so Unlink also meets an item that is already
  // detached. The link is cut while the fixture still holds both objects.
  void TearDown() override { item->Unlink(); }
  void Link() { item->Link(static_cast<CatalogueDriver*>(driver.Get())); }
  // The inner cast picks one interface first: the object inherits IUnknown through several
  // interfaces, and a direct conversion would be ambiguous.
  IUnknown* ObjectOf(const MemberFacts& m) {
    return OnDriver(m) ? static_cast<IUnknown*>(static_cast<IZELKScanner*>(driver.Get()))
                       : static_cast<IUnknown*>(static_cast<IZELKScannerEvent*>(item.Get()));
  }
  // The two objects have different types, so one arm is cast to the shared base to give the
  // conditional a common type. NodeOf does the same for CNode.
  com_test::Script& ScriptOf(const MemberFacts& m) {
    return OnDriver(m) ? static_cast<com_test::Script&>(*driver) : *item;
  }
  CNode& NodeOf(const MemberFacts& m) { return OnDriver(m) ? static_cast<CNode&>(*driver) : *item; }

  ComPtr<ComObject<CatalogueDriver>> driver;
  ComPtr<ComObject<CatalogueItem>> item;
};

// Guards the other tests: they loop over the table, so rows lost from it would make them check
// less and still pass.
TEST_F(WrapperTest, TheTableCoversEveryWrapperAndMarksTheExemptOnes) {
  int wrappers = 0;
  int driver_wrappers = 0;
  std::set<std::string> exempt;
  for (const MemberFacts& m : com_catalogue::Members()) {
    // The flags add as 0 or 1. The totals leave 275 - 207 = 68 wrappers for the items, the same
    // number that the detached-item test counts.
    wrappers += m.wrapped;
    driver_wrappers += m.wrapped && OnDriver(m);
    // The wrapped flag is not asked here, so a row without a wrapper is collected too when it has
    // no init check.
    if (!m.initCheck) exempt.insert(Key(m));
  }
  EXPECT_EQ(wrappers, 275);
  EXPECT_EQ(driver_wrappers, 207);
  // Comparing whole sets catches both directions: a member that lost its check and one that gained
  // it.
  EXPECT_EQ(exempt, kExempt);
}

// The fixture's driver is used as created, without SetInitialized. Item rows are left out because
// their answer depends on the link, which the detached-item test covers.
TEST_F(WrapperTest, BeforeInitializeOnlyTheExemptMembersReachTheirBodies) {
  for (const MemberFacts& m : com_catalogue::Members()) {
    if (!OnDriver(m)) continue;
    SCOPED_TRACE(Key(m));
    // Cleared for each row so that the count of 1 below speaks of this call alone.
    driver->reached.clear();
    bool untouched = false;
    // With -1 no pointer is NULL, so a failure here cannot come from the NULL tests.
    const HRESULT hr = m.call(ObjectOf(m), -1, &untouched);
    if (m.initCheck) {
      EXPECT_EQ(hr, kNotConnected);
      const ErrorSeen error = TakeError();
      EXPECT_EQ(error.description, kNotConnectedText);
      EXPECT_EQ(error.guid, m.iid) << "the declaring interface";
      EXPECT_TRUE(untouched) << "outputs keep what the caller left";
      EXPECT_TRUE(driver->reached.empty());
    } else {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(driver->reached.size(), 1u);
    }
    // GetCallContext throws when the stack is empty, so the throw is the proof. It is checked on
    // the refused path as well as on the one that reached a body.
    EXPECT_THROW(driver->GetCallContext(), HresultError) << "every context popped";
  }
}

TEST_F(WrapperTest, ANullPointerIsReportedByNameAndWritesNothing) {
  // Initialised and linked, so that the init check passes and the NULL test is what answers.
  driver->SetInitialized(true);
  Link();
  int tested = 0;
  for (const MemberFacts& m : com_catalogue::Members()) {
    if (!m.wrapped) continue;
    // One pointer is NULL at a time and the others are valid: a member with three pointers is
    // called with p = 0, 1 and 2, and each call must name its own parameter.
    for (int p = 0; p < m.pointerCount; ++p) {
      SCOPED_TRACE(Key(m) + " " + m.pointerNames[p]);
      ScriptOf(m).reached.clear();
      bool untouched = false;
      EXPECT_EQ(m.call(ObjectOf(m), p, &untouched), kNullPointer);
      const ErrorSeen error = TakeError();
      EXPECT_EQ(error.description, NullText(m.method, m.pointerNames[p]));
      EXPECT_EQ(error.guid, m.iid);
      EXPECT_TRUE(untouched) << "no variable written, not even a non-NULL one";
      EXPECT_TRUE(ScriptOf(m).reached.empty());
      ++tested;
    }
  }
  // Fails if the table offers no pointer at all, when the loop above would pass without checking
  // anything.
  EXPECT_GT(tested, 0);
}

// Which pointer a call names when several may be NULL, and which NULLs reach the body.
TEST_F(WrapperTest, PointerTestsRunInSignatureOrderAndSkipInputStrings) {
  driver->SetInitialized(true);
  Link();
  ComPtr<IIviDriverUtility> utility;
  ComPtr<IZELKScanner> scanner;
  ComPtr<IZELKScannerSystemTime> time;
  ComPtr<IZELKScannerSwitchChannels> channels;
  ComPtr<IZELKScannerDmmConfiguration> configuration;
  ComPtr<IZELKScannerEvent> event;
  ComPtr<IIviComponentIdentity> identity;
  ASSERT_EQ(driver.As(&identity), S_OK);
  ASSERT_EQ(driver.As(&utility), S_OK);
  ASSERT_EQ(driver.As(&scanner), S_OK);
  ASSERT_EQ(driver.As(&time), S_OK);
  ASSERT_EQ(driver.As(&channels), S_OK);
  ASSERT_EQ(driver.As(&configuration), S_OK);
  ASSERT_EQ(item.As(&event), S_OK);

  // Start values that no case may change: rows pass &code, &seconds or &data next to a NULL, and
  // the checks after the loop show that the valid pointer was not written through.
  LONG code = 42;
  BSTR text = nullptr;
  double seconds = 7.0;
  SAFEARRAY* data = nullptr;
  SAFEARRAY* stamps = nullptr;
  VARIANT_BOOL exists = VARIANT_TRUE;
  IZELKScannerSwitchChannel* channel = nullptr;
  struct Case {
    const char* what;
    std::function<HRESULT()> call;
    const char* named;  // the parameter reported, or null: the body is reached
  };
  // With two NULLs the first in the signature is named: SelfTest(NULL, NULL) reports TestResult,
  // not TestMessage. An input string is passed over: Exists(NULL, &exists) reaches its body, while
  // Exists(NULL, NULL) names val, its second parameter.
  const Case cases[] = {
      {"SelfTest both", [&] { return utility->SelfTest(nullptr, nullptr); }, "TestResult"},
      {"SelfTest message", [&] { return utility->SelfTest(&code, nullptr); }, "TestMessage"},
      {"ErrorQuery code", [&] { return utility->ErrorQuery(nullptr, &text); }, "ErrorCode"},
      {"ErrorQuery message", [&] { return utility->ErrorQuery(&code, nullptr); }, "ErrorMessage"},
      {"Read data", [&] { return scanner->Read(0, 0, nullptr, nullptr, nullptr); }, "Data"},
      {"Read stamps", [&] { return scanner->Read(0, 0, &data, nullptr, &stamps); }, "TimeSeconds"},
      {"Read fraction", [&] { return scanner->Read(0, 0, &data, &stamps, nullptr); },
       "TimeFraction"},
      {"GetSystemTime both", [&] { return time->GetSystemTime(nullptr, nullptr); }, "TimeSeconds"},
      {"GetSystemTime fraction", [&] { return time->GetSystemTime(&seconds, nullptr); },
       "TimeFraction"},
      {"put_List", [&] { return scanner->put_List(nullptr); }, nullptr},
      {"get_Vendor (bare entry)", [&] { return identity->get_Vendor(nullptr); }, "val"},
      {"get_Item", [&] { return channels->get_Item(nullptr, &channel); }, nullptr},
      {"Exists config", [&] { return configuration->Exists(nullptr, &exists); }, nullptr},
      {"Exists val", [&] { return configuration->Exists(nullptr, nullptr); }, "val"},
      {"Event Configure",
       [&] {
         return event->Configure(ZELKScannerSystemEventDriveModeOff, nullptr, nullptr,
                                 ZELKScannerSystemSourceSlopeFall);
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    driver->reached.clear();
    item->reached.clear();
    const HRESULT hr = c.call();
    if (c.named != nullptr) {
      EXPECT_EQ(hr, kNullPointer);
      // Looks for the parameter part alone; the full sentence is compared in the table-driven
      // test.
      EXPECT_NE(TakeError().description.find(std::string("parameter '") + c.named + "'"),
                std::string::npos);
      EXPECT_TRUE(driver->reached.empty() && item->reached.empty());
    } else {
      EXPECT_EQ(hr, S_OK);
      // Either object may have run the body: Event Configure lands on the item, the other accepted
      // calls on the driver. The sum also shows that no second body ran.
      EXPECT_EQ(driver->reached.size() + item->reached.size(), 1u);
    }
    EXPECT_THROW(driver->GetCallContext(), HresultError);
  }
  // Read after all the cases, so a write by any one of them would show here.
  EXPECT_EQ(code, 42);
  EXPECT_EQ(seconds, 7.0);
  EXPECT_EQ(data, nullptr);
}

TEST_F(WrapperTest, ResultsAreZeroWhenTheBodyStartsAndOtherOutputsUntouched) {
  driver->SetInitialized(true);
  Link();
  for (const MemberFacts& m : com_catalogue::Members()) {
    // Rows without pointers have no output to look at.
    if (!m.wrapped || m.pointerCount == 0) continue;
    SCOPED_TRACE(Key(m));
    com_test::Script& script = ScriptOf(m);
    // The body fails without touching its outputs, so whatever the caller finds afterwards was put
    // there by the wrapper.
    script.body = [](const std::string&) { return E_FAIL; };
    script.retval_zero.clear();
    bool untouched = false;
    EXPECT_EQ(m.call(ObjectOf(m), -1, &untouched), E_FAIL) << "the body's HRESULT unchanged";
    if (m.hasRetval) {
      // The script notes at the start of a body whether the result is zero. A single true
      // therefore says two things: the body ran once, and the zeroing came before it.
      EXPECT_EQ(script.retval_zero, std::vector<bool>{true});
      EXPECT_FALSE(untouched) << "a failing body leaves the zero, not the caller's value";
    } else {
      EXPECT_TRUE(untouched) << "[out] and [in,out] parameters as the caller passed them";
    }
    script.body = nullptr;
  }
}

// A body reporting an error names its member's declaring interface, on the driver and on items.
TEST_F(WrapperTest, ErrorInformationNamesTheDeclaringInterface) {
  driver->SetInitialized(true);
  Link();
  for (const MemberFacts& m : com_catalogue::Members()) {
    if (!m.wrapped) continue;
    SCOPED_TRACE(Key(m));
    CNode& node = NodeOf(m);
    // The body does not say which interface it belongs to, so the GUID in the error has to come
    // from the call that is running.
    ScriptOf(m).body = [&](const std::string&) {
      return node.ReportError(kMsgInvalidValue, {"x", "y", "z"});
    };
    bool untouched = false;
    // Any failure code will do here; the interface in the error information is what is tested.
    EXPECT_TRUE(FAILED(m.call(ObjectOf(m), -1, &untouched)));
    EXPECT_EQ(TakeError().guid, m.iid);
    // The lambda refers to this round's node, so it is taken out before the round ends.
    ScriptOf(m).body = nullptr;
  }
}

TEST_F(WrapperTest, AThrowingBodyLeavesTheObjectUnlockedAndTheStackEmpty) {
  driver->SetInitialized(true);
  ComPtr<IZELKScanner> scanner;
  ASSERT_EQ(driver.As(&scanner), S_OK);
  // A C++ exception must not cross the COM boundary; the wrapper turns this one into E_UNEXPECTED.
  driver->body = [](const std::string&) -> HRESULT { throw std::runtime_error("body failed"); };
  double delay = 5.0;
  EXPECT_EQ(scanner->get_Delay(&delay), E_UNEXPECTED);
  // The 5.0 is gone although the body never wrote: the result was zeroed before the body ran.
  EXPECT_EQ(delay, 0.0);
  EXPECT_THROW(driver->GetCallContext(), HresultError);

  // Without the throwing body Abort can return S_OK, which leaves the lock as the only thing that
  // could hold it up.
  driver->body = nullptr;
  // This needs a second thread. The lock is re-entrant, so the thread that made the failing call
  // would get in again even if the lock had been left held.
  auto other = std::async(std::launch::async, [&] { return scanner->Abort(); });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the lock was left";
  EXPECT_EQ(other.get(), S_OK);
}

// A body that calls a wrapper of its own object nests: the lock is re-entrant and each call
// pushes and pops its own context.
TEST_F(WrapperTest, NestedWrappersPushTheirOwnContexts) {
  driver->SetInitialized(true);
  ComPtr<IIviDriverUtility> utility;
  ASSERT_EQ(driver.As(&utility), S_OK);
  std::vector<std::string> seen;
  driver->body = [&](const std::string& name) -> HRESULT {
    // Noted before the nested call is made, so the outer entry comes first in seen, and each entry
    // pairs the body's name with the context on top at that moment.
    seen.push_back(name + " in " + driver->GetCallContext()->QualifiedName);
    // Reset runs this same lambda under its own name, which does not match, so the nesting ends at
    // depth two.
    if (name == "IIviDriverUtility_ResetWithDefaults") return utility->Reset();
    return S_OK;
  };
  EXPECT_EQ(utility->ResetWithDefaults(), S_OK);
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "IIviDriverUtility_ResetWithDefaults in IIviDriverUtility.ResetWithDefaults",
                      "IIviDriverUtility_Reset in IIviDriverUtility.Reset"}));
  // The stack is empty only if the inner and the outer call each popped what they pushed.
  EXPECT_THROW(driver->GetCallContext(), HresultError);
}

// An item takes its driver's lock: calls through the item and through the driver on two threads
// never run their bodies at the same time, and the item's calls push on its driver's stack.
TEST_F(WrapperTest, DriverAndItemOnTwoThreadsNeverOverlapInABody) {
  driver->SetInitialized(true);
  Link();
  // The number of bodies running now. It may only go between 0 and 1.
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  auto enter = [&] {
    // fetch_add returns the count before the addition, so anything but 0 means that another body
    // is still inside.
    if (inside.fetch_add(1) != 0) overlapped = true;
  };
  // The driver's first body holds on until the item's first call sleeps waiting for the lock.
  std::latch driver_inside(1);
  // Stays 0 until the item's thread stores its id; the driver's body watches this variable.
  std::atomic<pid_t> item_caller{0};
  std::atomic<bool> first_on_driver{true};
  driver->body = [&](const std::string&) -> HRESULT {
    enter();
    // exchange hands out true once, so only the first of the 200 driver calls waits.
    if (first_on_driver.exchange(false)) {
      // Opened from inside the body, while the driver's lock is held, so the item's first call is
      // sure to meet a held lock. Otherwise one thread could finish its 200 calls before the other
      // began, and the test would show nothing.
      driver_inside.count_down();
      EXPECT_TRUE(testing_support::WaitUntilBlocked(item_caller));
    }
    // The count stays at 1 during the wait above, so an item body that got past the lock would see
    // it and set overlapped.
    inside.fetch_sub(1);
    return S_OK;
  };
  item->body = [&](const std::string&) -> HRESULT {
    enter();
    inside.fetch_sub(1);
    return S_OK;
  };
  ComPtr<IZELKScannerDmmLimit> limit;
  ComPtr<IZELKScannerArmAlarm> alarm;
  ASSERT_EQ(driver.As(&limit), S_OK);
  ASSERT_EQ(item.As(&alarm), S_OK);
  // Stops at the first failure; true means that all 200 calls succeeded.
  auto calls = [](auto call) {
    for (int i = 0; i < 200; ++i) {
      if (FAILED(call())) return false;
    }
    return true;
  };
  auto on_driver =
      std::async(std::launch::async, [&] { return calls([&] { return limit->put_High(1.0); }); });
  auto on_item = std::async(std::launch::async, [&] {
    driver_inside.wait();
    // Published after the latch and before the first call, so the thread being watched is the one
    // about to block.
    item_caller = testing_support::ThisThreadId();
    return calls([&] { return alarm->put_Period(2.0); });
  });
  // Both futures are collected before overlapped and the reached lists are read, so no body is
  // still running by then.
  EXPECT_TRUE(on_driver.get());
  EXPECT_TRUE(on_item.get());
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(driver->reached.size(), 200u);
  EXPECT_EQ(item->reached.size(), 200u);
}

// An item whose driver has closed answers every member, even the one without the init check,
// with the not-connected error made by the wrapper itself: its own interface, the driver's
// ProgID, and nothing reached through the missing parent.
TEST_F(WrapperTest, ADetachedItemFailsWithoutItsDriver) {
  // No Link here: the item is as the fixture made it.
  int tested = 0;
  for (const MemberFacts& m : com_catalogue::Members()) {
    if (OnDriver(m)) continue;
    SCOPED_TRACE(Key(m));
    bool untouched = false;
    EXPECT_EQ(m.call(ObjectOf(m), -1, &untouched), kNotConnected);
    const ErrorSeen error = TakeError();
    EXPECT_EQ(error.description, kNotConnectedText);
    EXPECT_EQ(error.source, "ZELKScanner.ZELKScanner.1");
    EXPECT_EQ(error.guid, m.iid);
    EXPECT_TRUE(untouched);
    ++tested;
  }
  // The item's share of the wrappers, 275 - 207.
  EXPECT_EQ(tested, 68);
  EXPECT_TRUE(item->reached.empty());

  // Linked, it pushes on its driver's stack and reports through it; unlinked again, it is
  // detached again.
  Link();
  ComPtr<IZELKScannerSwitchChannel> channel;
  ASSERT_EQ(item.As(&channel), S_OK);
  // The driver was not marked initialised in this test, yet the call succeeds: for an item, the
  // link is what lets it through.
  EXPECT_EQ(channel->put_IsSourceChannel(VARIANT_TRUE), S_OK);
  EXPECT_EQ(item->reached,
            std::vector<std::string>{"IZELKScannerSwitchChannel_put_IsSourceChannel"});
  EXPECT_THROW(driver->GetCallContext(), HresultError);
  item->Unlink();
  VARIANT_BOOL source = VARIANT_TRUE;
  EXPECT_EQ(channel->get_IsSourceChannel(&source), kNotConnected);
  // The refusal comes before the zeroing, so the caller's value is still there.
  EXPECT_EQ(source, VARIANT_TRUE);
}

}  // namespace
