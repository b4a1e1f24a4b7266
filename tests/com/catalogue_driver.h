// Test classes for the wrapper tests: a driver class serving every interface of the driver class
// and an item class serving every item interface, all over scripted bodies that record what
// reached them. The item takes its driver's lock once linked to it, as the item classes do.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "driver/com/gen_catalogue.h"
#include "driver/com/gen_entries.h"
#include "driver/framework/driver.h"
#include "platform/com/classes.h"

namespace com_test {

inline constexpr CLSID kCatalogueDriverClass = MakeGuid("{5E1C0A00-7E57-4D00-8000-00000000C031}");

// One interface table of several generated row sets and extra rows.
inline std::vector<InterfaceEntry> JoinRows(
    std::initializer_list<std::span<const InterfaceEntry>> parts) {
  std::vector<InterfaceEntry> rows;
  for (auto part : parts) rows.insert(rows.end(), part.begin(), part.end());
  return rows;
}

// What a scripted body does: records its name, lets `store` write through its pointer parameters,
// then answers S_OK unless `body` says otherwise.
struct Script {
  std::vector<std::string> reached;  // the bodies that ran, in order
  std::vector<bool> retval_zero;     // per body run with a result: was it zero on entry
  std::function<HRESULT(const std::string&)> body;
  std::function<void(const std::string&, std::span<void* const> pointers)> store;

  HRESULT Run(const char* name, void* retval, std::size_t size,
              std::initializer_list<void*> pointers) {
    reached.push_back(name);
    if (retval != nullptr) {
      const auto* bytes = static_cast<const unsigned char*>(retval);
      bool zero = true;
      for (std::size_t i = 0; i < size; ++i) zero = zero && bytes[i] == 0;
      retval_zero.push_back(zero);
    }
    if (store) store(name, std::span<void* const>(pointers.begin(), pointers.size()));
    return body ? body(name) : S_OK;
  }
};

class CatalogueDriver : public _Driver<CatalogueDriver>,
                        public com::ZELKScannerEntries<CatalogueDriver>,
                        public com_catalogue::ScriptedBodies<CatalogueDriver>,
                        public Script {
 public:
  static std::span<const InterfaceEntry> InterfaceTable() {
    static const std::vector<InterfaceEntry> table = JoinRows(
        {com::kZELKScannerRows<CatalogueDriver>, std::span<const InterfaceEntry>(kOwnRows)});
    return table;
  }

  HRESULT Scripted(const char* name, void* retval, std::size_t size,
                   std::initializer_list<void*> pointers) {
    return Run(name, retval, size, pointers);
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
  static constexpr InterfaceEntry kOwnRows[] = {
      InterfaceEntry::Of<CatalogueDriver, ISupportErrorInfo>()};
  std::unique_ptr<CZELKScannerErrorReporter> reporter_;
};

// An item serving every item interface. Linked to a driver it locks with the driver's lock and
// pushes on, reports through and traces to that driver; unlinked it is detached.
class CatalogueItem : public _RepCap<CatalogueItem>,
                      public com::ZELKScannerSwitchChannelEntries<CatalogueItem>,
                      public com::ZELKScannerEventEntries<CatalogueItem>,
                      public com::ZELKScannerTriggerAlarmEntries<CatalogueItem>,
                      public com::ZELKScannerTriggerSourceEntries<CatalogueItem>,
                      public com::ZELKScannerArmAlarmEntries<CatalogueItem>,
                      public com::ZELKScannerArmSourceEntries<CatalogueItem>,
                      public com_catalogue::ScriptedBodies<CatalogueItem>,
                      public Script {
 public:
  static std::span<const InterfaceEntry> InterfaceTable() {
    static const std::vector<InterfaceEntry> table = JoinRows(
        {com::kZELKScannerSwitchChannelRows<CatalogueItem>,
         com::kZELKScannerEventRows<CatalogueItem>,
         com::kZELKScannerTriggerAlarmRows<CatalogueItem>,
         com::kZELKScannerTriggerSourceRows<CatalogueItem>,
         com::kZELKScannerArmAlarmRows<CatalogueItem>,
         com::kZELKScannerArmSourceRows<CatalogueItem>, std::span<const InterfaceEntry>(kOwnRows)});
    return table;
  }
  std::string GetClassName() override { return "CatalogueItem"; }
  HRESULT Scripted(const char* name, void* retval, std::size_t size,
                   std::initializer_list<void*> pointers) {
    return Run(name, retval, size, pointers);
  }

  CRITICAL_SECTION* ObjectLock() { return driver_lock_ != nullptr ? driver_lock_ : &objectLock; }
  template <class Driver>
  void Link(Driver* driver) {
    driver_lock_ = driver->ObjectLock();
    SetRoot(driver);
    SetParent(driver);
  }
  void Unlink() {
    SetRoot(nullptr);
    SetParent(nullptr);
  }

 private:
  static constexpr InterfaceEntry kOwnRows[] = {
      InterfaceEntry::Of<CatalogueItem, ISupportErrorInfo>()};
  CRITICAL_SECTION* driver_lock_ = nullptr;
};

inline ComPtr<ComObject<CatalogueDriver>> NewCatalogueDriver() {
  ComPtr<ComObject<CatalogueDriver>> driver;
  ComObject<CatalogueDriver>::CreateInstance(driver.Put());
  return driver;
}

inline ComPtr<ComObject<CatalogueItem>> NewCatalogueItem() {
  ComPtr<ComObject<CatalogueItem>> item;
  ComObject<CatalogueItem>::CreateInstance(item.Put());
  return item;
}

}  // namespace com_test

// The entries are compiled once, in catalogue_driver.cpp.
ZELK_ZELKSCANNER_ENTRIES(extern, com_test::CatalogueDriver)
ZELK_ZELKSCANNERSWITCHCHANNEL_ENTRIES(extern, com_test::CatalogueItem)
ZELK_ZELKSCANNEREVENT_ENTRIES(extern, com_test::CatalogueItem)
ZELK_ZELKSCANNERTRIGGERALARM_ENTRIES(extern, com_test::CatalogueItem)
ZELK_ZELKSCANNERTRIGGERSOURCE_ENTRIES(extern, com_test::CatalogueItem)
ZELK_ZELKSCANNERARMALARM_ENTRIES(extern, com_test::CatalogueItem)
ZELK_ZELKSCANNERARMSOURCE_ENTRIES(extern, com_test::CatalogueItem)
