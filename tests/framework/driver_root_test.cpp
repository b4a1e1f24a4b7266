// The driver root: flags, lookups, initial settings, call contexts and wrappers re-entering
// the object's own lock.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/com/errorinfo.h"
#include "tests/framework/test_driver.h"

namespace {

using namespace framework_test;


// Tests reach the driver in two ways. Operation() gives an interface whose methods are wrappers,
// which refuse an uninitialized driver and run the body within a call context. Calls written
// `driver->CDriver::...` go straight to the framework's implementation and skip all that. TearDown
// closes whatever a test left open.
class DriverRootTest : public ::testing::Test {
 protected:
  void SetUp() override { driver = NewDriver(); }
  void TearDown() override {
    if (driver->IsInitialized()) driver->Close();
  }
  // The returned pointer owns a reference, which counts in RefCount() as long as the caller keeps
  // it.
  ComPtr<IIviDriverOperation> Operation() {
    ComPtr<IIviDriverOperation> op;
    EXPECT_EQ(driver.As(&op), S_OK);
    return op;
  }
  ComPtr<ComObject<TestDriver>> driver;
};

// The driver takes over the cache object, so the count is kept outside it, where the test can
// still read it.
class CountingCache : public IAttributeCache {
 public:
  explicit CountingCache(int* count) : count_(count) {}
  void Invalidate() override { ++*count_; }

 private:
  int* count_;
};

TEST_F(DriverRootTest, FlagSettersThroughTheirWrappers) {
  ASSERT_EQ(driver->Open(/*simulate_at_start=*/true), S_OK);
  int invalidated = 0;
  driver->RegisterAttributeCache(std::make_unique<CountingCache>(&invalidated));
  auto op = Operation();
  // Switching caching on leaves the registered caches alone; only switching it off makes them drop
  // their values.
  EXPECT_EQ(op->put_Cache(VARIANT_TRUE), S_OK);
  EXPECT_EQ(invalidated, 0);
  EXPECT_EQ(op->put_Cache(VARIANT_FALSE), S_OK);
  EXPECT_EQ(invalidated, 1) << "switching caching off invalidates every attribute";
  // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so the getter has to write for the check to pass.
  VARIANT_BOOL value = 7;
  EXPECT_EQ(op->get_Cache(&value), S_OK);
  EXPECT_EQ(value, VARIANT_FALSE);

  // The 2 is not stored as it came: the getter answers VARIANT_TRUE, which is -1.
  EXPECT_EQ(op->put_RangeCheck(2), S_OK) << "any non-zero value is true";
  EXPECT_EQ(op->get_RangeCheck(&value), S_OK);
  EXPECT_EQ(value, VARIANT_TRUE);

  EXPECT_EQ(op->put_QueryInstrumentStatus(VARIANT_TRUE), S_OK) << "simulating: nothing is asked";
  // Repeating the current state is accepted. Leaving simulation is refused because the driver was
  // opened simulating.
  EXPECT_EQ(op->put_Simulate(VARIANT_TRUE), S_OK);
  EXPECT_EQ(op->put_Simulate(VARIANT_FALSE), MakeHresult(0x80047062));
  EXPECT_EQ(TakeDescription(), "ZELKScanner: The simulation state cannot be changed.");
  EXPECT_TRUE(driver->GetSimulate());
}

// The counterpart to the refusal above: the state at the start decides, not the present one, so a
// simulation switched on later can be switched off again.
TEST_F(DriverRootTest, SimulationOffAtStartMayBeSwitchedEitherWay) {
  ASSERT_EQ(driver->Open(false), S_OK);
  auto op = Operation();
  EXPECT_EQ(op->put_Simulate(VARIANT_TRUE), S_OK);
  EXPECT_EQ(op->put_Simulate(VARIANT_FALSE), S_OK);
}

TEST_F(DriverRootTest, StatusQueriesWithoutAnIoSessionFailCleanly) {
  ASSERT_EQ(driver->Open(false), S_OK);
  // The qualified name picks the framework's version although the test driver has its own. The
  // setter below reaches the test driver's answer and therefore succeeds.
  EXPECT_EQ(driver->CDriver::ClearStatus(), MakeHresult(0x80044214))
      << "the framework's default clears the status through the I/O session";
  EXPECT_EQ(TakeDescription(), "ZELKScanner: IO error: IO not available.");
  EXPECT_EQ(Operation()->put_QueryInstrumentStatus(VARIANT_TRUE), S_OK)
      << "a driver without I/O session answers ClearStatus itself";
}

// The driver is never opened here, so the wrapper must answer with its own error before the
// setter's body runs.
TEST_F(DriverRootTest, WrappersRefuseBeforeInitialisation) {
  EXPECT_EQ(Operation()->put_Cache(VARIANT_TRUE), MakeHresult(0x8004701D));
  EXPECT_EQ(TakeDescription(), "ZELKScanner: A connection to the instrument has not been established.");
}

TEST_F(DriverRootTest, GettersReportNullPointers) {
  struct Case {
    const char* method;
    std::function<HRESULT()> call;
  };
  const Case cases[] = {
      {"get_Cache", [&] { return driver->CDriver::get_Cache(nullptr); }},
      {"get_Simulate", [&] { return driver->CDriver::get_Simulate(nullptr); }},
      {"get_Revision", [&] { return driver->CDriver::get_Revision(nullptr); }},
      {"get_DriverSetup", [&] { return driver->CDriver::get_DriverSetup(nullptr); }},
  };
  // The description names the method that was called, so each getter has to pass its own name when
  // it reports; a name copied from a neighbour would fail here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    EXPECT_EQ(c.call(), MakeHresult(0x80047058));
    EXPECT_EQ(TakeDescription(), std::string("ZELKScanner: Null pointer passed for method '") +
                                     c.method + "', parameter 'val'.");
  }
  Bstr revision, setup;
  driver->SetDriverSetupText("Model=kq5417-dmm");
  EXPECT_EQ(driver->CDriver::get_Revision(revision.Put()), S_OK);
  EXPECT_EQ(driver->CDriver::get_DriverSetup(setup.Put()), S_OK);
  EXPECT_EQ(revision.Utf8(), "3.13.0.0");
  EXPECT_EQ(setup.Utf8(), "Model=kq5417-dmm");
  EXPECT_EQ(driver->CDriver::LockObject(), MakeHresult(0x80047011));
  EXPECT_EQ(TakeDescription(),
            "ZELKScanner: Does not support this class-compliant feature: method 'LockObject'.");
}

TEST_F(DriverRootTest, NameLookups) {
  // A physical name may carry a qualifier before "!!". The lookup returns only what follows the
  // separator, here "b".
  driver->MapVirtual("CH1", "a!!b");
  driver->MapVirtual("Mixed", "PhysX");
  // Publishing decides the qualified lookup: "p1" comes back as "Channel!!p1", while "p2", never
  // published, comes back bare.
  driver->Publish("Channel!!p1");
  struct Case {
    const char* what;
    std::string got;
    const char* expected;
  };
  // The lookups run while this array is built, before the loop starts. The loop only compares, so
  // a lookup that throws would not be labelled with its case.
  const Case cases[] = {
      {"mapped, cut after !!", driver->GetPhysicalName("ch1"), "b"},
      {"unmapped with !!", driver->GetPhysicalName("Xy!!z"), "z"},
      {"unmapped", driver->GetPhysicalName("Plain"), "Plain"},
      {"virtual, any case", driver->GetVirtualName("PHYSX"), "Mixed"},
      {"virtual, unknown", driver->GetVirtualName("Other"), "Other"},
      {"two-argument virtual", driver->GetVirtualName("Channel", "physx"), "Mixed"},
      {"qualified, published", driver->GetQualifiedPhysicalName("Channel", "p1"), "Channel!!p1"},
      {"qualified, unpublished", driver->GetQualifiedPhysicalName("Channel", "p2"), "p2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got, c.expected);
  }
}

// The text is a newly allocated BSTR owned by the VARIANT, so the caller must release it with
// VariantClear.
VARIANT Text(const char* s) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = BstrFromUtf8(s);
  return v;
}

// VT_I2 has its own 16-bit member in the union; every other type goes to the 32-bit `lVal`, so
// only types stored there may be passed.
VARIANT Integer(VARTYPE vt, LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  if (vt == VT_I2) v.iVal = static_cast<SHORT>(value);
  else v.lVal = value;
  return v;
}

// Typed getters convert in one direction: the text "12" can be read as 12 or 12.0, but the integer
// 5 is not given out as text. Names match in any letter case, and the untyped getter returns the
// value in the type it was stored with.
TEST_F(DriverRootTest, TypedInitialSettings) {
  VARIANT text = Text("12"), number = Integer(VT_I4, 5), flag = Integer(VT_I2, -1), word = Text("yes");
  driver->SetInitialSetting("Count", text);
  driver->SetInitialSetting("Number", number);
  driver->SetInitialSetting("Flag", flag);
  driver->SetInitialSetting("Word", word);
  LONG i = 0;
  double d = 0;
  bool b = false;
  std::string s;
  EXPECT_TRUE(driver->GetInitialSettingInt("count", &i));
  EXPECT_EQ(i, 12);
  EXPECT_TRUE(driver->GetInitialSettingReal("COUNT", &d));
  EXPECT_EQ(d, 12.0);
  EXPECT_FALSE(driver->GetInitialSettingString("number", &s)) << "stored as an integer";
  EXPECT_TRUE(driver->GetInitialSettingBool("flag", &b));
  EXPECT_TRUE(b);
  EXPECT_FALSE(driver->GetInitialSettingInt("word", &i)) << "no number";
  EXPECT_FALSE(driver->GetInitialSettingInt("missing", &i));
  Variant raw;
  EXPECT_TRUE(driver->GetInitialSetting("Flag", raw.Get()));
  EXPECT_EQ(raw.Get()->vt, VT_I2);
  EXPECT_EQ(raw.Get()->iVal, -1);

  // The integer stored as "Model" is passed over, so the name from SetModel stays. The text stored
  // as "MODEL" later takes the same entry's place and is applied.
  driver->SetInitialSetting("Model", number);
  driver->SetModel("kq5417-8258");
  driver->ApplyInitialModelSetting();
  driver->SetInitialized(true);
  EXPECT_EQ(driver->GetModel(), "kq5417-8258") << "a number is no model";
  VARIANT model = Text("kq5417-8176");
  driver->SetInitialSetting("MODEL", model);
  driver->ApplyInitialModelSetting();
  EXPECT_EQ(driver->GetModel(), "kq5417-8176");
  // Put back because Open never ran: TearDown would otherwise see an initialized driver and close
  // it.
  driver->SetInitialized(false);
  // The test still owns the VARIANTs it passed to SetInitialSetting and releases their texts
  // itself.
  for (VARIANT* v : {&text, &number, &flag, &word, &model}) VariantClear(v);
}

// Only a leading "get_" or "put_" in exactly this spelling is removed. "put_" alone leaves nothing
// after the dot, while "Get_X", "PUT_X" and "get" stay whole.
TEST(CallContextTest, QualifiedNames) {
  struct Case {
    const char* method;
    const char* qualified;
  };
  const Case cases[] = {
      {"get_Initialized", "IIviDriver.Initialized"},
      {"put_Cache", "IIviDriver.Cache"},
      {"Initialize", "IIviDriver.Initialize"},
      {"put_", "IIviDriver."},
      {"Get_X", "IIviDriver.Get_X"},
      {"PUT_X", "IIviDriver.PUT_X"},
      {"get", "IIviDriver.get"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CCallContext(IIviDriver::kIid, "IIviDriver", c.method).QualifiedName, c.qualified);
  }
}

// The tests compare addresses of contexts, not their contents, so both objects must outlive every
// call that uses them. Their interface ids differ, which lets the GUID in the error info show
// whose context was used.
const CCallContext kOuter(IIviDriver::kIid, "IIviDriver", "Initialize");
const CCallContext kItemMethod(MakeGuid("{5E1C0A00-7E57-4D00-8000-00000000E001}"), "ITestChannel",
                               "get_Name");

// Reset is called through its wrapper from within the outer call, so two contexts are active when
// the error is reported. The innermost one gives the error its interface id, and once Reset
// returns the outer one must be current again.
TEST_F(DriverRootTest, NestedCallsReportTheInnerInterfaceAndUncoverTheOuter) {
  ASSERT_EQ(driver->Open(), S_OK);
  EXPECT_THROW(driver->GetCallContext(), HresultError) << "no call in progress";
  driver->reset_body = [&] { return driver->ReportErrorWithText(kMsgResetFailed, "", {}); };
  const CCallContext* after_inner = nullptr;
  HRESULT hr = driver->Call(kOuter, false, [&] {
    ComPtr<IIviDriverUtility> utility;
    driver.As(&utility);
    HRESULT inner = utility->Reset();
    // Read after Reset has returned but while the outer body still runs, the only moment at which
    // uncovering can be seen.
    after_inner = driver->GetCallContext();
    return inner;
  });
  EXPECT_EQ(hr, MakeHresult(0x8004705F));
  GUID guid;
  EXPECT_EQ(TakeDescription(&guid), "ZELKScanner: Instrument reset failed.");
  // The outer call passes the failure on without replacing the error info recorded further in.
  EXPECT_EQ(guid, IIviDriverUtility::kIid);
  EXPECT_EQ(after_inner, &kOuter);
  EXPECT_THROW(driver->GetCallContext(), HresultError) << "empty again";
}

// The driver's call is held open in another thread while a call on one of its items runs here from
// start to end. Neither thread may see the other's context, even though the item's error is
// reported through the driver object. The item's call must not need the lock held by the driver's
// call, or this would hang.
TEST_F(DriverRootTest, TwoThreadsKeepTheirContextsApart) {
  driver->names = {{kChannelClass, {"CH1"}}};
  ASSERT_EQ(driver->Open(), S_OK);
  auto* item = static_cast<TestChannel*>(driver->Child(kChannelClass, 0));
  std::promise<void> driver_call_running, item_call_done;
  std::thread driver_thread([&] {
    driver->Call(kOuter, false, [&] {
      driver_call_running.set_value();
      item_call_done.get_future().wait();
      EXPECT_EQ(driver->GetCallContext(), &kOuter) << "the item's call never shows here";
      return S_OK;
    });
  });
  // The item's call may begin only once the driver's context is in place; otherwise the two might
  // never overlap.
  driver_call_running.get_future().wait();
  const CCallContext* seen = nullptr;
  HRESULT hr = item->Call(kItemMethod, [&] {
    seen = item->GetCallContext();
    return driver->ReportErrorWithText(kMsgUnknownChannelName, "", {});
  });
  // Has to come before the join: the driver's thread waits for this signal and would never end
  // without it.
  item_call_done.set_value();
  driver_thread.join();
  EXPECT_EQ(seen, &kItemMethod);
  EXPECT_EQ(hr, MakeHresult(0x80047020));
  GUID guid;
  TakeDescription(&guid);
  EXPECT_EQ(guid, kItemMethod.InterfaceId);
}

// Here the call begun first also ends first, so contexts are not removed in the reverse order of
// their arrival. Simply removing the newest one would take the item's context away while its call
// still runs.
TEST_F(DriverRootTest, ACallEndingUnderAnotherThreadsLaterCallTakesOnlyItsOwnContext) {
  driver->names = {{kChannelClass, {"CH1"}}};
  ASSERT_EQ(driver->Open(), S_OK);
  auto* item = static_cast<TestChannel*>(driver->Child(kChannelClass, 0));
  std::promise<void> driver_call_running, item_call_running;
  std::thread driver_thread([&] {
    driver->Call(kOuter, false, [&] {
      driver_call_running.set_value();
      item_call_running.get_future().wait();
      return S_OK;  // ends while the item's call, begun after it, still runs
    });
  });
  driver_call_running.get_future().wait();
  const CCallContext* seen = nullptr;
  item->Call(kItemMethod, [&] {
    item_call_running.set_value();
    // Joining inside the item's body makes sure that the driver's call has ended and removed its
    // context before the item looks for its own.
    driver_thread.join();
    seen = item->GetCallContext();
    return S_OK;
  });
  EXPECT_EQ(seen, &kItemMethod);
  EXPECT_THROW(driver->GetCallContext(), HresultError) << "both popped";
}

// ResetWithDefaults calls Reset and then the six flag setters through their wrappers while it
// already holds the object's lock. Each wrapper locks again in the same thread, so a lock that
// could not be re-entered would block forever.
TEST_F(DriverRootTest, ApplyInitialOperationSettingsReentersTheObjectLock) {
  ASSERT_EQ(driver->Open(), S_OK);
  driver->SetInitialFlags(/*cache_on=*/false, /*simulate_on=*/false);
  bool other_thread_locked_out = false;
  driver->reset_body = [&] {
    // The attempt needs a thread of its own, as the thread holding the lock could take it once
    // more. Joining at once makes the result complete before the body returns.
    std::thread([&] {
      other_thread_locked_out = !driver->ObjectLock()->mutex->try_lock();
    }).join();
    return S_OK;
  };
  // Removes entries from before, so that the comparison below covers this one call.
  driver->log.clear();
  ComPtr<IIviDriverUtility> utility;
  ASSERT_EQ(driver.As(&utility), S_OK);
  EXPECT_EQ(utility->ResetWithDefaults(), S_OK);
  EXPECT_TRUE(other_thread_locked_out);
  EXPECT_EQ(driver->log,
            (std::vector<std::string>{"Reset", "put_Cache", "put_InterchangeCheck",
                                      "put_QueryInstrumentStatus", "put_RangeCheck",
                                      "put_RecordCoercions", "put_Simulate"}));
  EXPECT_FALSE(driver->GetCache());
  EXPECT_EQ(driver->RefCount(), 2u) << "ours and `utility`: the six interface references are gone";
}

// COM callers know only HRESULTs, so Call turns each exception into one: an HresultError gives its
// own code, bad_alloc gives E_OUTOFMEMORY and anything unknown E_UNEXPECTED. The context must be
// removed on this path too, or later calls would find a stale one.
TEST_F(DriverRootTest, ExceptionsNeverLeaveAWrapper) {
  ASSERT_EQ(driver->Open(), S_OK);
  struct Case {
    const char* what;
    std::function<HRESULT()> body;
    HRESULT expected;
  };
  // The return type is written out because a lambda that only throws would be deduced as returning
  // void and would not fit the function type.
  const Case cases[] = {
      {"out of memory", []() -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY},
      {"an HRESULT", []() -> HRESULT { throw HresultError(E_ACCESSDENIED); }, E_ACCESSDENIED},
      {"anything else", []() -> HRESULT { throw 42; }, E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(driver->Call(kOuter, false, c.body), c.expected);
    EXPECT_THROW(driver->GetCallContext(), HresultError) << "popped on the way out";
  }
}

}  // namespace

namespace {

using namespace framework_test;

// The type of the argument selects the format, hence the explicit LONG, BYTE and SHORT. A byte
// prints as a number, not as a character. Fifteen significant digits turn the double 0.1 into
// "0.1", while 0.1f shows its rounding error once widened. Wide text becomes UTF-8, so U+00E9
// takes two bytes.
TEST(InvalidValueTest, EachValueTypeHasItsFormat) {
  auto driver = NewDriver();
  struct Case {
    const char* what;
    std::function<HRESULT()> report;
    const char* value_text;
  };
  const Case cases[] = {
      {"32-bit zero", [&] { return driver->ReportInvalidValue("Initialize", "ResourceName", LONG{0}); }, "0"},
      {"byte", [&] { return driver->ReportInvalidValue("Initialize", "ResourceName", BYTE{200}); }, "200"},
      {"16-bit, sign-extended", [&] { return driver->ReportInvalidValue("Initialize", "ResourceName", SHORT{-5}); }, "-5"},
      {"double", [&] { return driver->ReportInvalidValue("Initialize", "ResourceName", 0.1); }, "0.1"},
      {"float, widened", [&] { return driver->ReportInvalidValue("Initialize", "ResourceName", 0.1f); },
       "0.100000001490116"},
      {"text", [&] { return driver->ReportInvalidValue("Initialize", "ResourceName", std::string("x y")); }, "x y"},
      {"wide text", [&] { return driver->ReportInvalidValue("Initialize", "ResourceName", std::u16string_view(u"\u00E9")); },
       "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No call is in progress here and the driver was never opened, so reporting must work without
    // a call context.
    EXPECT_EQ(c.report(), MakeHresult(0x80047010));
    EXPECT_EQ(TakeDescription(), std::string("ZELKScanner: Invalid value '") + c.value_text +
                                     "' for method 'Initialize', parameter 'ResourceName'.");
  }
}

}  // namespace
