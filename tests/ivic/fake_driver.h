// A stand-in for the driver class behind IVI-C sessions: the catalogue driver (every interface of
// the driver class over scripted bodies), registered under the driver's CLSID for the length of a
// test, so the IVI-C functions create it as they would the driver. Every body answers S_OK unless
// the test scripts an answer for it (by body name, for every driver made from then on), and may
// write its outputs through a scripted store. Initialize marks the driver initialised.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "driver/com/gen_interfaces.h"
#include "driver/com/server.h"
#include "driver/ivic/ZELKScanner.h"
#include "platform/com/classes.h"
#include "platform/com/errorinfo.h"
#include "tests/com/catalogue_driver.h"

namespace ivic_test {

// What a body answers; a failure with a description leaves COM error information behind.
struct Answer {
  HRESULT hr = S_OK;
  std::string description;
};

class FakeDriver;

struct FakeScript {
  std::map<std::string, Answer> answers;
  std::map<std::string, std::function<void(std::span<void* const>)>> outputs;
  std::vector<FakeDriver*> live;  // drivers not yet destroyed, in order of creation
  std::mutex live_lock;           // drivers are made and destroyed on several threads at once
};

inline FakeScript& Fakes() {
  static FakeScript script;
  return script;
}

inline void LeaveErrorInfo(const std::string& description) {
  ComPtr<ICreateErrorInfo> create;
  CreateErrorInfo(create.Put());
  create->SetDescription(Utf16FromUtf8(description).c_str());
  ComPtr<IErrorInfo> info;
  create.As(&info);
  SetErrorInfo(0, info.Get());
}

class FakeDriver : public com_test::CatalogueDriver {
 public:
  HRESULT FinalConstruct() override {
    body = [this](const std::string& name) -> HRESULT {
      auto found = Fakes().answers.find(name);
      Answer answer = found == Fakes().answers.end() ? Answer() : found->second;
      if (name == "IIviDriver_Initialize" && SUCCEEDED(answer.hr)) SetInitialized(true);
      if (name == "IIviDriver_Close") SetInitialized(false);
      if (!answer.description.empty()) LeaveErrorInfo(answer.description);
      return answer.hr;
    };
    store = [](const std::string& name, std::span<void* const> pointers) {
      auto found = Fakes().outputs.find(name);
      if (found != Fakes().outputs.end()) found->second(pointers);
    };
    {
      std::lock_guard guard(Fakes().live_lock);
      Fakes().live.push_back(this);
    }
    return CatalogueDriver::FinalConstruct();
  }
  void FinalRelease() override {
    {
      std::lock_guard guard(Fakes().live_lock);
      std::erase(Fakes().live, this);
    }
    CatalogueDriver::FinalRelease();
  }
};

inline HRESULT CreateFakeDriver(REFIID iid, void** out) {
  ComObject<FakeDriver>* driver = nullptr;
  HRESULT hr = ComObject<FakeDriver>::CreateInstance(&driver);
  if (FAILED(hr)) return hr;
  hr = driver->QueryInterface(iid, out);
  driver->Release();
  return hr;
}

// Registers the fake under the driver's CLSID and starts each test with an empty script and no
// error on this thread's session 0.
class FakeDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fakes().answers.clear();
    Fakes().outputs.clear();
    Fakes().live.clear();
    com::EnterServerClasses();  // first, so the fake hides the driver class and not the reverse
    cookie_ = RegisterComClass({CLSID_ZELKScanner, "", &CreateFakeDriver, {}});
    ZELKScanner_ClearError(VI_NULL);
  }
  void TearDown() override {
    for (ViSession vi : opened_) (void)ZELKScanner_close(vi);
    UnregisterComClass(cookie_);
  }

  // A session on a fake driver, closed at the end of the test.
  ViSession Open() {
    ViSession vi = 0;
    EXPECT_EQ(ZELKScanner_InitWithOptions(const_cast<char*>("TCPIP::fake::INSTR"), VI_TRUE,
                                          VI_FALSE, "", &vi),
              VI_SUCCESS);
    opened_.push_back(vi);
    return vi;
  }

  // The session's last error, read and cleared.
  static std::pair<ViStatus, std::string> TakeError(ViSession vi) {
    ViStatus code = 1;
    char text[512] = "untouched";
    EXPECT_EQ(ZELKScanner_GetError(vi, &code, sizeof text, text), VI_SUCCESS);
    return {code, text};
  }

  static void SetAnswer(const std::string& body, HRESULT hr, std::string description = "") {
    Fakes().answers[body] = {hr, std::move(description)};
  }
  static void Output(const std::string& body, std::function<void(std::span<void* const>)> store) {
    Fakes().outputs[body] = std::move(store);
  }
  // Scripts a BSTR result written through the body's pointer `index`.
  static void OutputText(const std::string& body, std::string text, std::size_t index = 0) {
    Output(body, [text, index](std::span<void* const> p) {
      *static_cast<BSTR*>(p[index]) = BstrFromUtf8(text);
    });
  }
  static const std::vector<std::string>& Reached(std::size_t driver = 0) {
    return Fakes().live.at(driver)->reached;
  }

 private:
  ClassCookie cookie_ = 0;
  std::vector<ViSession> opened_;
};

}  // namespace ivic_test
