// ZELKScanner: the driver's main COM class, the object an IVI-COM client creates (or the IVI-C
// layer behind each session). It is the framework's driver root, serves the five IVI inherent
// interfaces and 25 of the driver's own through the generated entries (com::ZELKScannerEntries),
// and owns one library scanner object for its whole life; every body reaches the instrument only
// through it, by the library call bridge (library_bridge.h).
//
//   ComPtr<IIviDriver> driver;
//   CoCreateInstance(CLSID_ZELKScanner, nullptr, CLSCTX_ALL, IIviDriver::kIid, driver.PutVoid());
//   Bstr resource("TCPIP::127.0.0.2::INSTR"), options("QueryInstrStatus=true");
//   driver->Initialize(resource.Get(), VARIANT_TRUE, VARIANT_FALSE, options.Get());
//   ...
//   driver->Close();
//
// The regular bodies come from the member table (com::ZELKScannerBodies); those declared here are
// written by hand. The framework's Initialize runs OpenSession (the library's Initialize with the
// option text of LibraryOptionText), QueryInstrumentIdentity and the item tree; Close runs
// CloseSession (the library's Close).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "driver/com/counted_lock.h"
#include "driver/com/gen_bodies.h"
#include "driver/com/gen_entries.h"
#include "driver/com/readings_into.h"
#include "driver/com/server.h"
#include "driver/com/type_info.h"
#include "driver/framework/driver.h"
#include "libzelk/scanner/lib_scanner.h"
#include "libzelk/scanner/lib_scanner_dmm.h"
#include "libzelk/scanner/lib_scanner_switch.h"
#include "libzelk/scanner/lib_scanner_system.h"

namespace com {

// The maker of each new driver object's library object: CreateLibScanner unless another has been
// put (a test's recording decorator, say). Returns the maker it replaced; null restores the
// default.
using LibraryFactory = LibScanner* (*)();
LibraryFactory SetLibraryFactory(LibraryFactory factory);

// The option text the driver hands the library's Initialize: the Simulate, QueryInstrStatus and
// Cache flags (the library keeps no other operation flag from its option string) and, when any
// is left, the DriverSetup text without the framework's own keys (model and the trace settings),
// which the library does not know.
std::string LibraryOptionText(bool simulate, bool query_instrument_status, bool cache,
                              const std::string& driver_setup);

}  // namespace com

class ZELKScanner : public _Driver<ZELKScanner>,
                    public com::ZELKScannerEntries<ZELKScanner>,
                    public com::ZELKScannerBodies<ZELKScanner>,
                    public com::ProvideClassInfo2<CLSID_ZELKScanner>,
                    public IZELKScannerReadingsInto {
 public:
  static std::span<const InterfaceEntry> InterfaceTable();
  static const CLSID& GetObjectCLSID() { return CLSID_ZELKScanner; }

  // ISupportErrorInfo: S_OK for the class-information interfaces and the 30 it serves.
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

  // ---- Framework operations ----
  HRESULT FinalConstruct() override;
  void FinalRelease() override;
  HRESULT CreateImplementation() override;
  void ReleaseImplementation() override;
  HRESULT OpenSession() override;              // the library's Initialize
  HRESULT CloseSession() override;             // the library's Close
  HRESULT QueryInstrumentIdentity() override;  // the identity cache, from the library
  // The library polls the instruments' error counts itself when QueryInstrStatus is on; the
  // framework's "*CLS" has no I/O session to go to.
  HRESULT ClearStatus() override { return S_OK; }
  IErrorReporter* GetErrorReporter() override { return reporter_.get(); }
  std::string GetClassName() override;
  bool IsModelSupported() override { return true; }
  HRESULT GetPhysicalRepCapNames(const std::string& class_name,
                                 std::vector<std::string>* names) override;
  const RepCapClassEntry* const* GetRepCapClassTable() override;

  // The object lock every wrapper holds: a counted lock that the items the tree links share.
  CRITICAL_SECTION* ObjectLock() { return lock_->Section(); }
  const std::shared_ptr<com::CountedLock>& SharedLock() const { return lock_; }

  // ---- What the bodies use ----
  LibScanner* Library() { return library_.get(); }
  // The HRESULT of a body's result record (items call their parent driver's).
  HRESULT HandleLibraryError(const ZELKException& record);
  // Another interface of this object.
  HRESULT Navigate(REFIID iid, void** out);

  // ---- Hand-written bodies ----
  HRESULT IIviDriver_Initialize(BSTR ResourceName, VARIANT_BOOL IdQuery, VARIANT_BOOL Reset,
                                BSTR OptionString);
  HRESULT IIviDriverOperation_put_Cache(VARIANT_BOOL val);
  HRESULT IIviDriverOperation_put_Simulate(VARIANT_BOOL val);
  HRESULT IIviComponentIdentity_get_Vendor(BSTR* val);
  HRESULT IIviDriverUtility_Reset();
  HRESULT IIviDriverUtility_ResetWithDefaults();
  HRESULT IIviDriverUtility_Disable();
  HRESULT IIviDriverUtility_SelfTest(LONG* TestResult, BSTR* TestMessage);
  HRESULT IIviDriverUtility_ErrorQuery(LONG* ErrorCode, BSTR* ErrorMessage);
  HRESULT IZELKScanner_Read(LONG MaxTimeMilliseconds, LONG Count, SAFEARRAY** Data,
                            SAFEARRAY** TimeSeconds, SAFEARRAY** TimeFraction);

  // IZELKScannerReadingsInto: the Read into the caller's arrays.
  HRESULT ReadInto(LONG MaxTimeMilliseconds, LONG Count, const ReadingArray (&into)[3],
                   LONG* Actual) override;
  HRESULT get_LinkLost(VARIANT_BOOL* Lost) override;

  // ---- The collections, over the items of one class of the class table ----
  HRESULT CollectionCount(const char* class_name, LONG* val);
  // By name: trimmed, through the virtual names, compared without regard to ASCII case; an empty
  // name selects the only item of a one-item collection.
  HRESULT CollectionItem(const char* class_name, BSTR name, void** val);
  // The display name at a 1-based index.
  HRESULT CollectionName(const char* class_name, LONG index, BSTR* val);

 private:
  static void ReleaseIncomingArrays(std::span<SAFEARRAY** const> targets);
  // The body of both Reads: the library's readings in the vectors (emptied on a failure).
  HRESULT ReadReadings(LONG MaxTimeMilliseconds, LONG Count, std::vector<double>* readings,
                       std::vector<double>* seconds, std::vector<double>* fractions);
  HRESULT NumberAndText(LONG* number, BSTR* text,
                        std::int32_t (LibInherentCapabilityUtility::*op)(std::int32_t*,
                                                                         std::string*));

  com::ModuleLockHolder module_lock_;  // a live object keeps the server loaded
  std::shared_ptr<com::CountedLock> lock_ = com::CountedLock::Make();
  std::unique_ptr<LibScanner> library_;
  bool library_id_query_ = false;
  bool library_reset_ = false;
  std::unique_ptr<CZELKScannerErrorReporter> reporter_;
  // The readings, seconds and fractions of the Read under way: kept from one Read to the next so
  // that a Read fills memory the object already holds (as much as the largest Read so far took, up
  // to a million readings) instead of memory the system has to make and clear for every Read.
  // Empty between calls.
  std::vector<double> read_buffers_[3];
};

// The entries are compiled once, in zelk_scanner.cpp, not in every file that includes this one.
ZELK_ZELKSCANNER_ENTRIES(extern, ZELKScanner)
