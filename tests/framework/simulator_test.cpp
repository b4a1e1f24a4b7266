// The framework end to end: a driver class whose overrides drive the library's stand-in top
// object, initialised against the simulator from a resource name and an option string.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "libzelk/session/stand_in_top_object.h"
#include "libzelk/session/zelk_exception.h"
#include "platform/com/errorinfo.h"
#include "tests/framework/test_driver.h"
#include "tests/support/sim_harness.h"

namespace {

using namespace framework_test;

// The library reached only through the driver class's overrides.
class LibraryDriver : public TestDriver {
 public:
  // Only constructs the library's object; contact with the instrument waits for OpenSession. The
  // session and identity overrides use the pointer unchecked, so this has to run before them and
  // ReleaseImplementation after them.
  HRESULT CreateImplementation() override {
    top_ = std::make_unique<StandInTopObject>();
    return S_OK;
  }
  void ReleaseImplementation() override { top_.reset(); }
  // Turns the driver's settings into the option string the library expects, for instance
  // "Simulate=False,QueryInstrStatus=True", and adds a DriverSetup part only when there is
  // something to pass on.
  HRESULT OpenSession() override {
    std::string options = std::string("Simulate=") + (GetSimulate() ? "True" : "False") +
                          ",QueryInstrStatus=" + (GetQueryInstrumentStatus() ? "True" : "False");
    // The library refuses keys it does not know, so the framework's own keys stay here.
    std::string library_setup;
    for (const auto& [key, value] : driverSetupValues) {
      // Drops "model" and every key that starts with "trace". The comparison is exact, so it
      // relies on the keys being stored in lower case.
      if (key == "model" || key.rfind("trace", 0) == 0) continue;
      // The separator goes in front of every entry but the first, so two keys a and b become "a=1,
      // b=2" with nothing trailing.
      library_setup += (library_setup.empty() ? "" : ", ") + key + "=" + value;
    }
    // DriverSetup comes last because its own entries are separated by commas as well.
    if (!library_setup.empty()) options += ", DriverSetup = " + library_setup;
    // The return values are dropped because failures are expected as exceptions, which Library
    // turns into a result code.
    return Library([&] {
      (void)top_->Initialize(GetResourceDescriptor(), IsIdQueryRequested(), false, options);
    });
  }
  HRESULT CloseSession() override {
    return Library([&] { (void)top_->Close(); });
  }
  // Maker, model and firmware come from the library. The serial number is a fixed text, repeated
  // as the second of the four fields in the response: maker, serial, firmware, model.
  HRESULT QueryInstrumentIdentity() override {
    return Library([&] {
      (void)top_->identity.get_InstrumentManufacturer(&instrumentManufacturer);
      (void)top_->identity.get_InstrumentModel(&instrumentModel);
      (void)top_->identity.get_InstrumentFirmwareRevision(&firmwareRevision);
      serialNumber = "12345";
      identityResponse = instrumentManufacturer + ";12345;" + firmwareRevision + ";" + instrumentModel;
    });
  }
  // Accepts whatever model the simulator reports, so initialisation does not depend on a list of
  // supported models.
  bool IsModelSupported() override { return true; }

 private:
  // A library failure becomes message 49 with the library's own text.
  template <class Call>
  HRESULT Library(Call call) {
    // Only the library's own exception type is converted. Anything else travels on to the barrier
    // around the wrapped method.
    try {
      call();
      return S_OK;
    } catch (const ZELKException& e) {
      return ReportErrorWithText(kMsgMessage, "", {e.GetMessage()});
    }
  }

  // Null until CreateImplementation has run and again after ReleaseImplementation.
  std::unique_ptr<StandInTopObject> top_;
};


// The method name ends up in the trace: the end-to-end test looks for "Close" as the last recorded
// method.
const CCallContext kInitialize(IIviDriver::kIid, "IIviDriver", "Initialize");
const CCallContext kClose(IIviDriver::kIid, "IIviDriver", "Close");

class SimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ComObject<LibraryDriver>::CreateInstance(driver.Put()), S_OK);
    // The process id keeps test programs running at the same time out of each other's directories.
    // Tests within one process use the same path, and each removes it at its end.
    dir = std::filesystem::temp_directory_path() / ("zelk_sim_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Wraps Initialize as a client call would be, with lock, context and trace. The initialised
  // check is off because the driver cannot be initialised yet. The two strings are named locals so
  // that they live until the call returns.
  HRESULT Init(const std::string& resource, const std::string& options) {
    Bstr r(resource), o(options);
    return driver->Call(kInitialize, false, [&] {
      return driver->Initialize(r.Get(), VARIANT_TRUE, VARIANT_FALSE, o.Get());
    });
  }

  // Declared first so that it is destroyed last: the simulator is still there while the driver is
  // being released.
  testing_support::SimHarness harness;
  ComPtr<ComObject<LibraryDriver>> driver;
  std::filesystem::path dir;
};

TEST_F(SimulatorTest, InitializeIdentifyTraceAndClose) {
  // Given without an extension; the file read back further down is "e2e.xml".
  std::string trace = (dir / "e2e").string();
  std::string resource = "TCPIP::" + harness.address() + "::INSTR";
  ASSERT_EQ(Init(resource, "QueryInstrStatus=true, DriverSetup=Trace=true, TraceName=" + trace), S_OK)
      << TakeDescription();
  EXPECT_TRUE(driver->IsInitialized());
  EXPECT_EQ(driver->GetInstrumentManufacturer(), "WYQ Vezodudovid Corporation");
  EXPECT_FALSE(driver->GetFirmwareRevision().empty());
  EXPECT_EQ(driver->GetResourceDescriptor(), resource);
  EXPECT_FALSE(harness.sim().requests().empty()) << "the instrument was reached";
  EXPECT_EQ(driver->Call(kClose, true, [&] { return driver->Close(); }), S_OK);
  EXPECT_FALSE(driver->IsInitialized());

  // Read only after Close. A trace that parses as XML has its closing root tag, so this also shows
  // that the file was finished and not just written to.
  std::ifstream in(dir / "e2e.xml", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.Parse(text.str().c_str()), tinyxml2::XML_SUCCESS) << text.str();
  // Looks for the last Method element, which has to be Close: the call that ends the trace must
  // still be part of it.
  const tinyxml2::XMLElement* last = doc.RootElement()->LastChildElement("Method");
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(last->Attribute("Name"), "Close");
}

TEST_F(SimulatorTest, AnUnreachableInstrumentFailsWithTheLibrarysText) {
  std::string trace = (dir / "unreachable").string();
  HRESULT hr = Init("TCPIP::127.255.255.254::INSTR", "DriverSetup=Trace=true, TraceName=" + trace);
  // The library's exception has to come back as a failure code, with its text on the calling
  // thread, and not as an exception.
  EXPECT_EQ(hr, MakeHresult(0x80044001));
  // rfind with start position 0 can match only at the beginning, so this is a test for the prefix.
  EXPECT_EQ(TakeDescription().rfind("ZELKScanner: ", 0), 0u);
  EXPECT_FALSE(driver->IsInitialized());
  EXPECT_EQ(driver->GetTraceManager()->GetState(), CTraceManager::kClosed) << "the trace is ended";
  // A failed Initialize must not leave references behind; only the fixture's own remains.
  EXPECT_EQ(driver->RefCount(), 1u);
}

}  // namespace
