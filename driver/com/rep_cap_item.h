// What the six repeated-capability item classes share: an item stands for one named member of a
// driver collection, keeps only that name and the link to its driver, and on every call looks the
// library object of that name up through its driver (T::GetLibraryItem) and reports through its
// driver. The generated entries (locks, context, checks, trace) and bodies (one library operation
// per member) come in as the template arguments:
//
//   class ZELKScannerEvent
//       : public com::RepCapItem<ZELKScannerEvent, com::ZELKScannerEventEntries,
//                                com::ZELKScannerEventBodies> { ... GetLibraryItem() ... };
//
// Locking: once the driver's tree links the item it takes a share of the driver's counted lock and
// keeps it for life, so its calls and its driver's never run together, and a call on an item whose
// driver has closed or gone still finds a lock before the wrapper answers 0x8004701D.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "driver/com/counted_lock.h"
#include "driver/com/server.h"
#include "driver/framework/node.h"
#include "libzelk/session/zelk_exception.h"
#include "libzelk/status/status.h"

class LibScanner;

namespace com {

// The driver's lock share, or null when `driver` is not a driver object of this class.
std::shared_ptr<CountedLock> DriverLockOf(CNode* driver);
// The HRESULT of an item body's result record, reported through its driver.
HRESULT ReportThroughDriver(CNode* driver, const ZELKException& record);
// The driver's library object; raises 0x8004701D without a driver.
LibScanner* LibraryOf(CNode* driver);

// A link the library object always fills; raises 0x8004701D when it is missing.
template <class P>
P* Linked(P* link) {
  if (link == nullptr) throw ZELKException(kErrNotInitialized, std::string());
  return link;
}

// Calls a collection's lookup delegate with a copy of the name; the library raises 0x80047065 for
// a name it does not list, and a delegate that finds nothing is answered the same way.
template <class Delegate>
auto InvokeItemLookup(const Delegate& lookup, std::string name) {
  auto* item = lookup.Get(std::move(name));
  if (item == nullptr) throw ZELKException(kErrUnknownName, std::string());
  return item;
}

template <class T, template <class> class Entries, template <class> class Bodies>
class RepCapItem : public _RepCap<T>, public Entries<T>, public Bodies<T> {
 public:
  // The first row answers IUnknown: ISupportErrorInfo, then the item interfaces.
  static std::span<const InterfaceEntry> JoinTable(std::span<const InterfaceEntry> rows) {
    // Never destroyed, as the driver's own table (an item is released as its session closes,
    // which may happen after static destruction).
    static const std::vector<InterfaceEntry>* table = [rows] {
      auto* joined = new std::vector<InterfaceEntry>{InterfaceEntry::Of<T, ISupportErrorInfo>()};
      joined->insert(joined->end(), rows.begin(), rows.end());
      return joined;
    }();
    return *table;
  }

  CRITICAL_SECTION* ObjectLock() {
    return driver_lock_ != nullptr ? driver_lock_->Section() : _RepCap<T>::ObjectLock();
  }

  // Linking takes the driver's lock share; unlinking (Close) keeps it.
  void SetParent(CNode* node) override {
    if (node != nullptr && driver_lock_ == nullptr) driver_lock_ = DriverLockOf(node);
    _RepCap<T>::SetParent(node);
  }

  std::string GetClassName() override { return T::kClassName; }

  // S_OK for the class's own item interfaces only.
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override {
    for (const InterfaceEntry& row : T::InterfaceTable()) {
      if (row.iid == iid && iid != ISupportErrorInfo::kIid) return S_OK;
    }
    return S_FALSE;
  }

  // ---- What the bodies use ----
  HRESULT HandleLibraryError(const ZELKException& record) {
    return ReportThroughDriver(this->GetParent(), record);
  }
  HRESULT Navigate(REFIID iid, void** out) {
    return static_cast<CNode*>(this)->QueryInterface(iid, out);
  }

 protected:
  LibScanner* Library() { return LibraryOf(this->GetParent()); }

 private:
  std::shared_ptr<CountedLock> driver_lock_;
  ModuleLockHolder module_lock_;  // a live item keeps the server loaded
};

}  // namespace com
