// Initialize reading the configuration store through the real road: every branch of the
// lookup over an in-memory store.
#include <gtest/gtest.h>

#include "platform/com/errorinfo.h"
#include "tests/framework/test_driver.h"
#include "tests/support/config_store_fake.h"

namespace {

using namespace framework_test;
using testing_support::StoreContents;
using testing_support::StoreSession;
using testing_support::StoreSetting;


// Every test fills `store`, calls Init, and then asks the driver what it took from there. SetUp
// hands each test a fresh driver, and TearDown closes it only when Initialize succeeded, so a test
// of a failing Initialize needs no cleanup of its own.
class ConfigStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { driver = NewDriver(); }
  void TearDown() override {
    if (driver->IsInitialized()) driver->Close();
  }
  // `registered` ends with this function, so the store is registered for one Initialize call only.
  // What the getters answer afterwards is what the driver kept from that call.
  HRESULT Init(const std::string& name, const std::string& options = "") {
    testing_support::RegisteredStore registered(store);
    Bstr r(name), o(options);
    static const CCallContext context(IIviDriver::kIid, "IIviDriver", "Initialize");
    return driver->Call(context, false,
                        [&] { return driver->Initialize(r.Get(), 0, 0, o.Get()); });
  }
  // The getter's HRESULT is dropped, so a failing getter shows up only as an unexpected text in
  // the caller's comparison.
  std::string Text(HRESULT (CDriver::*get)(BSTR*)) {
    Bstr text;
    (driver.Get()->*get)(text.Put());
    return text.Utf8();
  }

  StoreContents store;
  ComPtr<ComObject<TestDriver>> driver;
};

// A complete session which the tests use as it is or spoil in one member. It names the module
// "ZELKScanner" without adding it to `store.modules`; a test that expects success adds that entry
// itself.
StoreSession ScannerSession() {
  StoreSession s;
  s.descriptor = "TCPIP::10.0.0.9::INSTR";
  s.cache = false;
  s.simulate = true;
  s.driver_setup = "Model=kq5417-8190, NumPhases:3";
  // The range runs from virtual index 1 to 3 and starts at physical index 10, so Ch1 to Ch3 stand
  // for CH10 to CH12. "Whole" has no range and maps as one name.
  s.virtual_names = {{"Ch", "CH", {{1, 3, 10}}}, {"Whole", "Relay7", {}}};
  // The blanks around "Flag" are deliberate: the setting is later found as "flag", so names are
  // trimmed and compared in any letter case.
  s.settings = {{" Flag ", "Boolean", "", 0, 0, true},
                {"Count", "Integer", "", 12, 0, false},
                {"Nested", "Structure", "", 0, 0, false}};
  s.module = "ZELKScanner";
  return s;
}

TEST_F(ConfigStoreTest, ADriverSessionConfiguresTheDriverAndTheOptionStringOverridesIt) {
  store.sessions["MyScanner"] = ScannerSession();
  store.modules["ZELKScanner"] = {{}, {"SwitchChannel!!CH1"}};
  // An empty process default location sends the driver to the master store. Where a test leaves
  // the location alone, /store/process.xml is read.
  store.process_default_location = "";
  // The option string contradicts the session on Cache only. Simulate is not mentioned, so the
  // session's value must survive.
  ASSERT_EQ(Init("MyScanner", "Cache=true"), S_OK) << TakeDescription();
  EXPECT_EQ(store.deserialized_from, "/store/master.xml") << "an empty default location";
  EXPECT_EQ(Text(&CDriver::get_LogicalName), "MyScanner");
  EXPECT_EQ(Text(&CDriver::get_IoResourceDescriptor), "TCPIP::10.0.0.9::INSTR");
  EXPECT_TRUE(driver->GetCache()) << "the option string wins";
  EXPECT_TRUE(driver->GetSimulate());
  EXPECT_EQ(driver->GetModel(), "kq5417-8190");
  // The setup text writes "Model=" but "NumPhases:", so both separators have to be understood, and
  // the key is found in any letter case.
  EXPECT_EQ(driver->GetDriverSetupValue("numphases"), "3");
  struct Pair {
    const char* name;
    const char* physical;
  };
  // The physical index is the start plus the distance from the range's minimum: CH3 gives 10 + (3
  // - 1) = 12.
  for (const Pair& p : {Pair{"ch1", "CH10"}, Pair{"CH3", "CH12"}, Pair{"whole", "Relay7"}}) {
    EXPECT_EQ(driver->GetPhysicalName(p.name), p.physical) << p.name;
  }
  // The way back is 11 - 10 + 1 = 2, and the answer carries the store's spelling "Ch", not that of
  // the question.
  EXPECT_EQ(driver->GetVirtualName("ch11"), "Ch2");
  bool flag = false;
  LONG count = 0;
  EXPECT_TRUE(driver->GetInitialSettingBool("flag", &flag));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(driver->GetInitialSettingInt("count", &count));
  EXPECT_EQ(count, 12);
  Variant nested;
  EXPECT_FALSE(driver->GetInitialSetting("nested", nested.Get())) << "structures are no settings";
  EXPECT_EQ(driver->GetQualifiedPhysicalName("SwitchChannel", "CH1"), "SwitchChannel!!CH1");
}

// No session has this name, so it is taken as the resource descriptor itself and the logical name
// stays empty. The model then comes from the module's own initial settings.
TEST_F(ConfigStoreTest, NoSessionButTheSoftwareModule) {
  store.modules["ZELKScanner"] = {{{"Model", "String", "kq5417-8258", 0, 0, false}}, {}};
  ASSERT_EQ(Init("TCPIP::1.2.3.4::INSTR", "Simulate=true"), S_OK);
  EXPECT_EQ(store.deserialized_from, "/store/process.xml");
  EXPECT_EQ(Text(&CDriver::get_LogicalName), "");
  EXPECT_EQ(driver->GetResourceDescriptor(), "TCPIP::1.2.3.4::INSTR");
  EXPECT_EQ(driver->GetModel(), "kq5417-8258") << "the initial setting model";
}

TEST_F(ConfigStoreTest, Failures) {
  struct Case {
    const char* what;
    std::function<void(StoreContents&)> script;
    HRESULT result;
    const char* description;
  };
  const Case cases[] = {
      {"neither session nor module", [](StoreContents&) {}, MakeHresult(0x80047000),
       "ZELKScanner: Unrecoverable failure.\r\nSoftware module could not be loaded from the IVI "
       "Configuration Store."},
      {"a member failing part way",
       [](StoreContents& s) {
         // The member's own HRESULT comes back unchanged and without a description, unlike the
         // errors the driver words itself.
         s.sessions["S"] = ScannerSession();
         s.sessions["S"].failing_member = "RangeCheck";
       },
       E_ACCESSDENIED, "<none>"},
      {"a range beyond 65536 indexes",
       [](StoreContents& s) {
         // 0 to 2147483647 would be 2147483648 indexes, far over the limit, so the range must be
         // refused before it is expanded.
         s.sessions["S"] = ScannerSession();
         s.sessions["S"].virtual_names = {{"Ch", "CH", {{0, 2147483647, 0}}}};
       },
       MakeHresult(0x80047010),
       "ZELKScanner: Invalid value 'Ch0-2147483647' for method 'LoadVirtualNames', parameter "
       "'VirtualRange'."},
      {"a physical index beyond 32 bits",
       [](StoreContents& s) {
         // Ch1 would still map to CH2147483647, the largest signed 32-bit value, but Ch2 would
         // need 2147483648.
         s.sessions["S"] = ScannerSession();
         s.sessions["S"].virtual_names = {{"Ch", "CH", {{1, 2, 2147483647}}}};
       },
       MakeHresult(0x80047010),
       "ZELKScanner: Invalid value 'Ch1-2' for method 'LoadVirtualNames', parameter 'VirtualRange'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store = StoreContents();
    c.script(store);
    driver = NewDriver();
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(Init("S"), c.result);
    EXPECT_EQ(TakeDescription(), c.description);
    EXPECT_FALSE(driver->IsInitialized());
  }
}

// A store that cannot be read lets Initialize go on with the plain descriptor, while a readable
// store lacking the module makes it fail, as the first case of Failures shows.
TEST_F(ConfigStoreTest, ADamagedStoreIsNoStore) {
  store.deserialize_fails = true;
  ASSERT_EQ(Init("TCPIP::5.6.7.8::INSTR"), S_OK);
  EXPECT_EQ(driver->GetResourceDescriptor(), "TCPIP::5.6.7.8::INSTR");
}

// With minimum 5 and maximum 4 the range is empty, not an error. The lookup finds no mapping and
// hands "ch5" back unchanged.
TEST_F(ConfigStoreTest, ARangeWithMaxBelowMinAddsNothing) {
  store.sessions["S"] = ScannerSession();
  store.sessions["S"].virtual_names = {{"Ch", "CH", {{5, 4, 1}}}};
  store.modules["ZELKScanner"] = {};
  ASSERT_EQ(Init("S"), S_OK);
  EXPECT_EQ(driver->GetPhysicalName("ch5"), "ch5");
}

TEST_F(ConfigStoreTest, AnItemThatDoesNotAnswerItsTypesInterfaceEndsTheReading) {
  struct Case {
    const char* type;
    HRESULT result;
  };
  for (const Case& c : {Case{"String", E_POINTER}, Case{"integer", E_POINTER}, Case{"REAL", E_POINTER},
                        Case{"Boolean", E_POINTER}, Case{"Structure", S_OK}}) {
    SCOPED_TRACE(c.type);
    store = StoreContents();
    store.sessions["S"] = ScannerSession();
    StoreSetting odd{"Odd", c.type, "", 0, 0, false};
    odd.answers_type = false;
    // The odd item stands between two good ones, so the outcome shows where reading ended: "Flag"
    // is there in every case, "Later" only when the odd item was passed over.
    store.sessions["S"].settings = {{" Flag ", "Boolean", "", 0, 0, true}, odd, {"Later", "Integer", "", 5, 0, false}};
    store.modules["ZELKScanner"] = {};
    driver = NewDriver();
    EXPECT_EQ(Init("S"), c.result);
    EXPECT_EQ(driver->IsInitialized(), SUCCEEDED(c.result));
    bool flag = false;
    EXPECT_TRUE(driver->GetInitialSettingBool("flag", &flag)) << "what was read before stays";
    Variant odd_value;
    EXPECT_FALSE(driver->GetInitialSetting("odd", odd_value.Get()));
    LONG later = 0;
    EXPECT_EQ(driver->GetInitialSettingInt("later", &later), SUCCEEDED(c.result)) << "read only past a structure";
  }
}

}  // namespace
