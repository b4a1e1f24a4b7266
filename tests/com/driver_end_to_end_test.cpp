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
#include "tests/support/sim_harness.h"

namespace {

// Every Initialize option text the library received, in order.
std::vector<std::string> received_options;

// The real scanner object, with every Initialize recorded on its way through.
class RecordingScanner : public LibScanner {
 public:
  explicit RecordingScanner(LibScanner* inner) : inner_(inner) {
    Utility = inner->Utility;
    DriverOperation = inner->DriverOperation;
    Identity = inner->Identity;
    Switch = inner->Switch;
    Dmm = inner->Dmm;
    System = inner->System;
  }

  std::int32_t Close() override { return inner_->Close(); }
  std::int32_t Initialize(std::string_view r, bool id, bool reset) override {
    return inner_->Initialize(r, id, reset);
  }
  std::int32_t Initialize(std::string_view r, bool id, bool reset, std::string_view options) override {
    received_options.emplace_back(options);
    return inner_->Initialize(r, id, reset, options);
  }
  std::int32_t get_Initialized(bool* v) override { return inner_->get_Initialized(v); }
  std::int32_t get_List(std::string* v) override { return inner_->get_List(v); }
  std::int32_t put_List(const std::string& v) override { return inner_->put_List(v); }
  std::int32_t get_IsScanning(bool* v) override { return inner_->get_IsScanning(v); }
  std::int32_t get_SerialNumber(std::string* v) override { return inner_->get_SerialNumber(v); }
  std::int32_t get_FIFOCount(std::int32_t* v) override { return inner_->get_FIFOCount(v); }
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
  std::int32_t Read(std::int32_t ms, std::int32_t n, std::vector<double>* r, std::vector<double>* s,
                    std::vector<double>* f) override {
    return inner_->Read(ms, n, r, s, f);
  }
  std::int32_t FIFOClear() override { return inner_->FIFOClear(); }

 private:
  std::unique_ptr<LibScanner> inner_;
};

LibScanner* MakeRecording() { return new RecordingScanner(CreateLibScanner()); }

std::string TakeDescription() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) != S_OK) return "<none>";
  Bstr text;
  info->GetDescription(text.Put());
  return text.Utf8();
}

class DriverEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    com::EnterServerClasses();
    received_options.clear();
    previous_ = com::SetLibraryFactory(&MakeRecording);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"ZELKScanner.ZELKScanner", &clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IIviDriver::kIid, driver.PutVoid()), S_OK);
    EXPECT_TRUE(harness.sim().requests().empty()) << "creation sends nothing";
  }
  void TearDown() override {
    driver.Reset();
    com::SetLibraryFactory(previous_);
  }

  HRESULT Init(const std::string& options, const std::string& address) {
    Bstr resource("TCPIP::" + address + "::INSTR"), text(options);
    return driver->Initialize(resource.Get(), VARIANT_TRUE, VARIANT_FALSE, text.Get());
  }
  HRESULT Init(const std::string& options) { return Init(options, harness.address()); }

  bool LibraryInitialized() {
    VARIANT_BOOL on = VARIANT_FALSE;
    EXPECT_EQ(driver->get_Initialized(&on), S_OK);
    return on != VARIANT_FALSE;
  }

  testing_support::SimHarness harness;
  ComPtr<IIviDriver> driver;

 private:
  com::LibraryFactory previous_ = nullptr;
};

TEST_F(DriverEndToEnd, InitializeHandsTheLibraryItsOptionTextAndCloses) {
  struct Case {
    std::string options, library_options;
  } cases[] = {
      {"", "Simulate=False,QueryInstrStatus=False"},
      // The framework's own DriverSetup keys stay with the framework: the library refuses keys it
      // does not know.
      {"DriverSetup=Trace=false", "Simulate=False,QueryInstrStatus=False"},
      {"DriverSetup=Model=kq5417-dmm, TraceArray=false", "Simulate=False,QueryInstrStatus=False"},
      {"Cache=false, RangeCheck=false", "Simulate=False,QueryInstrStatus=False"},
      // The library polls the instruments itself.
      {"QueryInstrStatus=true", "Simulate=False,QueryInstrStatus=True"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    received_options.clear();
    ASSERT_EQ(Init(c.options), S_OK) << TakeDescription();
    ASSERT_EQ(received_options, std::vector<std::string>{c.library_options});
    EXPECT_TRUE(LibraryInitialized());
    ASSERT_EQ(driver->Close(), S_OK);
    EXPECT_FALSE(LibraryInitialized());
  }
}

TEST_F(DriverEndToEnd, RefusalsLeaveTheObjectReadyForAnotherInitialize) {
  testing_support::SimHarness empty(sim::ParseMainframe(R"({"model": "KQ5417", "slots": [null, null]})",
                                                        "empty mainframe", ZELK_SOURCE_DIR));
  struct Case {
    const char* name;
    std::string options, address;
    HRESULT hr;
  } cases[] = {
      {"simulation", "Simulate=true", harness.address(), MakeHresult(0x80044001)},
      {"a DriverSetup key the library does not know", "DriverSetup=Colour=red", harness.address(),
       MakeHresult(0x80047010)},
      {"a mainframe without modules", "", empty.address(), MakeHresult(0x80044001)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Init(c.options, c.address), c.hr);
    const std::string text = TakeDescription();
    EXPECT_EQ(text.rfind("ZELKScanner: ", 0), 0u) << text;
    EXPECT_GT(text.size(), 13u) << "the library's own text follows";
    EXPECT_FALSE(LibraryInitialized());
    ASSERT_EQ(Init(""), S_OK) << TakeDescription();
    EXPECT_EQ(Init(""), MakeHresult(0x80047061));
    ASSERT_EQ(driver->Close(), S_OK);
  }
}

}  // namespace
