#include "driver/com/zelk_scanner.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <new>
#include <unordered_map>

#include "driver/com/rep_cap_items.h"
#include "libzelk/session/option_string.h"

namespace com {
namespace {

// Empties the Read buffers on every way out of a Read. The memory they hold stays for the next,
// up to a million readings' worth: a session that once read more does not keep that much for good.
class ReadBuffersEmptied {
 public:
  static constexpr std::size_t kMostKept = std::size_t{1} << 20;

  explicit ReadBuffersEmptied(std::vector<double> (&buffers)[3]) : buffers_(buffers) {}
  ~ReadBuffersEmptied() {
    for (std::vector<double>& buffer : buffers_) {
      buffer.clear();
      if (buffer.capacity() > kMostKept) std::vector<double>().swap(buffer);
    }
  }
  ReadBuffersEmptied(const ReadBuffersEmptied&) = delete;
  ReadBuffersEmptied& operator=(const ReadBuffersEmptied&) = delete;

 private:
  std::vector<double> (&buffers_)[3];
};

std::atomic<LibraryFactory> library_factory{nullptr};

LibScanner* MakeLibrary() {
  LibraryFactory factory = library_factory.load();
  if (factory != nullptr) return factory();
  return CreateLibScanner();
}

// The DriverSetup keys the framework reads itself (the model and the method trace).
constexpr std::string_view kFrameworkSetupKeys[] = {
    "model",     "trace",             "tracename",         "tracesizemax",
    "tracearray", "tracearraysizemax", "tracesaveinterval", "tracetransform",
};

// The key of a DriverSetup item: the text before its "=", lower-cased, without blanks.
std::string ItemKey(std::string_view item) {
  std::string key;
  for (char c : item.substr(0, item.find('='))) {
    if (!std::isspace(static_cast<unsigned char>(c))) {
      key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return key;
}

}  // namespace

LibraryFactory SetLibraryFactory(LibraryFactory factory) { return library_factory.exchange(factory); }

std::string LibraryOptionText(bool simulate, bool query_instrument_status, bool cache,
                              const std::string& driver_setup) {
  std::string setup;
  for (std::string_view item : session::SplitOptionItems(driver_setup)) {
    const std::string key = ItemKey(item);
    if (key.empty() || std::ranges::find(kFrameworkSetupKeys, key) != std::end(kFrameworkSetupKeys)) {
      continue;
    }
    if (!setup.empty()) setup += ",";
    setup += item;
  }
  // An item left first after a removed one keeps no blank in front.
  setup.erase(0, setup.find_first_not_of(" \t"));
  std::string text = simulate ? "Simulate=True" : "Simulate=False";
  text += query_instrument_status ? ",QueryInstrStatus=True" : ",QueryInstrStatus=False";
  text += cache ? ",Cache=True" : ",Cache=False";
  if (!setup.empty()) text += ", DriverSetup = " + setup;
  return text;
}

}  // namespace com

// ---- Class ----

std::span<const InterfaceEntry> ZELKScanner::InterfaceTable() {
  // Made once and never destroyed: a session may be closed from an exit handler or a static
  // object's destructor, after this library's own objects of static duration are gone.
  static const std::vector<InterfaceEntry>* table = [] {
    auto* rows = new std::vector<InterfaceEntry>{
        InterfaceEntry::Of<ZELKScanner, ISupportErrorInfo>(),
        InterfaceEntry::As<ZELKScanner, IProvideClassInfo2>(IProvideClassInfo::kIid),
        InterfaceEntry::Of<ZELKScanner, IProvideClassInfo2>(),
    };
    for (const InterfaceEntry& row : com::kZELKScannerRows<ZELKScanner>) rows->push_back(row);
    rows->push_back(InterfaceEntry::Of<ZELKScanner, IZELKScannerReadingsInto>());
    return rows;
  }();
  return *table;
}

HRESULT ZELKScanner::InterfaceSupportsErrorInfo(REFIID iid) {
  for (const InterfaceEntry& row : InterfaceTable()) {
    if (row.iid == iid && iid != ISupportErrorInfo::kIid) return S_OK;
  }
  return S_FALSE;
}

std::string ZELKScanner::GetClassName() { return "ZELKScanner"; }

HRESULT ZELKScanner::Navigate(REFIID iid, void** out) {
  return static_cast<CNode*>(this)->QueryInterface(iid, out);
}

HRESULT ZELKScanner::HandleLibraryError(const ZELKException& record) {
  return com::TranslateLibraryError(this, record);
}

// ---- Life cycle ----

HRESULT ZELKScanner::FinalConstruct() {
  if (lock_ == nullptr) return E_OUTOFMEMORY;
  driverInfo.softwareModuleName = "ZELKScanner";
  driverInfo.identifier = "ZELKScanner";
  driverInfo.revision = "3.13.0.0";
  driverInfo.defaultModel = "kq5417-dmm";
  driverInfo.interchangeCheckSupported = false;
  driverInfo.coercionRecordLimit = 1000;
  driverInfo.selfTestTimeout = driverInfo.disableTimeout = driverInfo.resetTimeout = 2000;
  driverInfo.vendor = "WYQ Vezodudovid Corporation";
  driverInfo.description = "ZELKScanner IVI-COM / IVI-C driver";
  driverInfo.groupCapabilities = "";
  driverInfo.supportedInstrumentModels =
      "kq5417-dmm,kq5417-8152,kq5417-8152s,kq5417-8176,kq5417-8190,kq5417-8258";
  driverInfo.specificationMajorVersion = 0;
  driverInfo.specificationMinorVersion = 0;
  reporter_ = std::make_unique<CZELKScannerErrorReporter>(CLSID_ZELKScanner, this);
  return _Driver<ZELKScanner>::FinalConstruct();
}

void ZELKScanner::FinalRelease() {
  _Driver<ZELKScanner>::FinalRelease();
  reporter_.reset();
}

HRESULT ZELKScanner::CreateImplementation() {
  driverInfo.selfTestTimeout = driverInfo.disableTimeout = driverInfo.resetTimeout = 30000;
  ZELKException record;
  try {
    library_.reset(com::MakeLibrary());
    if (!library_) return ReportError(kMsgOutOfMemory, {});
  } catch (const ZELKException& e) {
    record = e;
  }
  return HandleLibraryError(record);
}

void ZELKScanner::ReleaseImplementation() { library_.reset(); }

HRESULT ZELKScanner::OpenSession() {
  const std::string options =
      com::LibraryOptionText(GetSimulate(), GetQueryInstrumentStatus(), GetCache(), driverSetup);
  const std::string resource = GetResourceDescriptor();
  return com::Bridge<com::kStatusStored>(this, [&] {
    return library_->Initialize(resource, library_id_query_, library_reset_, options);
  });
}

HRESULT ZELKScanner::CloseSession() {
  return com::Bridge<com::kStatusStored>(this, [&] { return library_->Close(); });
}

HRESULT ZELKScanner::QueryInstrumentIdentity() {
  // A library object without an identity facade has nothing to tell: the cache stays as it is.
  if (library_->Identity == nullptr) return S_OK;
  std::string manufacturer, model, firmware;
  HRESULT hr = com::Bridge(this, [&] {
    LibInherentCapabilityIdentity* identity = library_->Identity;
    (void)identity->get_InstrumentManufacturer(&manufacturer);  // warnings are not errors here
    (void)identity->get_InstrumentModel(&model);
    return identity->get_InstrumentFirmwareRevision(&firmware);
  });
  if (FAILED(hr)) return hr;
  instrumentManufacturer = manufacturer;
  instrumentModel = model;
  firmwareRevision = firmware;
  // The identity facade reads no serial number: the cached one is a fixed text, carried by the
  // identity response too. The IVI identity members do not read this cache; they ask the library.
  serialNumber = "12345";
  identityResponse = manufacturer + ";" + serialNumber + ";" + firmware + ";" + model;
  return S_OK;
}

HRESULT ZELKScanner::GetPhysicalRepCapNames(const std::string& class_name,
                                            std::vector<std::string>* names) {
  const com::RepCapRow* row = com::FindRepCapRow(class_name);
  if (row == nullptr) return ReportError(kMsgUnknownPhysicalSelector, {});
  ZELKException record;
  try {
    row->list(library_.get(), names);
  } catch (const ZELKException& e) {
    record = e;
  } catch (const std::bad_alloc&) {
    return ReportError(kMsgOutOfMemory, {});
  }
  // Without switch modules in use the channel list is what was listed so far; any other failure
  // ends the tree build.
  if (row->quietWhenUnused && record.GetCode() == kErrNotInitialized) return S_OK;
  return HandleLibraryError(record);
}

const RepCapClassEntry* const* ZELKScanner::GetRepCapClassTable() {
  return com::RepCapClassTable();
}

// ---- Collections ----

namespace {

// The items of a class, or null when the tree holds none (E_UNEXPECTED).
const std::vector<CNode*>* ItemsOf(const std::unordered_map<std::string, std::vector<CNode*>>& map,
                                   const char* class_name) {
  auto it = map.find(class_name);
  return it == map.end() ? nullptr : &it->second;
}

const std::string& PhysicalName(CNode* item) { return static_cast<CRepCap*>(item)->GetName(); }

}  // namespace

HRESULT ZELKScanner::CollectionCount(const char* class_name, LONG* val) {
  if (val == nullptr) return E_POINTER;
  const std::vector<CNode*>* items = ItemsOf(ChildNodes(), class_name);
  if (items == nullptr) return E_UNEXPECTED;
  *val = static_cast<LONG>(items->size());
  return S_OK;
}

HRESULT ZELKScanner::CollectionItem(const char* class_name, BSTR name, void** val) {
  if (val == nullptr) return E_POINTER;
  const com::RepCapRow* row = com::FindRepCapRow(class_name);
  const std::vector<CNode*>* items = ItemsOf(ChildNodes(), class_name);
  if (row == nullptr || items == nullptr) return E_UNEXPECTED;
  const std::string trimmed = Trim(com::NarrowFromBstr(name));
  CNode* found = nullptr;
  if (items->size() == 1 && trimmed.empty()) {
    found = items->front();
  } else {
    const std::string wanted = LowerCase(GetPhysicalName(trimmed));
    for (CNode* item : *items) {
      if (LowerCase(PhysicalName(item)) == wanted) {
        found = item;
        break;
      }
    }
  }
  if (found == nullptr) return ReportError(kMsgUnknownPhysicalSelector, {""});
  return found->QueryInterface(*row->itemIid, val);
}

HRESULT ZELKScanner::CollectionName(const char* class_name, LONG index, BSTR* val) {
  if (val == nullptr) return E_POINTER;
  const com::RepCapRow* row = com::FindRepCapRow(class_name);
  const std::vector<CNode*>* items = ItemsOf(ChildNodes(), class_name);
  if (row == nullptr || items == nullptr) return E_UNEXPECTED;
  if (index < 1 || static_cast<std::size_t>(index) > items->size()) {
    return GetErrorReporter()->ReportInvalidValueHere("Index", index, "%d", "");
  }
  CNode* item = (*items)[static_cast<std::size_t>(index) - 1];
  *val = com::NewBstr(GetVirtualName(row->repCapName, PhysicalName(item)));
  return S_OK;
}

// ---- Hand-written bodies ----

HRESULT ZELKScanner::IIviDriver_Initialize(BSTR ResourceName, VARIANT_BOOL IdQuery,
                                           VARIANT_BOOL Reset, BSTR OptionString) {
  // The library makes the reset the client asked for, while it brings the instrument up.
  library_id_query_ = IdQuery != 0;
  library_reset_ = Reset != 0;
  return CDriver::Initialize(ResourceName, IdQuery, VARIANT_FALSE, OptionString);
}

HRESULT ZELKScanner::IIviDriverOperation_put_Cache(VARIANT_BOOL val) {
  (void)CDriver::put_Cache(val);  // kept even when the library then fails
  if (library_->DriverOperation == nullptr) return E_NOTIMPL;
  return com::Bridge(
      this, [&](bool on) { return library_->DriverOperation->put_Cache(on); }, com::Convert(val));
}

HRESULT ZELKScanner::IIviDriverOperation_put_Simulate(VARIANT_BOOL val) {
  const bool before = simulate;
  HRESULT hr = CDriver::put_Simulate(val);
  if (FAILED(hr)) return hr;
  hr = library_->DriverOperation == nullptr ? E_NOTIMPL : com::Bridge(
      this, [&](bool on) { return library_->DriverOperation->put_Simulate(on); }, com::Convert(val));
  if (FAILED(hr)) simulate = before;  // the library refused: the framework's flag stays as it was
  return hr;
}

HRESULT ZELKScanner::IIviComponentIdentity_get_Vendor(BSTR* val) {
  if (library_->Identity == nullptr) return E_NOTIMPL;
  return com::Bridge(
      this, [&](std::string* text) { return library_->Identity->get_Vendor(text); },
      com::Convert(val));
}

HRESULT ZELKScanner::IIviDriverUtility_Reset() {
  if (library_->Utility == nullptr) return E_NOTIMPL;
  ZELKException record;
  try {
    (void)library_->Utility->Reset();
  } catch (const ZELKException& e) {
    record = e;
  }
  NotifyReset();
  if (CNode* above = GetParent()) above->InvalidateNodeAttributes();
  return HandleLibraryError(record);
}

HRESULT ZELKScanner::IIviDriverUtility_Disable() {
  ComPtr<IIviDriverUtility> utility;
  HRESULT hr = Navigate(IIviDriverUtility::kIid, utility.PutVoid());
  return FAILED(hr) ? hr : utility->Reset();
}

HRESULT ZELKScanner::IIviDriverUtility_ResetWithDefaults() {
  ComPtr<IIviDriverUtility> utility;
  ComPtr<IIviDriverOperation> operation;
  HRESULT hr = Navigate(IIviDriverUtility::kIid, utility.PutVoid());
  if (SUCCEEDED(hr)) hr = Navigate(IIviDriverOperation::kIid, operation.PutVoid());
  if (FAILED(hr)) return hr;
  hr = utility->Reset();
  if (FAILED(hr)) return hr;

  // The flags go through the object's own members: first as the last Initialize set them, then
  // as the framework holds them. The library refuses every change of its simulation state, also
  // to the value it has, and queues that refusal for the error query: the Simulate flag is the
  // framework's alone here, so the reset leaves no refusal behind.
  using Getter = HRESULT (CDriver::*)(VARIANT_BOOL*);
  using Setter = HRESULT (IIviDriverOperation::*)(VARIANT_BOOL);
  struct Flag {
    Getter get;
    Setter put;
    bool Flags::*initial;
  };
  static constexpr Flag kFlags[] = {
      {&CDriver::get_Cache, &IIviDriverOperation::put_Cache, &Flags::cache},
      {&CDriver::get_InterchangeCheck, &IIviDriverOperation::put_InterchangeCheck,
       &Flags::interchangeCheck},
      {&CDriver::get_QueryInstrumentStatus, &IIviDriverOperation::put_QueryInstrumentStatus,
       &Flags::queryInstrumentStatus},
      {&CDriver::get_RangeCheck, &IIviDriverOperation::put_RangeCheck, &Flags::rangeCheck},
      {&CDriver::get_RecordCoercions, &IIviDriverOperation::put_RecordCoercions,
       &Flags::recordCoercions},
  };
  for (const Flag& flag : kFlags) {
    (void)(operation.Get()->*flag.put)(ToVariantBool(initialFlags.*flag.initial));  // again below
  }
  (void)CDriver::put_Simulate(ToVariantBool(initialFlags.simulate));
  constexpr HRESULT kPropertyNotSupported = MakeHresult(0x80047012);
  VARIANT_BOOL value = VARIANT_FALSE;
  for (const Flag& flag : kFlags) {
    hr = (static_cast<CDriver*>(this)->*flag.get)(&value);
    if (FAILED(hr)) return hr;
    hr = (operation.Get()->*flag.put)(value);
    if (FAILED(hr) && hr != kPropertyNotSupported) return hr;
  }
  hr = CDriver::get_Simulate(&value);
  return FAILED(hr) ? hr : CDriver::put_Simulate(value);
}

// SelfTest and ErrorQuery: a number and a text out, both cleared on entry (a text held on entry
// is freed) and written only when the library's operation returns normally.
HRESULT ZELKScanner::NumberAndText(LONG* number, BSTR* text,
                                   std::int32_t (LibInherentCapabilityUtility::*op)(std::int32_t*,
                                                                                    std::string*)) {
  *number = 0;
  SysFreeString(*text);
  *text = nullptr;
  LibInherentCapabilityUtility* utility = library_->Utility;
  if (utility == nullptr) return E_NOTIMPL;
  return com::Bridge(
      this, [&](std::int32_t* n, std::string* t) { return (utility->*op)(n, t); },
      com::Convert(number), com::Convert(text));
}

HRESULT ZELKScanner::IIviDriverUtility_SelfTest(LONG* TestResult, BSTR* TestMessage) {
  return NumberAndText(TestResult, TestMessage, &LibInherentCapabilityUtility::SelfTest);
}

HRESULT ZELKScanner::IIviDriverUtility_ErrorQuery(LONG* ErrorCode, BSTR* ErrorMessage) {
  return NumberAndText(ErrorCode, ErrorMessage, &LibInherentCapabilityUtility::ErrorQuery);
}

HRESULT ZELKScanner::ReadReadings(LONG MaxTimeMilliseconds, LONG Count,
                                  std::vector<double>* readings, std::vector<double>* seconds,
                                  std::vector<double>* fractions) {
  ZELKException record;
  std::int32_t status = 0;
  try {
    status = library_->Read(MaxTimeMilliseconds, Count, readings, seconds, fractions);
  } catch (const ZELKException& e) {
    record = e;
  }
  HRESULT hr = S_OK;
  if (record.GetCode() < 0) {
    hr = HandleLibraryError(record);
  } else if (seconds->size() != readings->size() || fractions->size() != readings->size()) {
    hr = ReportError(kMsgMessage, {"Time stamp arrays and sample arrays have different sizes"});
  } else {
    // A warning the driver tells (readings handed out while the link failed) comes with its
    // text; the others give S_OK.
    return HandleLibraryError(ZELKException(status, std::string()));
  }
  for (std::vector<double>* v : {readings, seconds, fractions}) v->clear();
  return hr;
}

HRESULT ZELKScanner::ReadInto(LONG MaxTimeMilliseconds, LONG Count, const ReadingArray (&into)[3],
                              LONG* Actual) {
  if (Actual == nullptr) return E_POINTER;
  *Actual = 0;
  // Run as the COM Read is: to its caller and its trace this is that Read, with the arrays it was
  // given empty.
  SAFEARRAY* none = nullptr;
  return RunAsRead(MaxTimeMilliseconds, Count, &none, &none, &none, [&]() -> HRESULT {
    const com::ReadBuffersEmptied emptied(read_buffers_);
    std::vector<double>(&read)[3] = read_buffers_;
    const HRESULT hr = ReadReadings(MaxTimeMilliseconds, Count, &read[0], &read[1], &read[2]);
    if (FAILED(hr)) return hr;
    for (int i = 0; i < 3; ++i) {
      if (into[i].buffer == nullptr || into[i].size <= 0) continue;
      const auto n = std::min(read[i].size(), static_cast<std::size_t>(into[i].size));
      std::copy_n(read[i].begin(), n, into[i].buffer);
    }
    *Actual = static_cast<LONG>(read[0].size());
    return hr;
  });
}

HRESULT ZELKScanner::get_LinkLost(VARIANT_BOOL* Lost) {
  if (Lost == nullptr) return E_POINTER;
  const CriticalSectionLock lock(ObjectLock());
  bool lost = false;
  if (library_ != nullptr) (void)library_->get_LinkLost(&lost);  // a look that cannot fail
  *Lost = lost ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT ZELKScanner::IZELKScanner_Read(LONG MaxTimeMilliseconds, LONG Count, SAFEARRAY** Data,
                                       SAFEARRAY** TimeSeconds, SAFEARRAY** TimeFraction) {
  const com::ReadBuffersEmptied emptied(read_buffers_);
  std::vector<double>(&read)[3] = read_buffers_;
  const HRESULT hr = ReadReadings(MaxTimeMilliseconds, Count, &read[0], &read[1], &read[2]);
  if (FAILED(hr)) return hr;
  const std::size_t n = read[0].size();
  // All three arrays or none: a failure releases those already made.
  std::unique_ptr<SAFEARRAY, decltype(&SafeArrayDestroy)> made[] = {
      {SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(n)), &SafeArrayDestroy},
      {SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(n)), &SafeArrayDestroy},
      {SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(n)), &SafeArrayDestroy}};
  for (const auto& array : made) {
    if (!array) return ReportError(kMsgOutOfMemory, {});
  }
  SAFEARRAY** targets[] = {Data, TimeSeconds, TimeFraction};
  for (int i = 0; i < 3; ++i) {
    std::copy(read[i].begin(), read[i].end(), static_cast<double*>(made[i]->pvData));
  }
  ReleaseIncomingArrays(targets);
  for (int i = 0; i < 3; ++i) *targets[i] = made[i].release();  // the caller owns them
  return hr;
}

// The arrays a caller passes into [in,out] array parameters are ours to free once we replace
// them; the same array passed twice is freed once. A locked array cannot be freed and stays its
// locker's.
void ZELKScanner::ReleaseIncomingArrays(std::span<SAFEARRAY** const> targets) {
  for (std::size_t i = 0; i < targets.size(); ++i) {
    SAFEARRAY* incoming = *targets[i];
    const auto earlier = targets.first(i);
    if (incoming == nullptr ||
        std::ranges::any_of(earlier, [&](SAFEARRAY** t) { return *t == incoming; })) {
      continue;
    }
    (void)SafeArrayDestroy(incoming);  // a locked array is left alone, see above
  }
}

ZELK_ZELKSCANNER_ENTRIES(, ZELKScanner)
