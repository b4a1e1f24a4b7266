/*
 * Holds the state of one driver session and answers the inherent IVI calls from it. Configuration
 * loading fills maps and flags; the lookups read the maps by lower-cased keys, and the property
 * methods read and change the flags, while initialFlags keeps the starting values for
 * ApplyInitialOperationSettings. Instrument traffic goes through GetIoSession, whose default here
 * only reports that no I/O exists. Running COM calls of all threads share one list under
 * callContextLock, searched by thread id. SetUpNodeTree must have built the tree before root is of
 * use, and Close undoes it once the instrument session is closed.
 */
#include "driver/framework/driver.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "driver/framework/enum_tables.h"
#include "driver/framework/formatted_io.h"

// Changes ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through. Map keys are stored and searched through this function; changing it on one side
// alone would break the lookups.
std::string LowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string Trim(const std::string& text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  std::size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  // Text that is all blank gives an empty string: b has reached e, so the second loop does not
  // run.
  return text.substr(b, e - b);
}

// ---- CCoercionList ----

void CCoercionList::Add(std::string record) {
  // Without this test a capacity of 0 would equal the size of the empty list, and pop_front would
  // run on nothing.
  if (capacity_ == 0) return;
  // The oldest record makes room for the new one: with capacity 2, adding a, b and c leaves b and
  // c.
  if (records_.size() == capacity_) records_.pop_front();
  records_.push_back(std::move(record));
}

// Takes records out in the order they were added; *record is untouched when the list is empty.
bool CCoercionList::Next(std::string* record) {
  if (records_.empty()) return false;
  *record = std::move(records_.front());
  records_.pop_front();
  return true;
}

// ---- Construction ----

CDriver::CDriver() {
  // A constructor cannot return an HRESULT, so the Windows error is thrown as an HresultError.
  if (!InitializeCriticalSectionAndSpinCount(&callContextLock, 0)) {
    throw HresultError(HRESULT_FROM_WIN32(GetLastError()));
  }
  callContextLockReady = true;
  // Tracing is optional: if the allocation fails the pointer is null, which is why Close tests it.
  traceManager.reset(new (std::nothrow) CTraceManager);
}

CDriver::~CDriver() {
  coercionList.reset();
  traceManager.reset();
  if (callContextLockReady) DeleteCriticalSection(&callContextLock);
}

HRESULT CDriver::FinalConstruct() {
  HRESULT hr = CreateImplementation();
  // The list is created even when CreateImplementation failed, and hr still reports that failure.
  // A negative limit becomes 0, meaning keep nothing; cast directly, -1 would be an enormous
  // capacity.
  coercionList.reset(new (std::nothrow) CCoercionList(
      static_cast<std::size_t>(driverInfo.coercionRecordLimit < 0 ? 0 : driverInfo.coercionRecordLimit)));
  return hr;
}

void CDriver::FinalRelease() {
  // The implementation is released before the base class part of this object.
  ReleaseImplementation();
  CNode::FinalRelease();
}

// Default for a driver without I/O: reports the error, passes its code through result if given,
// and returns null. Callers must test the pointer before using it.
IFormattedIoSession* CDriver::GetIoSession(HRESULT* result) {
  HRESULT hr = ReportErrorWithText(kMsgIoError, "", {"IO not available"});
  if (result != nullptr) *result = hr;
  return nullptr;
}

// ---- Call contexts ----

namespace {

// The calling thread's innermost entry in a list of active calls; throws HresultError(E_FAIL)
// when the thread has none.
template <class List>
auto InnermostOfThisThread(List& calls) {
  // The caller must hold callContextLock. The search runs from the back because calls of several
  // threads interleave in the list, so the last entry may belong to another thread.
  const std::thread::id me = std::this_thread::get_id();
  auto it =
      std::find_if(calls.rbegin(), calls.rend(), [&](const auto& c) { return c.first == me; });
  if (it == calls.rend()) throw HresultError(E_FAIL);
  return it;
}

}  // namespace

void CDriver::PushContext(const CCallContext* context) {
  CriticalSectionLock held(&callContextLock);
  // Only the pointer is kept, so the context must outlive the matching PopContext.
  callContexts.emplace_back(std::this_thread::get_id(), context);
}

void CDriver::PopContext() {
  CriticalSectionLock held(&callContextLock);
  auto it = InnermostOfThisThread(callContexts);
  // erase needs a forward iterator, and base() of a reverse iterator points one element further
  // on, hence the step by next. With A1, B1, A2, B2 in the list, a pop on thread A finds A2, and
  // next(it).base() is A2 as well; B2 stays.
  callContexts.erase(std::next(it).base());
}

const CCallContext* CDriver::GetCallContext() {
  CriticalSectionLock held(&callContextLock);
  return InnermostOfThisThread(callContexts)->second;
}

// ---- Lookups ----

std::string CDriver::GetOptionValue(const std::string& name) {
  // A missing option and one with an empty value both give an empty string, so callers cannot tell
  // them apart here.
  auto it = optionValues.find(LowerCase(name));
  return it == optionValues.end() ? std::string() : it->second;
}

std::string CDriver::GetDriverSetupValue(const std::string& name) {
  auto it = driverSetupValues.find(LowerCase(name));
  return it == driverSetupValues.end() ? std::string() : it->second;
}

// value must be an initialized VARIANT, since VariantCopy clears it first. False means only that
// the setting does not exist; a failed copy throws, with the error code left in value.
bool CDriver::GetInitialSetting(const std::string& name, VARIANT* value) {
  auto it = initialSettings.find(LowerCase(name));
  if (it == initialSettings.end()) return false;
  HRESULT hr = VariantCopy(value, it->second.Get());
  if (FAILED(hr)) {
    VariantClear(value);
    value->vt = VT_ERROR;
    value->scode = hr;
    throw HresultError(hr);
  }
  return true;
}

namespace {

template <class T>
bool ConvertedSetting(CDriver* driver, const std::string& name, VARTYPE vt, T* out,
                      T VARIANT::*member) {
  // Converts a private copy, so the stored setting keeps its type. A missing setting and one that
  // cannot be converted both give false and leave *out alone, which lets callers preset a default.
  Variant v;
  if (!driver->GetInitialSetting(name, v.Get())) return false;
  if (FAILED(VariantChangeType(v.Get(), v.Get(), 0, vt))) return false;
  *out = v.Get()->*member;
  return true;
}

}  // namespace

bool CDriver::GetInitialSettingBool(const std::string& name, bool* value) {
  VARIANT_BOOL b = 0;
  if (!ConvertedSetting(this, name, VT_BOOL, &b, &VARIANT::boolVal)) return false;
  *value = b != 0;
  return true;
}

bool CDriver::GetInitialSettingReal(const std::string& name, double* value) {
  return ConvertedSetting(this, name, VT_R8, value, &VARIANT::dblVal);
}

bool CDriver::GetInitialSettingInt(const std::string& name, LONG* value) {
  return ConvertedSetting(this, name, VT_I4, value, &VARIANT::lVal);
}

bool CDriver::GetInitialSettingString(const std::string& name, std::string* value) {
  Variant v;
  // Unlike the other typed getters this one converts nothing: an integer setting answers false.
  if (!GetInitialSetting(name, v.Get()) || v.Get()->vt != VT_BSTR) return false;
  *value = Utf8FromBstr(v.Get()->bstrVal);
  return true;
}

// A name without a mapping stands for itself. A qualifier up to the first "!!" is then cut off: in
// "Channel!!CH1" it is found at 7, and the text from 9 on, CH1, is returned.
std::string CDriver::GetPhysicalName(const std::string& virtual_name) {
  auto it = virtualToPhysical.find(LowerCase(virtual_name));
  std::string answer = it == virtualToPhysical.end() ? virtual_name : it->second;
  std::size_t cut = answer.find("!!");
  return cut == std::string::npos ? answer : answer.substr(cut + 2);
}

// No qualifier is cut here, so the name must match the configured target in full, apart from ASCII
// case. Unknown names come back unchanged.
std::string CDriver::GetVirtualName(const std::string& physical_name) {
  auto it = physicalToVirtual.find(LowerCase(physical_name));
  return it == physicalToVirtual.end() ? physical_name : it->second;
}

std::string CDriver::GetQualifiedPhysicalName(const std::string& rep_cap,
                                              const std::string& physical_name) {
  // For Channel and CH1 this looks up "Channel!!CH1" and returns that form only if the module
  // published it; otherwise plain CH1.
  std::string qualified = rep_cap + "!!" + physical_name;
  return publishedPhysicalNames.count(qualified) != 0 ? qualified : physical_name;
}


void CDriver::ApplyInitialModelSetting() {
  std::string model;
  // instrumentModel is replaced only if a string setting named model exists.
  if (GetInitialSettingString("model", &model)) instrumentModel = model;
}

// ---- COM getters and setters ----

HRESULT CDriver::NullOut(const char* method) {
  IErrorReporter* reporter = GetErrorReporter();
  if (reporter == nullptr) return MessageHresult(kMsgNullPointer);
  return reporter->ReportNullPointer(method, "val", "");
}

HRESULT CDriver::GetFlag(bool flag, VARIANT_BOOL* val, const char* method) {
  if (val == nullptr) return NullOut(method);
  *val = ToVariantBool(flag);
  return S_OK;
}

HRESULT CDriver::get_Cache(VARIANT_BOOL* val) { return GetFlag(cache, val, "get_Cache"); }
HRESULT CDriver::get_InterchangeCheck(VARIANT_BOOL* val) {
  return GetFlag(interchangeCheck, val, "get_InterchangeCheck");
}
HRESULT CDriver::get_QueryInstrumentStatus(VARIANT_BOOL* val) {
  return GetFlag(queryInstrumentStatus, val, "get_QueryInstrumentStatus");
}
HRESULT CDriver::get_RangeCheck(VARIANT_BOOL* val) { return GetFlag(rangeCheck, val, "get_RangeCheck"); }
HRESULT CDriver::get_RecordCoercions(VARIANT_BOOL* val) {
  return GetFlag(recordCoercions, val, "get_RecordCoercions");
}
HRESULT CDriver::get_Simulate(VARIANT_BOOL* val) { return GetFlag(simulate, val, "get_Simulate"); }

HRESULT CDriver::get_Revision(BSTR* val) {
  if (val == nullptr) return NullOut("get_Revision");
  *val = BstrFromUtf8(driverInfo.revision);
  return *val == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT CDriver::get_DriverSetup(BSTR* val) {
  if (val == nullptr) return NullOut("get_DriverSetup");
  *val = BstrFromUtf8(driverSetup);
  return *val == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT CDriver::put_Cache(VARIANT_BOOL val) {
  cache = val != 0;
  // Values cached so far are dropped, so that none of them is served again if caching is switched
  // back on later.
  if (!cache) InvalidateAllAttributes();
  return S_OK;
}

HRESULT CDriver::put_QueryInstrumentStatus(VARIANT_BOOL val) {
  queryInstrumentStatus = val != 0;
  // *CLS empties the status register, so the first poll does not report errors from before the
  // check was enabled. The flag stays on even if the command fails.
  if (queryInstrumentStatus && !simulate) return ClearStatus();
  return S_OK;
}

HRESULT CDriver::put_RangeCheck(VARIANT_BOOL val) {
  rangeCheck = val != 0;
  return S_OK;
}

HRESULT CDriver::put_RecordCoercions(VARIANT_BOOL val) {
  recordCoercions = val != 0;
  return S_OK;
}

HRESULT CDriver::put_Simulate(VARIANT_BOOL val) {
  // A session that started in simulation cannot leave it, as only val 0 with initialFlags.simulate
  // set is refused. One that started live may switch both ways.
  if (!initialFlags.simulate || val != 0) {
    simulate = val != 0;
    return S_OK;
  }
  return ReportErrorWithText(kMsgSimulationStateFixed, "", {});
}

HRESULT CDriver::LockObject() { return ReportErrorWithText(kMsgMethodNotSupported, "", {"LockObject"}); }

HRESULT CDriver::UnlockObject() {
  return ReportErrorWithText(kMsgMethodNotSupported, "", {"UnlockObject"});
}

HRESULT CDriver::InvalidateAllAttributes() {
  // root is null while no node tree exists; there is then nothing to invalidate and the call
  // succeeds.
  if (root != nullptr) root->InvalidateNodeAttributes();
  return S_OK;
}

// ---- Session defaults ----

HRESULT CDriver::ClearStatus() {
  if (simulate) return S_OK;
  HRESULT hr = S_OK;
  IFormattedIoSession* io = GetIoSession(&hr);
  if (io == nullptr) return FAILED(hr) ? hr : E_FAIL;
  return io->WriteString("*CLS", true, -2);
}

HRESULT CDriver::CloseSession() {
  if (simulate) return S_OK;
  HRESULT hr = S_OK;
  IFormattedIoSession* io = GetIoSession(&hr);
  if (io == nullptr) return FAILED(hr) ? hr : E_FAIL;
  return io->Close();
}

// Replays the starting flags through the COM setters instead of writing the members, so that side
// effects happen too, such as the *CLS of put_QueryInstrumentStatus. The first failure stops the
// sequence and leaves the later flags as they are.
HRESULT CDriver::ApplyInitialOperationSettings() {
  using Setter = HRESULT (IIviDriverOperation::*)(VARIANT_BOOL);
  const std::pair<Setter, bool> steps[] = {
      {&IIviDriverOperation::put_Cache, initialFlags.cache},
      {&IIviDriverOperation::put_InterchangeCheck, initialFlags.interchangeCheck},
      {&IIviDriverOperation::put_QueryInstrumentStatus, initialFlags.queryInstrumentStatus},
      {&IIviDriverOperation::put_RangeCheck, initialFlags.rangeCheck},
      {&IIviDriverOperation::put_RecordCoercions, initialFlags.recordCoercions},
      {&IIviDriverOperation::put_Simulate, initialFlags.simulate},
  };
  HRESULT hr = S_OK;
  for (const auto& [setter, value] : steps) {
    ComPtr<IIviDriverOperation> operation;
    hr = QueryInterface(IIviDriverOperation::kIid, operation.PutVoid());
    if (FAILED(hr)) return hr;
    hr = (operation.Get()->*setter)(ToVariantBool(value));
    if (FAILED(hr)) return hr;
  }
  return hr;
}

// ---- Close ----

HRESULT CDriver::Close() {
  if (!initialized) return ReportErrorWithText(kMsgNotConnected, "", {});
  if (traceManager) traceManager->SetClosePending();
  // The result is ignored so that a dead connection cannot keep the rest from being torn down.
  CloseSession();
  attributeCaches.clear();
  // Cleared before the nodes are closed. If one of them fails, the driver already counts as
  // closed, and a second Close reports that it is not connected.
  initialized = false;
  HRESULT hr = CloseChildNodes();
  if (FAILED(hr)) return hr;
  hr = CloseNode();
  if (FAILED(hr)) return hr;
  return TearDownNodeTree();
}

// The tree has to exist before this node is initialized, and the children come last. Close goes
// the other way, children before this node.
HRESULT CDriver::SetUpNodeTree() {
  HRESULT hr = BuildNodeTree(this, nullptr);
  if (FAILED(hr)) return hr;
  hr = InitializeNode();
  if (FAILED(hr)) return hr;
  return InitializeChildNodes();
}

// ---- Enumeration formatter ----

HRESULT CDriver::EnumValueToCommand(const std::string& type_name, LONG value, std::string* command) {
  const IEnumCommandConverter* converter = GetEnumConverter(type_name, this);
  // An unknown type name is reported as an unrecoverable failure, whereas a known type without a
  // command for this value and model is reported as an invalid value.
  if (converter == nullptr) {
    return ReportErrorWithText(kMsgUnrecoverableFailure,
                               FormatC("Unrecognized enum name '%s'.", type_name.c_str()), {});
  }
  if (converter->ValueToCommand(GetModel(), value, command)) return S_OK;
  IErrorReporter* reporter = GetErrorReporter();
  return reporter == nullptr ? MessageHresult(kMsgInvalidValue)
                             : reporter->ReportInvalidValueHere("nVal", value, "%d", "");
}

HRESULT CDriver::EnumCommandToValue(const std::string& type_name, const std::string& command,
                                    LONG* value) {
  const IEnumCommandConverter* converter = GetEnumConverter(type_name, this);
  if (converter == nullptr) {
    return ReportErrorWithText(kMsgUnrecoverableFailure,
                               FormatC("Unrecognized enum name '%s'.", type_name.c_str()), {});
  }
  // The converter writes to a local first, so *value changes only on success.
  std::int32_t v = 0;
  if (converter->CommandToValue(GetModel(), command, &v)) {
    *value = v;
    return S_OK;
  }
  return ReportErrorWithText(kMsgUnexpectedResponse,
                             FormatC("Unexpected value '%s' for enum '%s'.", command.c_str(),
                                     type_name.c_str()),
                             {});
}

// Reports no error: an unknown type name or a negative length simply gives 0.
LONG CDriver::GetEnumResponseLength(const std::string& type_name) {
  const IEnumCommandConverter* converter = GetEnumConverter(type_name, this);
  if (converter == nullptr) return 0;
  LONG n = converter->GetMaxCommandLength();
  return n < 0 ? 0 : n;
}
