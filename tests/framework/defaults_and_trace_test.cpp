// The driver root's inherent defaults, trace listeners and the periodic flush.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/com/classes.h"
#include "platform/com/errorinfo.h"
#include "platform/com/system.h"
#include "tests/framework/test_driver.h"

namespace {

using namespace framework_test;


// The qualified calls such as `CDriver::get_Description` bypass virtual dispatch, so the
// framework's own defaults answer even if the test driver overrides them. The first half runs on a
// driver that was never opened; the second opens it simulating, where the instrument queries
// answer without an instrument.
TEST(DefaultsTest, GettersNotSupportedReportsAndSimulateAnswers) {
  auto driver = NewDriver();
  driver->driverInfo.description = "ZELKScanner IVI-COM / IVI-C driver";
  driver->driverInfo.vendor = "WYQ Vezodudovid Corporation";
  Bstr text;
  ASSERT_EQ(driver->CDriver::get_Description(text.Put()), S_OK);
  EXPECT_EQ(text.Utf8(), "ZELKScanner IVI-COM / IVI-C driver [Compiled for 64-bit.]");
  // Switching the check off is accepted because it changes nothing; only asking for the feature is
  // refused.
  EXPECT_EQ(driver->CDriver::put_InterchangeCheck(VARIANT_FALSE), S_OK);
  EXPECT_EQ(driver->CDriver::put_InterchangeCheck(VARIANT_TRUE), MakeHresult(0x80047013));
  EXPECT_EQ(TakeDescription(),
            "ZELKScanner: Does not support this class-compliant feature: Enumeration value "
            "'VARIANT_TRUE' passed as the value for parameter 'val' in method 'put_InterchangeCheck'.");
  EXPECT_EQ(driver->CDriver::ClearInterchangeWarnings(), MakeHresult(0x80047011));
  // The 7 makes the write visible: the getter fails and still sets its output to 0. The 5 in
  // `code` below serves the same end for ErrorQuery.
  LONG handle = 7;
  EXPECT_EQ(driver->CDriver::get_NativeCHandle(&handle), MakeHresult(0x80047012));
  EXPECT_EQ(handle, 0);
  ASSERT_EQ(driver->CDriver::GetNextCoercionRecord(text.Put()), S_OK);
  EXPECT_EQ(text.Utf8(), "") << "record coercions off";

  ASSERT_EQ(driver->Open(/*simulate_at_start=*/true), S_OK);
  LONG code = 5;
  Bstr message;
  EXPECT_EQ(driver->CDriver::ErrorQuery(&code, message.Put()), S_OK);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(message.Utf8(), "No error.");
  EXPECT_EQ(driver->CDriver::SelfTest(&code, message.Put()), S_OK);
  EXPECT_EQ(message.Utf8(), "Selftest passed");
  ASSERT_EQ(driver->CDriver::get_InstrumentManufacturer(text.Put()), S_OK);
  EXPECT_EQ(text.Utf8(), "WYQ Vezodudovid Corporation") << "the vendor when simulating";
  // The simulated firmware revision is "Sim" followed by the driver's own revision.
  ASSERT_EQ(driver->CDriver::get_InstrumentFirmwareRevision(text.Put()), S_OK);
  EXPECT_EQ(text.Utf8(), "Sim3.13.0.0");
  // Simulation does not excuse a null pointer; the argument is checked there too.
  EXPECT_EQ(driver->CDriver::ErrorQuery(&code, nullptr), MakeHresult(0x80047058));
  EXPECT_EQ(TakeDescription(), "ZELKScanner: Null pointer passed for method 'ErrorQuery', parameter 'ErrorMessage'.");
  driver->Close();
}

// A listener counting the OnTraceEvent calls it receives.
class Listener : public ComObjectRoot, public IDispatch {
 public:
  // Static because the test registers only `Create` and never gets hold of the listener objects.
  // The events of both registered classes therefore end up in this one list.
  static inline std::vector<std::string> received;
  static std::span<const InterfaceEntry> InterfaceTable() {
    static constexpr InterfaceEntry table[] = {InterfaceEntry::Of<Listener, IDispatch>()};
    return table;
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    if (std::u16string_view(names[0]) != u"OnTraceEvent") return DISP_E_UNKNOWNNAME;
    *ids = 1;
    return S_OK;
  }
  // Dispatch arguments arrive in reverse order, so `rgvarg[0]` is the last of the four, the XML
  // text, and `rgvarg[1]` the one before it. Events whose third argument is not 1 are not counted.
  HRESULT Invoke(DISPID, REFIID, LCID, USHORT, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    if (params->cArgs == 4 && params->rgvarg[1].lVal == 1) received.push_back(Utf8FromBstr(params->rgvarg[0].bstrVal));
    return S_OK;
  }
  static HRESULT Create(REFIID iid, void** out) {
    ComObject<Listener>* l = nullptr;
    HRESULT hr = ComObject<Listener>::CreateInstance(&l);
    if (FAILED(hr)) return hr;
    // QueryInterface adds the caller's reference and the Release below drops the one from
    // creation. On success only the caller's is left; on failure the object goes away.
    hr = l->QueryInterface(iid, out);
    l->Release();
    return hr;
  }
};

// Two listener classes are registered under one category, and the driver finds them there by
// itself. The second round shows that Close lets the listeners go: kept ones would raise the count
// to 4 and deliver events twice.
TEST(TraceListenersTest, EachReceivesEachTopLevelCallOnceAlsoAfterASecondInitialize) {
  // The process id in the name keeps test processes running side by side out of each other's
  // directory.
  auto dir = std::filesystem::temp_directory_path() / ("zelk_listen_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  ClassCookie a = RegisterComClass({MakeGuid("{5E1C0A00-7E57-4D00-8000-0000000011A1}"), "", &Listener::Create,
                                    {CATID_ZelkTraceListeners}});
  ClassCookie b = RegisterComClass({MakeGuid("{5E1C0A00-7E57-4D00-8000-0000000011A2}"), "", &Listener::Create,
                                    {CATID_ZelkTraceListeners}});
  auto driver = NewDriver();
  static const CCallContext init(IIviDriver::kIid, "IIviDriver", "Initialize");
  static const CCallContext close(IIviDriver::kIid, "IIviDriver", "Close");
  static const CCallContext outer(IIviDriver::kIid, "IIviDriver", "Outer");
  Bstr resource(std::string("TCPIP::1.1.1.1::INSTR"));
  Bstr options("Simulate=true,DriverSetup=Trace=true,TraceName=" + (dir / "t").string());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(driver->Call(init, false, [&] { return driver->Initialize(resource.Get(), 0, 0, options.Get()); }), S_OK);
    EXPECT_EQ(driver->GetTraceManager()->ListenerCount(), 2u);
    // Drops what arrived up to here, so that the size checked below belongs to the outer call
    // alone.
    Listener::received.clear();
    ComPtr<IIviDriverOperation> op;
    driver.As(&op);
    // The call through `op` enters a wrapper while Outer is still running. It raises no event of
    // its own; its element is found inside the text of the outer one.
    driver->Call(outer, true, [&] { return op->put_RangeCheck(VARIANT_TRUE); });  // a nested call
    ASSERT_EQ(Listener::received.size(), 2u) << "one event per listener for the outer call only";
    EXPECT_EQ(Listener::received[0].rfind("<Method Name=\"Outer\"", 0), 0u) << Listener::received[0];
    EXPECT_NE(Listener::received[0].find("<Method Name=\"put_RangeCheck\""), std::string::npos);
    driver->Call(close, true, [&] { return driver->Close(); });
  }
  // Classes left registered would be found by drivers that later tests in this process initialize.
  UnregisterComClass(a);
  UnregisterComClass(b);
  std::filesystem::remove_all(dir);
}

// Time moves only when the test changes `seconds`. The start value lies far more than a minute
// after 0, which makes the very first flush due.
class StepClock : public Clock {
 public:
  std::int64_t seconds = 1000000;
  std::int64_t PerformanceCounter() override { return 1; }
  std::int64_t PerformanceFrequency() override { return 1; }
  std::int64_t UnixMilliseconds() override { return seconds * 1000; }
};

TEST(PeriodicFlushTest, SizeLimitAndInterval) {
  auto dir = std::filesystem::temp_directory_path() / ("zelk_flush_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  StepClock clock;
  // The clock in use is a global setting and this one lives on the stack, so it has to be taken
  // back before the test returns.
  SetClock(&clock);
  struct Case {
    const char* what;
    std::int32_t limit;
    CTraceManager::State after_first;
  };
  const Case cases[] = {
      {"size limit 0 stops at the first flush", 0, CTraceManager::kStopped},
      {"a negative limit never stops", -1, CTraceManager::kOpen},
      {"a large limit does not stop", 1000000, CTraceManager::kOpen},
  };
  // Each case uses a new manager, so its last flush time is 0 again and the first PeriodicFlush
  // really checks the size.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTraceManager m;
    m.SetTraceName((dir / "flush").string());
    m.SetEnabled(true);
    m.SetSizeLimit(c.limit);
    ASSERT_EQ(m.Open(), S_OK);
    EXPECT_EQ(m.PeriodicFlush(), S_OK) << "the first call flushes: the last flush time starts at 0";
    EXPECT_EQ(m.GetState(), c.after_first);
    m.Close();
  }
  CTraceManager m;
  m.SetTraceName((dir / "interval").string());
  m.SetEnabled(true);
  ASSERT_EQ(m.Open(), S_OK);
  EXPECT_EQ(m.PeriodicFlush(), S_OK);
  // Set only after the first flush has recorded its time. From now on the next flush that is
  // really carried out must stop the trace, so the state tells whether one took place.
  m.SetSizeLimit(0);
  clock.seconds += 59;
  EXPECT_EQ(m.PeriodicFlush(), S_OK);
  EXPECT_EQ(m.GetState(), CTraceManager::kOpen) << "less than a minute: no check";
  // Together with the 59 seconds before, exactly 60 have passed, which is already enough.
  clock.seconds += 1;
  EXPECT_EQ(m.PeriodicFlush(), S_OK);
  EXPECT_EQ(m.GetState(), CTraceManager::kStopped);
  m.Close();
  SetClock(nullptr);
  std::filesystem::remove_all(dir);
}

}  // namespace
