/*
 * Writes a record of elements for each traced call through CTraceManager. CMethodTrace enters the
 * manager and writes the start in its constructor, leaves its element open so that nested calls
 * land inside it, and writes results and timing in its destructor. In values are copied into
 * CTraceParameter at once, while the others are kept as pointers and read when written, so those
 * targets and the HRESULT variable must outlive the trace object. Entering and leaving the manager
 * are paired even when no trace is open.
 */
#include "driver/framework/method_trace.h"

#include <algorithm>

#include "platform/com/errorinfo.h"
#include "platform/com/system.h"

namespace {

// Only the address is stored, so the text written at the end of the call shows what the call left
// there, not what was there at the start.
VARIANT ByReference(VARTYPE vt, void* target) {
  VARIANT v;
  VariantInit(&v);
  v.vt = static_cast<VARTYPE>(vt | VT_BYREF);
  v.byref = target;
  return v;
}

}  // namespace

std::string TraceValueText(const VARIANT& value) {
  bool by_ref = (value.vt & VT_BYREF) != 0;
  VARTYPE vt = value.vt & ~VT_BYREF;
  // This has to come before the switch, because `at` dereferences the pointer without a test of
  // its own.
  if (by_ref && value.byref == nullptr) return "(unknown)";
  // Reads the value from the union or through its pointer: a VT_I4 holding 7 and a VT_BYREF |
  // VT_I4 pointing to 7 both print "7".
  auto at = [&](auto member, auto pointer) { return by_ref ? *(value.*pointer) : value.*member; };
  switch (vt) {
    case VT_EMPTY: return by_ref ? "(unknown)" : "(empty)";
    case VT_NULL: return by_ref ? "(unknown)" : "(null)";
    case VT_I2: return FormatC("%d", at(&VARIANT::iVal, &VARIANT::piVal));
    case VT_I4:
    case VT_INT:
    case VT_UI4: return FormatC("%d", static_cast<int>(at(&VARIANT::lVal, &VARIANT::plVal)));
    // The float is widened before it is printed with 15 digits, so 0.1f appears as
    // 0.100000001490116.
    case VT_R4: return FormatC("%.15g", static_cast<double>(at(&VARIANT::fltVal, &VARIANT::pfltVal)));
    case VT_R8: return FormatC("%.15g", at(&VARIANT::dblVal, &VARIANT::pdblVal));
    case VT_BSTR: return Utf8FromBstr(at(&VARIANT::bstrVal, &VARIANT::pbstrVal));
    case VT_DISPATCH:
    case VT_UNKNOWN: return "(interface)";
    case VT_BOOL: return at(&VARIANT::boolVal, &VARIANT::pboolVal) != 0 ? "true" : "false";
    case VT_VARIANT: return "(variant)";
    case VT_I1:
    case VT_UI1: return FormatC("%d", static_cast<int>(at(&VARIANT::bVal, &VARIANT::pbVal)));
    case VT_UI2: return FormatC("%d", static_cast<int>(at(&VARIANT::uiVal, &VARIANT::puiVal)));
    case VT_I8: return FormatC("%lld", static_cast<long long>(at(&VARIANT::llVal, &VARIANT::pllVal)));
    case VT_UI8:
      return FormatC("%llu", static_cast<unsigned long long>(at(&VARIANT::ullVal, &VARIANT::pullVal)));
    default: return "(unknown)";
  }
}

// The mask drops the by-reference and array bits, so VT_BYREF | VT_R8 is named "Double" just like
// VT_R8.
std::string TraceTypeName(VARTYPE vt) {
  switch (vt & VT_TYPEMASK) {
    case VT_I2: return "Int16";
    case VT_I4:
    case VT_INT: return "Int32";
    case VT_R4: return "Single";
    case VT_R8: return "Double";
    case VT_BSTR: return "String";
    case VT_DISPATCH: return "IDispatch";
    case VT_BOOL: return "Boolean";
    case VT_VARIANT: return "VARIANT";
    case VT_UNKNOWN: return "IUnknown";
    case VT_I1: return "Char";
    case VT_UI1: return "Byte";
    case VT_UI2: return "UInt16";
    case VT_UI4: return "UInt32";
    case VT_I8: return "Int64";
    case VT_UI8: return "UInt64";
    default: return "(unknown)";
  }
}

// ---- Records ----

CTraceParameter CTraceParameter::InBstr(const char* name, BSTR value) {
  CTraceParameter p(name, kIn);
  p.value_.Get()->vt = VT_BSTR;
  // The copy makes the record independent of the caller's string. Going by length keeps embedded
  // null characters, and a null BSTR stays null.
  p.value_.Get()->bstrVal = value == nullptr ? nullptr : SysAllocStringLen(value, SysStringLen(value));
  return p;
}

// These records hold the value itself, as passed when the call began; later changes to the
// caller's variable do not show.
#define ZELK_SCALAR_RECORD(Kind, Type, vt_code, member, direction)  \
  CTraceParameter CTraceParameter::Kind(const char* name, Type value) { \
    CTraceParameter p(name, direction);                               \
    p.value_.Get()->vt = vt_code;                                     \
    p.value_.Get()->member = value;                                   \
    return p;                                                         \
  }
ZELK_SCALAR_RECORD(InDouble, double, VT_R8, dblVal, kIn)
ZELK_SCALAR_RECORD(InBool, VARIANT_BOOL, VT_BOOL, boolVal, kIn)
ZELK_SCALAR_RECORD(InLong, LONG, VT_I4, lVal, kIn)
#undef ZELK_SCALAR_RECORD

#define ZELK_REFERENCE_RECORD(Kind, Type, vt_code, direction)          \
  CTraceParameter CTraceParameter::Kind(const char* name, Type value) { \
    CTraceParameter p(name, direction);                               \
    *p.value_.Get() = ByReference(vt_code, value);                    \
    return p;                                                         \
  }
ZELK_REFERENCE_RECORD(OutBstr, BSTR*, VT_BSTR, kOut)
ZELK_REFERENCE_RECORD(OutDouble, double*, VT_R8, kOut)
ZELK_REFERENCE_RECORD(InOutDouble, double*, VT_R8, kInOut)
ZELK_REFERENCE_RECORD(OutBool, VARIANT_BOOL*, VT_BOOL, kOut)
ZELK_REFERENCE_RECORD(OutLong, LONG*, VT_I4, kOut)
ZELK_REFERENCE_RECORD(OutInterface, IUnknown**, VT_UNKNOWN, kOut)
#undef ZELK_REFERENCE_RECORD

CTraceParameter CTraceParameter::InOutArray(const char* name, SAFEARRAY** value) {
  CTraceParameter p(name, kInOut);
  // The address is kept because the call may replace the array: the start of the record shows the
  // array passed in, the end shows the one the call left.
  p.array_reference_ = value;
  p.array_ = value == nullptr ? nullptr : *value;
  return p;
}

// An in-out parameter comes through here twice, once from WriteStart and once from WriteEnd, each
// time with the value of that moment.
void CTraceParameter::Write(CTraceManager& manager) const {
  manager.WriteAttribute("Name", name_);
  manager.WriteAttribute("Direction", direction_ == kIn ? "In" : direction_ == kOut ? "Out" : "InOut");
  if (array_reference_ != nullptr) {
    WriteArray(manager, *array_reference_);
  } else if (array_ != nullptr) {
    WriteArray(manager, array_);
  } else {
    manager.WriteAttribute("Value", TraceValueText(*value_.Get()));
    manager.WriteAttribute("DataType", TraceTypeName(value_.Get()->vt));
  }
}

void CTraceParameter::WriteArray(CTraceManager& manager, SAFEARRAY* array) const {
  // A null array is recorded as having no dimensions, with no sizes or type.
  if (array == nullptr) {
    manager.WriteAttribute("NumDims", "0");
    return;
  }
  manager.WriteAttribute("NumDims", FormatC("%d", array->cDims));
  std::string sizes;
  // Sizes are joined in the order the descriptor stores them, so bounds of 3 and 4 elements give
  // "3,4".
  for (const SAFEARRAYBOUND& bound : array->rgsabound) {
    if (!sizes.empty()) sizes += ",";
    sizes += FormatC("%d", static_cast<int>(bound.cElements));
  }
  manager.WriteAttribute("DimSizes", sizes);
  VARTYPE vt = VT_EMPTY;
  if (FAILED(SafeArrayGetVartype(array, &vt))) return;
  manager.WriteAttribute("DataType", TraceTypeName(vt) + "[]");
  // Elements are listed only for one-dimensional arrays and only when the manager asks for array
  // contents; others end with sizes and type.
  if (array->cDims != 1 || !manager.TraceArrays()) return;
  long long limit = manager.ArrayElementLimit();
  long long count = array->rgsabound[0].cElements;
  // With 1000 elements and a limit of 100, the first 100 are written. A limit of zero or less
  // writes none.
  long long n = count < limit ? count : limit;
  for (long long i = 0; i < n; ++i) {
    // Indexes start at the array's own lower bound: with a bound of 1, the first pass reads index
    // 1.
    LONG index = static_cast<LONG>(array->rgsabound[0].lLbound + i);
    Variant element;
    VARIANT* e = element.Get();
    HRESULT hr;
    // An array of VARIANTs yields a whole VARIANT, type included. Other types yield the bare
    // value, so the type is set by hand and the value goes into the union, whose members all share
    // the address of llVal.
    if (vt == VT_VARIANT) {
      hr = SafeArrayGetElement(array, &index, e);
    } else {
      e->vt = vt;
      hr = SafeArrayGetElement(array, &index, &e->llVal);
    }
    if (FAILED(hr)) break;
    manager.OpenElement("Element", true);
    manager.WriteAttribute("Value", TraceValueText(*e));
    manager.WriteAttribute("DataType", TraceTypeName(e->vt));
    manager.CloseElement(true);
  }
}

// ---- Call records ----

CMethodTrace::CMethodTrace(CTraceManager* manager, const char* interface_name,
                           const char* method_name, HRESULT* result,
                           std::initializer_list<CTraceParameter> parameters)
    : manager_(manager), result_(result) {
  // When Enter returns false with a manager present, the object stays inactive but still owes
  // LeaveRecord, which the destructor calls.
  if (!Enter()) return;
  try {
    const std::size_t kept = std::min(parameters.size(), kMaxParameters);
    Start(interface_name, method_name, CTraceParameters(parameters.begin(), parameters.begin() + kept));
  } catch (...) {
    manager_->LeaveRecord();  // no destructor runs for a record that was never made
    throw;
  }
}

// A null manager is never entered, and the destructor makes the same test, so the two calls stay
// balanced.
bool CMethodTrace::Enter() {
  if (manager_ == nullptr) return false;
  manager_->EnterRecord();  // a thread keeps the manager through its record
  // A call made while no trace is open keeps nothing: its names and parameters are copied only
  // for a record that is written.
  return manager_->GetState() == CTraceManager::kOpen;
}

void CMethodTrace::Start(const char* interface_name, const char* method_name,
                         CTraceParameters parameters) {
  interface_name_ = interface_name;
  method_name_ = method_name;
  parameters_ = std::move(parameters);
  active_ = true;
  // This runs during construction, so the virtual call reaches this class's WriteStart and not an
  // override in a derived class.
  WriteStart();
}

CMethodTrace::~CMethodTrace() {
  if (manager_ == nullptr) return;
  bool ok = true;
  if (active_) {
    ok = WriteEnd();
    if (ok) ok = SUCCEEDED(manager_->PeriodicFlush());
  }
  // A pending close waits for the outermost record. While a nested one ends, its caller's element
  // is still open and the count is above 1, so closing then would cut that record short.
  if (ok && manager_->IsClosePending() && manager_->OpenElements() <= 1) manager_->Close();
  manager_->LeaveRecord();
}

// The "Method" element is left open on purpose; WriteEnd closes it.
void CMethodTrace::WriteStart() {
  manager_->OpenElement("Method", true);
  manager_->WriteAttribute("Name", method_name_);
  manager_->WriteAttribute("Interface", interface_name_);
  SYSTEMTIME now;
  GetLocalTime(&now);
  // The parts are not padded: 9:05:03 and 7 milliseconds is written as "9:5:3:7".
  manager_->WriteAttribute("StartTime", FormatC("%d:%d:%d:%d", now.wHour, now.wMinute, now.wSecond,
                                                now.wMilliseconds));
  manager_->WriteAttribute("Thread", FormatC("%d", static_cast<int>(GetCurrentThreadId())));
  // Taken after the attributes above are written, so their cost is not part of the execution time.
  QueryPerformanceCounter(&start_);
  manager_->WriteAttribute("Timestamp", FormatC("%llu", static_cast<unsigned long long>(start_)));
  for (const CTraceParameter& p : parameters_) {
    // An out parameter has no meaningful value yet; WriteEnd writes it.
    if (p.direction() == CTraceParameter::kOut) continue;
    manager_->OpenElement("Parameter", true);
    p.Write(*manager_);
    manager_->CloseElement(true);
  }
}

bool CMethodTrace::WriteEnd() {
  std::int64_t end = 0, frequency = 1;
  // Read before anything is written, so that writing the results does not count as execution time.
  QueryPerformanceCounter(&end);
  // The counter's frequency does not change while the system runs, so it is read once. The
  // fallback of 1 keeps the division below from dividing by zero.
  static const std::int64_t kFrequency = [] {
    std::int64_t f = 1;
    QueryPerformanceFrequency(&f);
    return f > 0 ? f : 1;
  }();
  frequency = kFrequency;
  for (const CTraceParameter& p : parameters_) {
    if (p.direction() == CTraceParameter::kIn) continue;
    manager_->OpenElement("Parameter", true);
    p.Write(*manager_);
    manager_->CloseElement(true);
  }
  // Read only now, so the body's final result is recorded; a null pointer counts as success.
  HRESULT hr = result_ == nullptr ? S_OK : *result_;
  manager_->OpenElement("HRESULT", true);
  manager_->WriteAttribute("Value", FormatC("0x%08X", static_cast<unsigned>(hr)));
  if (FAILED(hr)) {
    ComPtr<IErrorInfo> info;
    // GetErrorInfo takes the error object away from the thread, which is why it has to be put back
    // below.
    if (GetErrorInfo(0, info.Put()) == S_OK) {
      Bstr text;
      if (SUCCEEDED(info->GetDescription(text.Put()))) manager_->WriteAttribute("Message", text.Utf8());
      SetErrorInfo(0, info.Get());  // the caller still finds it after the call
    }
  }
  manager_->CloseElement(true);
  manager_->OpenElement("Execution", true);
  // Seconds in exponent form: 2500 ticks at 10000000 per second give 2.500000e-04.
  manager_->WriteAttribute("ExecutionTime",
                           FormatC("%e", static_cast<double>(end - start_) / static_cast<double>(frequency)));
  manager_->CloseElement(true);
  // The first close ends "Execution", this one the "Method" element from WriteStart.
  manager_->CloseElement(true);
  // One open element means that this was an outermost call, so listeners get it together with its
  // nested calls.
  if (manager_->OpenElements() == 1) manager_->SendToListeners();
  return true;
}
