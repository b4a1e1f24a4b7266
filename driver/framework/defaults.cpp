// The driver root's default bodies of the IVI inherent properties and methods.
#include "driver/framework/driver.h"
#include <cstdlib>

#include "driver/framework/formatted_io.h"

// Shared ending of the string getters. The caller owns the new BSTR; a null from the conversion is
// reported as lack of memory.
HRESULT CDriver::TextOut(const std::string& text, BSTR* val, const char* method) {
  if (val == nullptr) return NullOut(method);
  *val = BstrFromUtf8(text);
  return *val == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT CDriver::get_Initialized(VARIANT_BOOL* val) {
  if (val == nullptr) return NullOut("get_Initialized");
  *val = ToVariantBool(initialized);
  return S_OK;
}

HRESULT CDriver::get_Description(BSTR* val) {
  return TextOut(driverInfo.description + " [Compiled for 64-bit.]", val, "get_Description");
}
HRESULT CDriver::get_Vendor(BSTR* val) { return TextOut(driverInfo.vendor, val, "get_Vendor"); }
HRESULT CDriver::get_GroupCapabilities(BSTR* val) {
  return TextOut(driverInfo.groupCapabilities, val, "get_GroupCapabilities");
}
HRESULT CDriver::get_Identifier(BSTR* val) { return TextOut(driverInfo.identifier, val, "get_Identifier"); }
HRESULT CDriver::get_InstrumentFirmwareRevision(BSTR* val) {
  return TextOut(simulate ? "Sim" + driverInfo.revision : firmwareRevision, val,
                 "get_InstrumentFirmwareRevision");
}
HRESULT CDriver::get_InstrumentManufacturer(BSTR* val) {
  return TextOut(simulate ? driverInfo.vendor : instrumentManufacturer, val,
                 "get_InstrumentManufacturer");
}
HRESULT CDriver::get_InstrumentModel(BSTR* val) {
  // Needs no simulation branch: the model can come from the "model" initial setting as well as
  // from the identity reply.
  return TextOut(instrumentModel, val, "get_InstrumentModel");
}
HRESULT CDriver::get_SupportedInstrumentModels(BSTR* val) {
  return TextOut(driverInfo.supportedInstrumentModels, val, "get_SupportedInstrumentModels");
}
HRESULT CDriver::get_LogicalName(BSTR* val) { return TextOut(logicalName, val, "get_LogicalName"); }
HRESULT CDriver::get_IoResourceDescriptor(BSTR* val) {
  return TextOut(resourceDescriptor, val, "get_IoResourceDescriptor");
}

HRESULT CDriver::get_SpecificationMajorVersion(LONG* val) {
  if (val == nullptr) return NullOut("get_SpecificationMajorVersion");
  *val = driverInfo.specificationMajorVersion;
  return S_OK;
}

HRESULT CDriver::get_SpecificationMinorVersion(LONG* val) {
  if (val == nullptr) return NullOut("get_SpecificationMinorVersion");
  *val = driverInfo.specificationMinorVersion;
  return S_OK;
}

// Switching off is accepted in every case, switching on only if the driver supports the check. A
// refused call leaves the flag as it was.
HRESULT CDriver::put_InterchangeCheck(VARIANT_BOOL val) {
  if (val == 0 || driverInfo.interchangeCheckSupported) {
    interchangeCheck = val != 0;
    return S_OK;
  }
  IErrorReporter* reporter = GetErrorReporter();
  // Without a reporter no error text can be attached, so the bare HRESULT of the message is
  // returned.
  if (reporter == nullptr) return MessageHresult(kMsgEnumValueNotSupported);
  return reporter->ReportEnumValueNotSupported("VARIANT_TRUE", "val", "put_InterchangeCheck", "");
}

HRESULT CDriver::ClearInterchangeWarnings() {
  return ReportErrorWithText(kMsgMethodNotSupported, "", {"ClearInterchangeWarnings"});
}
HRESULT CDriver::ResetInterchangeCheck() {
  return ReportErrorWithText(kMsgMethodNotSupported, "", {"ResetInterchangeCheck"});
}
HRESULT CDriver::AttachToExistingCSession() {
  return ReportErrorWithText(kMsgMethodNotSupported, "", {"AttachToExistingCSession"});
}

HRESULT CDriver::GetNextInterchangeWarning(BSTR* val) {
  IErrorReporter* reporter = GetErrorReporter();
  if (val == nullptr) {
    return reporter ? reporter->ReportNullPointer("GetNextInterchangeWarning", "pbstrWarning", "")
                    : MessageHresult(kMsgNullPointer);
  }
  // The argument is both input and output: it must hold null or a valid BSTR on entry. It is freed
  // and nulled before the failure is returned, so the caller is not left with a dangling pointer.
  SysFreeString(*val);
  *val = nullptr;
  return ReportErrorWithText(kMsgMethodNotSupported, "", {"GetNextInterchangeWarning"});
}

HRESULT CDriver::get_NativeCHandle(LONG* val) {
  if (val == nullptr) return NullOut("get_NativeCHandle");
  *val = 0;
  // The handle is set to 0 first, so the output is defined although the call reports an error.
  return ReportErrorWithText(kMsgPropertyNotSupported, "", {"get_NativeCHandle"});
}

// Hands out the oldest coercion record and removes it. An empty string with S_OK means there is
// none, recording is off, or the list could not be allocated.
HRESULT CDriver::GetNextCoercionRecord(BSTR* val) {
  std::string record;
  if (recordCoercions && coercionList) coercionList->Next(&record);
  return TextOut(record, val, "GetNextCoercionRecord");
}

namespace {

// The session's integer query: the command, flush, and a 32-bit read with a time-out.
HRESULT IntegerQuery(IFormattedIoSession& io, const char* command, LONG timeout, LONG* result) {
  // Sends the command, then waits up to the time-out for one integer. result may be null when only
  // the arrival of the reply matters, and it is written only on success.
  HRESULT hr = io.WriteString(command, true, timeout);
  if (FAILED(hr)) return hr;
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  hr = io.ReadNumber(kIoInt32, &value, timeout);
  if (SUCCEEDED(hr) && result != nullptr) *result = value.lVal;
  return hr;
}

}  // namespace

// Sends the same command as Reset but under its own time-out. In simulation there is no instrument
// to act on.
HRESULT CDriver::Disable() {
  if (simulate) return S_OK;
  HRESULT hr = S_OK;
  IFormattedIoSession* io = GetIoSession(&hr);
  // The callers of GetIoSession share this guard: a null session is a failure even if hr holds a
  // success code, and E_FAIL then takes its place.
  if (io == nullptr) return FAILED(hr) ? hr : E_FAIL;
  return IntegerQuery(*io, "*RST;*OPC?", driverInfo.disableTimeout, nullptr);
}

HRESULT CDriver::Reset() {
  HRESULT hr = S_OK;
  if (!simulate) {
    IFormattedIoSession* io = GetIoSession(&hr);
    // *OPC? is answered only once the reset has completed, so reading the reply makes this call
    // wait for the instrument. The reply's value is not needed.
    hr = io == nullptr ? (FAILED(hr) ? hr : E_FAIL)
                       : IntegerQuery(*io, "*RST;*OPC?", driverInfo.resetTimeout, nullptr);
  }
  // Runs after a failed query too, since the instrument may have been reset before the error, and
  // also in simulation. The query's result is still what the caller gets.
  NotifyReset();
  if (root != nullptr) root->InvalidateNodeAttributes();
  return hr;
}

HRESULT CDriver::ResetWithDefaults() {
  HRESULT hr = Reset();
  // The initial settings are applied again only on top of a reset that succeeded.
  if (hr < 0) return hr;
  return ApplyInitialOperationSettings();
}

HRESULT CDriver::SelfTest(LONG* result, BSTR* message) {
  IErrorReporter* reporter = GetErrorReporter();
  if (message == nullptr || result == nullptr) {
    if (reporter == nullptr) return MessageHresult(kMsgNullPointer);
    // When both pointers are null, the message is the one named in the report.
    return reporter->ReportNullPointer("SelfTest", message == nullptr ? "TestMessage" : "TestResult", "");
  }
  // *message must hold null or a valid BSTR on entry. Both outputs get neutral values before any
  // I/O, so every later failure leaves them defined.
  SysFreeString(*message);
  *message = nullptr;
  *result = 0;
  if (simulate) {
    *message = BstrFromUtf8("Selftest passed");
    return S_OK;
  }
  HRESULT hr = S_OK;
  IFormattedIoSession* io = GetIoSession(&hr);
  if (io == nullptr) return FAILED(hr) ? hr : E_FAIL;
  hr = IntegerQuery(*io, "*TST?", driverInfo.selfTestTimeout, result);
  // The HRESULT tells only whether the query worked. An instrument that fails its test gives S_OK
  // with a nonzero *result, so callers have to look at that value.
  if (SUCCEEDED(hr)) *message = BstrFromUtf8(*result != 0 ? "Selftest failed" : "Selftest passed");
  return hr;
}

// Reads one entry of the instrument's error queue and splits it into a number and a text without
// quotes. In simulation the queue counts as empty.
HRESULT CDriver::ErrorQuery(LONG* code, BSTR* message) {
  IErrorReporter* reporter = GetErrorReporter();
  if (message == nullptr || code == nullptr) {
    if (reporter == nullptr) return MessageHresult(kMsgNullPointer);
    return reporter->ReportNullPointer("ErrorQuery", message == nullptr ? "ErrorMessage" : "ErrorCode", "");
  }
  SysFreeString(*message);
  *message = nullptr;
  *code = 0;
  if (simulate) {
    *message = BstrFromUtf8("No error.");
    return S_OK;
  }
  HRESULT hr = S_OK;
  IFormattedIoSession* io = GetIoSession(&hr);
  if (io == nullptr) return FAILED(hr) ? hr : E_FAIL;
  // The old value is put back right after the I/O and before the first return that follows, so a
  // failed query cannot leave status polling switched off.
  bool saved = queryInstrumentStatus;
  queryInstrumentStatus = false;  // no error poll inside the error query
  VARIANT outputs[2];
  VariantInit(&outputs[0]);
  VariantInit(&outputs[1]);
  outputs[0].vt = VT_I4;
  outputs[1].vt = VT_BSTR;
  hr = io->WriteString(":SYST:ERR?", true, -2);
  if (SUCCEEDED(hr)) hr = io->Scanf("%d,%$Ct", outputs, -2);
  queryInstrumentStatus = saved;
  if (FAILED(hr)) {
    // A read that failed half way may already have stored a string in the second output, so it is
    // released here.
    VariantClear(&outputs[1]);
    return ReportErrorWithText(kMsgUnexpectedResponse, "", {});
  }
  std::string text = Utf8FromBstr(outputs[1].bstrVal);
  VariantClear(&outputs[1]);
  // Trailing blanks go first, because a line end after the closing quote would keep the quote from
  // being the last character. A text of "Undefined header" in quotes plus a newline ends as
  // Undefined header.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.pop_back();
  }
  std::size_t begin = text.find_first_not_of('"');
  std::size_t end = text.find_last_not_of('"');
  // A text that is empty or holds nothing but quotes has no first other character and becomes
  // empty. Quotes inside the text stay.
  text = begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
  *code = outputs[0].lVal;
  *message = BstrFromUtf8(text);
  return S_OK;
}

// Splits the *IDN? reply at its commas into maker, model, serial number and firmware revision. In
// simulation the four members keep their values.
HRESULT CDriver::QueryInstrumentIdentity() {
  if (simulate) return S_OK;
  HRESULT hr = S_OK;
  IFormattedIoSession* io = GetIoSession(&hr);
  if (io == nullptr) return FAILED(hr) ? hr : E_FAIL;
  std::string reply;
  hr = io->WriteString("*IDN?", true, -2);
  if (SUCCEEDED(hr)) hr = io->ReadString(&reply, -2);
  if (FAILED(hr)) return hr;
  identityResponse = reply;
  std::string* fields[] = {&instrumentManufacturer, &instrumentModel, &serialNumber, &firmwareRevision};
  std::size_t at = 0;
  for (std::string* field : fields) {
    // Past the end means the reply had fewer fields. For "A,B" the size is 3 and at becomes 4
    // after B, so serial number and firmware are cleared. For "A,B," at equals the size 4, which
    // is a present but empty field.
    if (at > reply.size()) {
      field->clear();
      continue;
    }
    std::size_t comma = reply.find(',', at);
    *field = reply.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    at = comma == std::string::npos ? reply.size() + 1 : comma + 1;
  }
  return S_OK;
}

HRESULT CDriver::OpenSession() {
  if (simulate) return S_OK;
  HRESULT hr = S_OK;
  IFormattedIoSession* io = GetIoSession(&hr);
  if (io == nullptr) return FAILED(hr) ? hr : E_FAIL;
  hr = io->Open(resourceDescriptor, this, GetErrorReporter(), this);
  // Only this code is turned into the unknown-resource report, which shows the descriptor that was
  // tried; other results pass through.
  if (hr == MakeHresult(0x80047060)) {
    return ReportErrorWithText(kMsgUnknownResource,
                               FormatC("Resource descriptor = %s.", resourceDescriptor.c_str()), {});
  }
  return hr;
}

// Asks for the standard event status register, which the instrument clears when it is read, so
// each error bit is seen by one poll only.
HRESULT CDriver::PollInstrumentErrors() {
  if (!queryInstrumentStatus) return S_OK;
  HRESULT hr = S_OK;
  IFormattedIoSession* io = GetIoSession(&hr);
  if (io == nullptr) return FAILED(hr) ? hr : E_FAIL;
  std::string reply;
  hr = io->WriteString("*ESR?", true, -2);
  if (SUCCEEDED(hr)) hr = io->ReadString(&reply, -2);
  if (FAILED(hr)) {
    // The result of Clear is dropped so that hr still holds the failure of the exchange.
    io->Clear();
  } else {
    long status = std::strtol(reply.c_str(), nullptr, 10);
    // The mask is 60, the four error bits of the register: query, device-dependent, execution and
    // command error. A reply of 48 has two of them set and fails; 1, operation complete, passes.
    if ((status & (4 | 8 | 16 | 32)) != 0) hr = E_FAIL;
  }
  // A failed exchange and a set error bit end in the same report.
  if (FAILED(hr)) return ReportErrorWithText(kMsgInstrumentError, "", {});
  return hr;
}
