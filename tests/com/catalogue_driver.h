// A driver class for the wrapper tests: every generated entry over scripted bodies that record
// what reached them, and an item class with one wrapped member of its own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/com/gen_catalogue.h"
#include "driver/com/gen_entries.h"
#include "driver/framework/driver.h"
#include "platform/com/classes.h"

namespace com_test {

inline constexpr CLSID kCatalogueDriverClass = MakeGuid("{5E1C0A00-7E57-4D00-8000-00000000C031}");

class CatalogueDriver : public _Driver<CatalogueDriver>,
                        public com::IZELKScannerEntry<CatalogueDriver>,
                        public com::IIviDriverOperationEntry<CatalogueDriver>,
                        public com::IIviDriverIdentityEntry<CatalogueDriver>,
                        public com::IIviDriverUtilityEntry<CatalogueDriver>,
                        public com::IZELKScannerSwitchEntry<CatalogueDriver>,
                        public com::IZELKScannerSwitchChannelsEntry<CatalogueDriver>,
                        public com_catalogue::ScriptedBodies<CatalogueDriver> {
 public:
  static std::span<const InterfaceEntry> InterfaceTable() {
    static constexpr InterfaceEntry table[] = {
        InterfaceEntry::Of<CatalogueDriver, IZELKScanner>(),
        InterfaceEntry::As<CatalogueDriver, IZELKScanner>(IIviDriver::kIid),
        InterfaceEntry::Of<CatalogueDriver, IIviDriverOperation>(),
        InterfaceEntry::Of<CatalogueDriver, IIviDriverIdentity>(),
        InterfaceEntry::As<CatalogueDriver, IIviDriverIdentity>(IIviComponentIdentity::kIid),
        InterfaceEntry::Of<CatalogueDriver, IIviDriverUtility>(),
        InterfaceEntry::Of<CatalogueDriver, IZELKScannerSwitch>(),
        InterfaceEntry::Of<CatalogueDriver, IZELKScannerSwitchChannels>(),
        InterfaceEntry::Of<CatalogueDriver, ISupportErrorInfo>(),
    };
    return table;
  }

  // ---- Script ----
  std::vector<std::string> reached;  // the bodies that ran, in order
  std::vector<bool> retval_zero;     // per body run with a result: was it zero on entry
  std::function<HRESULT(const std::string&)> body;  // replaces the S_OK answer when set

  HRESULT Scripted(const char* name, const void* retval, std::size_t size) {
    reached.push_back(name);
    if (retval != nullptr) {
      const auto* bytes = static_cast<const unsigned char*>(retval);
      bool zero = true;
      for (std::size_t i = 0; i < size; ++i) zero = zero && bytes[i] == 0;
      retval_zero.push_back(zero);
    }
    return body ? body(name) : S_OK;
  }

  void SetInitialized(bool on) { initialized = on; }

  // ---- Framework overrides ----
  HRESULT FinalConstruct() override {
    driverInfo.softwareModuleName = "ZELKScanner";
    driverInfo.identifier = "ZELKScanner";
    reporter_ = std::make_unique<CZELKScannerErrorReporter>(kCatalogueDriverClass, this);
    return _Driver<CatalogueDriver>::FinalConstruct();
  }
  HRESULT CreateImplementation() override { return S_OK; }
  void ReleaseImplementation() override {}
  HRESULT OpenSession() override { return S_OK; }
  HRESULT CloseSession() override { return S_OK; }
  HRESULT ClearStatus() override { return S_OK; }
  HRESULT QueryInstrumentIdentity() override { return S_OK; }
  IErrorReporter* GetErrorReporter() override { return reporter_.get(); }
  std::string GetClassName() override { return "ZELKScanner"; }
  const RepCapClassEntry* const* GetRepCapClassTable() override {
    static const RepCapClassEntry* const table[] = {nullptr};
    return table;
  }

 private:
  std::unique_ptr<CZELKScannerErrorReporter> reporter_;
};

// An item serving one generated entry, locked by its own lock and reporting through its driver.
class CatalogueItem : public _RepCap<CatalogueItem>,
                      public com::IZELKScannerSwitchEntry<CatalogueItem>,
                      public com_catalogue::ScriptedBodies<CatalogueItem> {
 public:
  static std::span<const InterfaceEntry> InterfaceTable() {
    static constexpr InterfaceEntry table[] = {
        InterfaceEntry::Of<CatalogueItem, IZELKScannerSwitch>(),
        InterfaceEntry::Of<CatalogueItem, ISupportErrorInfo>(),
    };
    return table;
  }
  std::string GetClassName() override { return "CatalogueItem"; }
  HRESULT Scripted(const char* name, const void*, std::size_t) {
    reached.push_back(name);
    return S_OK;
  }
  std::vector<std::string> reached;
};

inline ComPtr<ComObject<CatalogueDriver>> NewCatalogueDriver() {
  ComPtr<ComObject<CatalogueDriver>> driver;
  ComObject<CatalogueDriver>::CreateInstance(driver.Put());
  return driver;
}

}  // namespace com_test
