#include "driver/framework/error_reporter.h"

#include <array>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/classes.h"
#include "platform/com/errorinfo.h"

namespace {

constexpr MessageEntry kMessages[] = {
    {1, 0x00000000, "ZELKScanner: Success."},
    {2, 0x80047000, "ZELKScanner: Unrecoverable failure."},
    {3, 0x80047001, "ZELKScanner: Instrument error detected.  Use ErrorQuery() to determine error(s)."},
    {4, 0x80047002, "ZELKScanner: Cannot open file."},
    {5, 0x80047003, "ZELKScanner: Error reading file."},
    {6, 0x80047004, "ZELKScanner: Error writing file."},
    {7, 0x8004700B, "ZELKScanner: The path name is invalid."},
    {8, 0x80047010, "ZELKScanner: Invalid value '%1' for method '%2', parameter '%3'."},
    {9, 0x80047011, "ZELKScanner: Does not support this class-compliant feature: method '%1'."},
    {10, 0x80047012, "ZELKScanner: Does not support this class-compliant feature: property '%1'."},
    {11, 0x80047013,
     "ZELKScanner: Does not support this class-compliant feature: Enumeration value '%1' passed "
     "as the value for parameter '%2' in method '%3'."},
    {12, 0x8004701D, "ZELKScanner: A connection to the instrument has not been established."},
    {13, 0x80047020, "ZELKScanner: Unknown channel name."},
    {14, 0x80047023, "ZELKScanner: Too many files are opened."},
    {15, 0x80047044, "ZELKScanner: A channel name is required."},
    {16, 0x80047049, "ZELKScanner: The option string is missing an option name."},
    {17, 0x8004704A, "ZELKScanner: The option string is missing an option value."},
    {18, 0x8004704B, "ZELKScanner: The '%1' name in the option string is unknown."},
    {19, 0x8004704C, "ZELKScanner: The '%1' value in the option string is unknown."},
    {20, 0x80047056, "ZELKScanner: Could not allocate necessary memory."},
    {21, 0x80047057, "ZELKScanner: Operation in progress."},
    {22, 0x80047058, "ZELKScanner: Null pointer passed for method '%1', parameter '%2'."},
    {23, 0x80047059, "ZELKScanner: Unexpected response from the instrument."},
    {24, 0x8004705B, "ZELKScanner: File not found."},
    {25, 0x8004705C, "ZELKScanner: Invalid file format."},
    {26, 0x8004705D, "ZELKScanner: The instrument status is not available."},
    {27, 0x8004705E, "ZELKScanner: Instrument ID query failed."},
    {28, 0x8004705F, "ZELKScanner: Instrument reset failed."},
    {29, 0x80047060, "ZELKScanner: Unknown resource."},
    {30, 0x80047061, "ZELKScanner: The driver is already initialized."},
    {31, 0x80047062, "ZELKScanner: The simulation state cannot be changed."},
    {32, 0x80047063,
     "ZELKScanner: The number of levels in the selector is not valid for the '%1' repeated "
     "capability."},
    {33, 0x80047064, "ZELKScanner: The range '%1' is not valid for the repeated capability '%2'."},
    {34, 0x80047065, "ZELKScanner: Unknown name in selector."},
    {35, 0x80047066, "ZELKScanner: The repeated capability selector is badly-formed."},
    {36, 0x80047067, "ZELKScanner: Unknown physical repeated capability selector."},
    {37, 0x00047065, "ZELKScanner: ID Query is not supported by this instrument."},
    {38, 0x00047066, "ZELKScanner: Reset is not supported by this instrument."},
    {39, 0x00047067, "ZELKScanner: Self test is not supported by this instrument."},
    {40, 0x00047068, "ZELKScanner: Error query is not supported by this instrument."},
    {41, 0x00047069, "ZELKScanner: Firmware revision query is not supported by this instrument."},
    {42, 0x80044211, "ZELKScanner: Personality is not active."},
    {43, 0x80044212, "ZELKScanner: Personality is not installed."},
    {45, 0x80044214, "ZELKScanner: IO error: %1."},
    {46, 0x80044215, "ZELKScanner: IO timeout error: %1."},
    {47, 0x80044216, "ZELKScanner: Instrument model does not support this feature: %1."},
    {48, 0x80044218, "ZELKScanner: Error in call to wrapped driver: ViStatus = %1."},
    {49, 0x80044001, "ZELKScanner: %1"},
    {50, 0x00044001,
     "ZELKScanner: Readings held by the driver were returned, but the link to the instrument "
     "failed."},
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string ValueText(bool value) { return value ? "True" : "False"; }

}  // namespace

const MessageEntry* FindMessage(int id) {
  for (const MessageEntry& entry : kMessages) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

HRESULT MessageHresult(int id) {
  const MessageEntry* entry = FindMessage(id);
  return entry == nullptr ? E_UNEXPECTED : MakeHresult(entry->hresult);
}

std::string FormatInserts(std::string_view text, std::span<const std::string> inserts) {
  std::string out;
  out.reserve(text.size() + 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '3') {
      std::size_t n = static_cast<std::size_t>(text[i + 1] - '1');
      if (n < inserts.size()) out += inserts[n];
      ++i;
    } else {
      out += text[i];
    }
  }
  std::size_t begin = 0, end = out.size();
  while (begin < end && IsBlank(out[begin])) ++begin;
  while (end > begin && IsBlank(out[end - 1])) --end;
  return out.substr(begin, end - begin);
}

// ---- CErrorReporter ----

CErrorReporter::CErrorReporter(const CLSID& driver_class, ICallContextProvider* contexts)
    : driverClass(driver_class), callContexts(contexts) {}

const CCallContext* CErrorReporter::CurrentContext() const {
  if (callContexts == nullptr) return nullptr;
  try {
    return callContexts->GetCallContext();
  } catch (const HresultError&) {
    return nullptr;  // no call in progress
  }
}

std::string CErrorReporter::CurrentMethod() const {
  const CCallContext* context = CurrentContext();
  return context == nullptr ? std::string() : context->MethodName;
}

HRESULT CErrorReporter::SetErrorObject(HRESULT code, const GUID& interface_id,
                                       const std::string& text) const {
  ComPtr<ICreateErrorInfo> create;
  if (SUCCEEDED(CreateErrorInfo(create.Put()))) {
    create->SetGUID(interface_id);
    LPOLESTR prog_id = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(driverClass, &prog_id))) {
      create->SetSource(prog_id);
      CoTaskMemFree(prog_id);
    }
    create->SetDescription(Utf16FromUtf8(text).c_str());
    ComPtr<IErrorInfo> info;
    if (SUCCEEDED(create.As(&info))) SetErrorInfo(0, info.Get());
  }
  return code == S_OK ? DISP_E_EXCEPTION : code;
}

HRESULT CErrorReporter::ReportText(HRESULT code, const std::string& text) {
  return SetErrorObject(code, GUID_NULL, text);
}

HRESULT CErrorReporter::ReportError(int id, Inserts inserts) {
  return ReportErrorV(id, std::span<const std::string>(inserts.begin(), inserts.size()));
}

HRESULT CErrorReporter::ReportErrorV(int id, std::span<const std::string> inserts) {
  return ReportErrorExV(id, std::string(), inserts);
}

HRESULT CErrorReporter::ReportErrorEx(int id, const std::string& extra, Inserts inserts) {
  return ReportErrorExV(id, extra, std::span<const std::string>(inserts.begin(), inserts.size()));
}

HRESULT CErrorReporter::ReportErrorExV(int id, const std::string& extra,
                                       std::span<const std::string> inserts) {
  std::string text;
  HRESULT hr = FormatMessageText(id, inserts, &text);
  if (FAILED(hr)) return hr;
  if (!extra.empty()) text += "\r\n" + extra;
  return RaiseError(id, text);
}

HRESULT CErrorReporter::FormatMessageText(int id, std::span<const std::string> inserts,
                                          std::string* text) {
  if (text == nullptr) return E_POINTER;
  text->clear();
  const MessageEntry* entry = FindMessage(id);
  if (entry == nullptr) {
    std::string reason = FormatC(
        "The system cannot find message text for message number 0x%X in the message table.",
        static_cast<unsigned>(id));
    return ReportText(S_OK, FormatC("Internal Error: Unable to retrieve and format error message "
                                    "from message table.\nResource ID = %d\nLanguage ID = %d\n"
                                    "Reason = '%s'",
                                    id, 0, reason.c_str()));
  }
  *text = FormatInserts(entry->text, inserts);
  return S_OK;
}

// ---- CZELKScannerErrorReporter ----

HRESULT CZELKScannerErrorReporter::RaiseError(int id, const std::string& text) {
  const CCallContext* context = CurrentContext();
  return SetErrorObject(MessageHresult(id), context == nullptr ? GUID_NULL : context->InterfaceId,
                        text);
}

HRESULT CZELKScannerErrorReporter::ReportIo(int id, const std::string& extra) {
  std::string description;
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) == S_OK) {
    Bstr text;
    if (SUCCEEDED(info->GetDescription(text.Put()))) description = text.Utf8();
  }
  return ReportErrorEx(id, extra, {description});
}

HRESULT CZELKScannerErrorReporter::ReportIoError(const std::string& extra) {
  return ReportIo(kMsgIoError, extra);
}
HRESULT CZELKScannerErrorReporter::ReportIoTimeoutError(const std::string& extra) {
  return ReportIo(kMsgIoTimeoutError, extra);
}
HRESULT CZELKScannerErrorReporter::ReportModelNotSupported(const std::string& feature,
                                                           const std::string& extra) {
  return ReportErrorEx(kMsgModelNotSupported, extra, {feature});
}
HRESULT CZELKScannerErrorReporter::ReportMethodNotSupported(const std::string& method,
                                                            const std::string& extra) {
  return ReportErrorEx(kMsgMethodNotSupported, extra, {method});
}
HRESULT CZELKScannerErrorReporter::ReportMethodNotSupported(const std::string& extra) {
  return ReportErrorEx(kMsgMethodNotSupported, extra, {CurrentMethod()});
}
HRESULT CZELKScannerErrorReporter::ReportPropertyNotSupported(const std::string& property,
                                                              const std::string& extra) {
  return ReportErrorEx(kMsgPropertyNotSupported, extra, {property});
}
HRESULT CZELKScannerErrorReporter::ReportPropertyNotSupported(const std::string& extra) {
  return ReportErrorEx(kMsgPropertyNotSupported, extra, {CurrentMethod()});
}
HRESULT CZELKScannerErrorReporter::ReportInvalidValue(const std::string& method,
                                                      const std::string& parameter, bool value,
                                                      const std::string& extra) {
  return ReportErrorEx(kMsgInvalidValue, extra, {ValueText(value), method, parameter});
}
HRESULT CZELKScannerErrorReporter::ReportInvalidValue(const std::string& method,
                                                      const std::string& parameter, LONG value,
                                                      const char* format, const std::string& extra) {
  return ReportErrorEx(kMsgInvalidValue, extra, {FormatC(format, value), method, parameter});
}
HRESULT CZELKScannerErrorReporter::ReportInvalidValue(const std::string& method,
                                                      const std::string& parameter, double value,
                                                      const char* format, const std::string& extra) {
  return ReportErrorEx(kMsgInvalidValue, extra, {FormatC(format, value), method, parameter});
}
HRESULT CZELKScannerErrorReporter::ReportInvalidValue(const std::string& method,
                                                      const std::string& parameter,
                                                      const char* value, const std::string& extra) {
  return ReportErrorEx(kMsgInvalidValue, extra, {value == nullptr ? "" : value, method, parameter});
}
HRESULT CZELKScannerErrorReporter::ReportInvalidValue(const std::string& method,
                                                      const std::string& parameter,
                                                      std::u16string_view value,
                                                      const std::string& extra) {
  return ReportErrorEx(kMsgInvalidValue, extra, {Utf8FromUtf16(value), method, parameter});
}
HRESULT CZELKScannerErrorReporter::ReportInvalidValue(const std::string& method,
                                                      const std::string& parameter,
                                                      const std::string& value,
                                                      const std::string& extra) {
  return ReportErrorEx(kMsgInvalidValue, extra, {value, method, parameter});
}
HRESULT CZELKScannerErrorReporter::ReportInvalidValueHere(const std::string& parameter, bool value,
                                                          const std::string& extra) {
  return ReportInvalidValue(CurrentMethod(), parameter, value, extra);
}
HRESULT CZELKScannerErrorReporter::ReportInvalidValueHere(const std::string& parameter, LONG value,
                                                          const char* format,
                                                          const std::string& extra) {
  return ReportInvalidValue(CurrentMethod(), parameter, value, format, extra);
}
HRESULT CZELKScannerErrorReporter::ReportInvalidValueHere(const std::string& parameter,
                                                          double value, const char* format,
                                                          const std::string& extra) {
  return ReportInvalidValue(CurrentMethod(), parameter, value, format, extra);
}
HRESULT CZELKScannerErrorReporter::ReportInvalidValueHere(const std::string& parameter,
                                                          const char* value,
                                                          const std::string& extra) {
  return ReportInvalidValue(CurrentMethod(), parameter, value, extra);
}
HRESULT CZELKScannerErrorReporter::ReportInvalidValueHere(const std::string& parameter,
                                                          std::u16string_view value,
                                                          const std::string& extra) {
  return ReportInvalidValue(CurrentMethod(), parameter, value, extra);
}
HRESULT CZELKScannerErrorReporter::ReportInvalidValueHere(const std::string& parameter,
                                                          const std::string& value,
                                                          const std::string& extra) {
  return ReportInvalidValue(CurrentMethod(), parameter, value, extra);
}
HRESULT CZELKScannerErrorReporter::ReportUnknownOptionName(const std::string& name,
                                                           const std::string& extra) {
  return ReportErrorEx(kMsgUnknownOptionName, extra, {name});
}
HRESULT CZELKScannerErrorReporter::ReportUnknownOptionValue(const std::string& value,
                                                            const std::string& extra) {
  return ReportErrorEx(kMsgUnknownOptionValue, extra, {value});
}
HRESULT CZELKScannerErrorReporter::ReportInvalidSelectorLevels(const std::string& rep_cap,
                                                               const std::string& extra) {
  return ReportErrorEx(kMsgInvalidSelectorLevels, extra, {rep_cap});
}
HRESULT CZELKScannerErrorReporter::ReportInvalidRange(const std::string& range,
                                                      const std::string& rep_cap,
                                                      const std::string& extra) {
  return ReportErrorEx(kMsgInvalidRange, extra, {range, rep_cap});
}
HRESULT CZELKScannerErrorReporter::ReportNullPointer(const std::string& parameter,
                                                     const std::string& extra) {
  return ReportErrorEx(kMsgNullPointer, extra, {CurrentMethod(), parameter});
}
HRESULT CZELKScannerErrorReporter::ReportNullPointer(const std::string& method,
                                                     const std::string& parameter,
                                                     const std::string& extra) {
  return ReportErrorEx(kMsgNullPointer, extra, {method, parameter});
}
HRESULT CZELKScannerErrorReporter::ReportEnumValueNotSupported(const std::string& value,
                                                               const std::string& parameter,
                                                               const std::string& extra) {
  return ReportErrorEx(kMsgEnumValueNotSupported, extra, {value, parameter, CurrentMethod()});
}
HRESULT CZELKScannerErrorReporter::ReportEnumValueNotSupported(const std::string& value,
                                                               const std::string& parameter,
                                                               const std::string& method,
                                                               const std::string& extra) {
  return ReportErrorEx(kMsgEnumValueNotSupported, extra, {value, parameter, method});
}
HRESULT CZELKScannerErrorReporter::ReportWrappedDriverError(const std::string& status,
                                                            const std::string& extra) {
  return ReportErrorEx(kMsgWrappedDriverError, extra, {status});
}
HRESULT CZELKScannerErrorReporter::ReportMessage(const std::string& text, const std::string& extra) {
  return ReportErrorEx(kMsgMessage, extra, {text});
}

// The messages without inserts, one row each.
#define ZELK_PLAIN_REPORT(Operation, id)                                              \
  HRESULT CZELKScannerErrorReporter::Operation(const std::string& extra) {            \
    return ReportErrorEx(id, extra, {});                                              \
  }
ZELK_PLAIN_REPORT(ReportAlreadyInitialized, kMsgAlreadyInitialized)
ZELK_PLAIN_REPORT(ReportBadlyFormedSelector, kMsgBadlyFormedSelector)
ZELK_PLAIN_REPORT(ReportSimulationStateFixed, kMsgSimulationStateFixed)
ZELK_PLAIN_REPORT(ReportCannotOpenFile, kMsgCannotOpenFile)
ZELK_PLAIN_REPORT(ReportUnrecoverableFailure, kMsgUnrecoverableFailure)
ZELK_PLAIN_REPORT(ReportChannelNameRequired, kMsgChannelNameRequired)
ZELK_PLAIN_REPORT(ReportFileNotFound, kMsgFileNotFound)
ZELK_PLAIN_REPORT(ReportIdQueryFailed, kMsgIdQueryFailed)
ZELK_PLAIN_REPORT(ReportInstrumentError, kMsgInstrumentError)
ZELK_PLAIN_REPORT(ReportInvalidFileFormat, kMsgInvalidFileFormat)
ZELK_PLAIN_REPORT(ReportInvalidPathName, kMsgInvalidPathName)
ZELK_PLAIN_REPORT(ReportMissingOptionName, kMsgMissingOptionName)
ZELK_PLAIN_REPORT(ReportMissingOptionValue, kMsgMissingOptionValue)
ZELK_PLAIN_REPORT(ReportNotConnected, kMsgNotConnected)
ZELK_PLAIN_REPORT(ReportOperationInProgress, kMsgOperationInProgress)
ZELK_PLAIN_REPORT(ReportOutOfMemory, kMsgOutOfMemory)
ZELK_PLAIN_REPORT(ReportFileReadError, kMsgFileReadError)
ZELK_PLAIN_REPORT(ReportResetFailed, kMsgResetFailed)
ZELK_PLAIN_REPORT(ReportUnknownResource, kMsgUnknownResource)
ZELK_PLAIN_REPORT(ReportStatusNotAvailable, kMsgStatusNotAvailable)
ZELK_PLAIN_REPORT(ReportTooManyOpenFiles, kMsgTooManyOpenFiles)
ZELK_PLAIN_REPORT(ReportUnexpectedResponse, kMsgUnexpectedResponse)
ZELK_PLAIN_REPORT(ReportUnknownChannelName, kMsgUnknownChannelName)
ZELK_PLAIN_REPORT(ReportUnknownSelectorName, kMsgUnknownSelectorName)
ZELK_PLAIN_REPORT(ReportUnknownPhysicalSelector, kMsgUnknownPhysicalSelector)
ZELK_PLAIN_REPORT(ReportFileWriteError, kMsgFileWriteError)
ZELK_PLAIN_REPORT(ReportErrorQueryNotSupported, kMsgErrorQueryNotSupported)
ZELK_PLAIN_REPORT(ReportIdQueryNotSupported, kMsgIdQueryNotSupported)
ZELK_PLAIN_REPORT(ReportResetNotSupported, kMsgResetNotSupported)
ZELK_PLAIN_REPORT(ReportFirmwareRevisionNotSupported, kMsgFirmwareRevisionNotSupported)
ZELK_PLAIN_REPORT(ReportSelfTestNotSupported, kMsgSelfTestNotSupported)
ZELK_PLAIN_REPORT(ReportPersonalityNotActive, kMsgPersonalityNotActive)
ZELK_PLAIN_REPORT(ReportPersonalityNotInstalled, kMsgPersonalityNotInstalled)
#undef ZELK_PLAIN_REPORT
