// The driver object over the real scanner library against a simulated mainframe: creation by
// ProgID, Initialize with the option text the library receives (recorded by a decorator over the
// real scanner object), the refusals that leave the object ready for another Initialize, Close.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/com/server.h"
#include "driver/com/zelk_scanner.h"
#include "platform/com/errorinfo.h"
#include "tests/com/com_error.h"
#include "tests/support/sim_harness.h"

namespace {

using com_test::TakeDescription;

// Every Initialize option text the library received, in order.
std::vector<std::string> received_options;

// The real scanner object, with every Initialize recorded on its way through.
class RecordingScanner : public LibScanner {
 public:
  // Takes ownership of `inner`, which must not be null. Utility, Dmm and the other members are
  // taken over from it, so calls through them go straight to the real scanner's parts and are not
  // recorded.
  explicit RecordingScanner(LibScanner* inner) : inner_(inner) {
    Utility = inner->Utility;
    DriverOperation = inner->DriverOperation;
    Identity = inner->Identity;
    Switch = inner->Switch;
    Dmm = inner->Dmm;
    System = inner->System;
  }

  // Like all the overrides here except the recording one, it passes arguments and status through
  // unchanged, so the driver behaves as it would over the bare scanner.
  std::int32_t Close() override { return inner_->Close(); }
  // The form without option text is forwarded but leaves no record. A driver that used it would
  // show up as an empty list in the tests.
  std::int32_t Initialize(std::string_view r, bool id, bool reset) override {
    return inner_->Initialize(r, id, reset);
  }
  std::int32_t Initialize(std::string_view r, bool id, bool reset, std::string_view options) override {
    // Recorded before the call goes on, so a refused Initialize leaves its text too. The view is
    // copied into a string because it need not outlive the call.
    received_options.emplace_back(options);
    return inner_->Initialize(r, id, reset, options);
  }
  std::int32_t get_Initialized(bool* v) override { return inner_->get_Initialized(v); }
  std::int32_t get_List(std::string* v) override { return inner_->get_List(v); }
  std::int32_t put_List(const std::string& v) override { return inner_->put_List(v); }
  std::int32_t get_IsScanning(bool* v) override { return inner_->get_IsScanning(v); }
  std::int32_t get_SerialNumber(std::string* v) override { return inner_->get_SerialNumber(v); }
  std::int32_t get_FIFOCount(std::int32_t* v) override { return inner_->get_FIFOCount(v); }
  std::int32_t get_LinkLost(bool* v) override { return inner_->get_LinkLost(v); }
  std::int32_t get_Delay(double* v) override { return inner_->get_Delay(v); }
  std::int32_t put_Delay(double v) override { return inner_->put_Delay(v); }
  std::int32_t get_CurrentScanStepString(std::string* v) override {
    return inner_->get_CurrentScanStepString(v);
  }
  std::int32_t get_CurrentScanStep(std::int32_t* v) override { return inner_->get_CurrentScanStep(v); }
  std::int32_t get_CurrentArmCount(std::int32_t* v) override { return inner_->get_CurrentArmCount(v); }
  std::int32_t get_ScanState(std::int32_t* v) override { return inner_->get_ScanState(v); }
  std::int32_t Clear() override { return inner_->Clear(); }
  std::int32_t Add(std::string_view a, std::string_view b) override { return inner_->Add(a, b); }
  std::int32_t Initiate() override { return inner_->Initiate(); }
  std::int32_t Abort() override { return inner_->Abort(); }
  std::int32_t WaitForScanComplete(std::int32_t ms) override { return inner_->WaitForScanComplete(ms); }
  std::int32_t SendSoftwareTrigger() override { return inner_->SendSoftwareTrigger(); }
  // The three vectors are the caller's; the real scanner fills them directly.
  std::int32_t Read(std::int32_t ms, std::int32_t n, std::vector<double>* r, std::vector<double>* s,
                    std::vector<double>* f) override {
    return inner_->Read(ms, n, r, s, f);
  }
  std::int32_t FIFOClear() override { return inner_->FIFOClear(); }

 private:
  // Deleting the recorder deletes the real scanner with it.
  std::unique_ptr<LibScanner> inner_;
};

// A plain function, because the factory is set as a function pointer. Each call makes a new real
// scanner inside a new recorder.
LibScanner* MakeRecording() { return new RecordingScanner(CreateLibScanner()); }

class DriverEndToEnd : public ::testing::Test {
 protected:
  // The order counts: the classes must be entered before the ProgID can be looked up, and the
  // factory must be in place before CoCreateInstance, since the driver gets its library object
  // when it is created.
  void SetUp() override {
    com::EnterServerClasses();
    // The list is a global and would otherwise carry entries over from the test before.
    received_options.clear();
    previous_ = com::SetLibraryFactory(&MakeRecording);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"ZELKScanner.ZELKScanner", &clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IIviDriver::kIid, driver.PutVoid()), S_OK);
    EXPECT_TRUE(harness.sim().requests().empty()) << "creation sends nothing";
  }
  // The driver goes first, while the simulator still stands, and then the factory is put back for
  // the tests that follow.
  void TearDown() override {
    driver.Reset();
    com::SetLibraryFactory(previous_);
  }

  // Builds the resource name around the simulator's address, asks for the identity query and no
  // reset, and keeps both texts alive for the call.
  HRESULT Init(const std::string& options, const std::string& address) {
    Bstr resource("TCPIP::" + address + "::INSTR"), text(options);
    return driver->Initialize(resource.Get(), VARIANT_TRUE, VARIANT_FALSE, text.Get());
  }
  // Connects to the fixture's own mainframe; the two-argument form reaches others.
  HRESULT Init(const std::string& options) { return Init(options, harness.address()); }

  // Asks through the driver's COM interface, so it shows what a client would see. Any non-zero
  // flag counts as true.
  bool LibraryInitialized() {
    VARIANT_BOOL on = VARIANT_FALSE;
    EXPECT_EQ(driver->get_Initialized(&on), S_OK);
    return on != VARIANT_FALSE;
  }

  // Declared before the driver, so it is destroyed after it.
  testing_support::SimHarness harness;
  ComPtr<IIviDriver> driver;

 private:
  // The factory in force before this test, restored in TearDown.
  com::LibraryFactory previous_ = nullptr;
};

TEST_F(DriverEndToEnd, InitializeHandsTheLibraryItsOptionTextAndCloses) {
  // The same driver goes through all rows, opened and closed in each, so a flag or setup key that
  // survived a Close would spoil the row after it.
  struct Case {
    std::string options, library_options;
    VARIANT_BOOL cache;  // as the driver answers it afterwards
  } cases[] = {
      {"", "Simulate=False,QueryInstrStatus=False,Cache=True", VARIANT_TRUE},
      // The framework's own DriverSetup keys stay with the framework: the library refuses keys it
      // does not know.
      {"DriverSetup=Trace=false", "Simulate=False,QueryInstrStatus=False,Cache=True", VARIANT_TRUE},
      {"DriverSetup=Model=kq5417-dmm, TraceArray=false",
       "Simulate=False,QueryInstrStatus=False,Cache=True", VARIANT_TRUE},
      // The library keeps the cache flag; the other flags stay with the framework.
      {"Cache=false, RangeCheck=false", "Simulate=False,QueryInstrStatus=False,Cache=False",
       VARIANT_FALSE},
      // The library polls the instruments itself.
      {"QueryInstrStatus=true", "Simulate=False,QueryInstrStatus=True,Cache=True", VARIANT_TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // Leaves room for exactly one entry in the comparison below.
    received_options.clear();
    ASSERT_EQ(Init(c.options), S_OK) << TakeDescription();
    // Equality with a one-element list checks two things: the text, and that the library was
    // initialized once.
    ASSERT_EQ(received_options, std::vector<std::string>{c.library_options});
    EXPECT_TRUE(LibraryInitialized());
    ComPtr<IIviDriverOperation> operation;
    ASSERT_EQ(driver.As(&operation), S_OK);
    // 7 is neither of the two VARIANT_BOOL values, so an unwritten output fails.
    VARIANT_BOOL cache = 7;
    EXPECT_EQ(operation->get_Cache(&cache), S_OK);
    EXPECT_EQ(cache, c.cache);
    ASSERT_EQ(driver->Close(), S_OK);
    EXPECT_FALSE(LibraryInitialized());
  }
}

TEST_F(DriverEndToEnd, RefusalsLeaveTheObjectReadyForAnotherInitialize) {
  // Two empty slots: the address answers, but there is nothing to drive.
  testing_support::SimHarness empty(sim::ParseMainframe(R"({"model": "KQ5417", "slots": [null, null]})",
                                                        "empty mainframe", ZELK_SOURCE_DIR));
  sim::Mainframe two_dmms = sim::DefaultMainframe();
  // Slots count from 1 and the vector from 0, so index 2 is slot 3. That is the '3' named in the
  // expected message below.
  two_dmms.slots[2] = two_dmms.slots[1];  // a second DMM in slot 3
  testing_support::SimHarness second_dmm(two_dmms);
  struct Case {
    const char* name;
    std::string options, address;
    HRESULT hr;
    // Left empty where just the prefix and the presence of some text are checked.
    std::string text;  // the whole description, when it is fixed
  } cases[] = {
      {"simulation", "Simulate=true", harness.address(), MakeHresult(0x80044001), ""},
      {"a DriverSetup key the library does not know", "DriverSetup=Colour=red", harness.address(),
       MakeHresult(0x80047010), ""},
      {"a mainframe without modules", "", empty.address(), MakeHresult(0x80044001), ""},
      {"a second DMM, named by its slot", "", second_dmm.address(), MakeHresult(0x8004704C),
       "ZELKScanner: The '3' value in the option string is unknown."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first two rows reach the good mainframe with options that are refused; the other two use
    // default options with an unsuitable mainframe.
    EXPECT_EQ(Init(c.options, c.address), c.hr);
    const std::string text = TakeDescription();
    EXPECT_EQ(text.rfind("ZELKScanner: ", 0), 0u) << text;
    // "ZELKScanner: " is 13 characters long, so a longer text has something after the prefix.
    EXPECT_GT(text.size(), 13u) << "the library's own text follows";
    if (!c.text.empty()) {
      EXPECT_EQ(text, c.text);
    }
    EXPECT_FALSE(LibraryInitialized());
    // The same object now connects to the fixture's mainframe with default options, which shows
    // that nothing of the refusal stuck.
    ASSERT_EQ(Init(""), S_OK) << TakeDescription();
    // A second Initialize on an open driver is refused and leaves it open, as the successful Close
    // after it shows.
    EXPECT_EQ(Init(""), MakeHresult(0x80047061));
    ASSERT_EQ(driver->Close(), S_OK);
  }
}

}  // namespace
