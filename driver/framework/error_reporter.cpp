/*
 * Turns a message id and string inserts into COM error information on the calling thread and hands
 * back the HRESULT to return. The per-message operations choose the inserts and call
 * ReportErrorEx, which leads through ReportErrorExV to FormatMessageText for the text and then to
 * RaiseError, which adds the HRESULT and interface id before SetErrorObject publishes the result.
 * The reporter keeps no state between reports: method name and interface id are fetched from the
 * context provider at each use, and a later report replaces an earlier one in the thread's error
 * slot.
 */
#include "driver/framework/error_reporter.h"

#include <array>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/classes.h"
#include "platform/com/errorinfo.h"

namespace {

// Compares with the ASCII blanks directly, so the answer does not depend on the locale, and a byte
// of a multi-byte UTF-8 character, which may be negative as a char, is never taken for white
// space.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string ValueText(bool value) { return value ? "True" : "False"; }

}  // namespace

// Scans from the start, so the table needs no order and the first of two entries with the same id
// wins. The pointer goes into kMessageTable itself; callers do not free it.
const MessageEntry* FindMessage(int id) {
  for (const MessageEntry& entry : kMessageTable) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

HRESULT MessageHresult(int id) {
  const MessageEntry* entry = FindMessage(id);
  return entry == nullptr ? E_UNEXPECTED : MakeHresult(entry->hresult);
}

// With inserts "a" and "b", the text "%2-%1 %3" becomes "b-a " and, once trimmed, "b-a". "50%" and
// "%4" come out unchanged, since a percent sign counts as a placeholder only before 1, 2 or 3. A
// message text has no escape for a literal %1.
std::string FormatInserts(std::string_view text, std::span<const std::string> inserts) {
  std::string out;
  out.reserve(text.size() + 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '3') {
      std::size_t n = static_cast<std::size_t>(text[i + 1] - '1');
      if (n < inserts.size()) out += inserts[n];
      // Moves onto the digit, and the loop's own increment moves past it; without this the digit
      // would be copied as text. It runs for a missing insert too, so the placeholder still
      // vanishes.
      ++i;
    } else {
      out += text[i];
    }
  }
  // Trimming comes after substitution, so blanks that an insert brings to either end go too, as
  // does the gap left there by an empty insert. If everything is blank, begin stops at end and the
  // result is empty.
  std::size_t begin = 0, end = out.size();
  while (begin < end && IsBlank(out[begin])) ++begin;
  while (end > begin && IsBlank(out[end - 1])) --end;
  return out.substr(begin, end - begin);
}

// ---- CErrorReporter ----

CErrorReporter::CErrorReporter(const CLSID& driver_class, ICallContextProvider* contexts)
    : driverClass(driver_class), callContexts(contexts) {}

// Turns both a missing provider and an HresultError from GetCallContext into null, so that reports
// can be made outside a call. Exceptions of other types pass through to the caller.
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

// The COM steps are best effort: if one fails, the error object is incomplete or not set at all,
// and the caller still gets the code it asked for.
HRESULT CErrorReporter::SetErrorObject(HRESULT code, const GUID& interface_id,
                                       const std::string& text) const {
  ComPtr<ICreateErrorInfo> create;
  if (SUCCEEDED(CreateErrorInfo(create.Put()))) {
    create->SetGUID(interface_id);
    LPOLESTR prog_id = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(driverClass, &prog_id))) {
      create->SetSource(prog_id);
      // ProgIDFromCLSID allocates the string with the COM task allocator and leaves it to its
      // caller, so it is freed here, once SetSource is done with it.
      CoTaskMemFree(prog_id);
    }
    create->SetDescription(Utf16FromUtf8(text).c_str());
    ComPtr<IErrorInfo> info;
    // SetErrorInfo wants the object's other interface, hence the query. The system takes its own
    // reference, so the object outlives the local pointers.
    if (SUCCEEDED(create.As(&info))) SetErrorInfo(0, info.Get());
  }
  // Callers return this value as their own result, and S_OK would hide the error. Only S_OK is
  // replaced; other codes come back as given.
  return code == S_OK ? DISP_E_EXCEPTION : code;
}

// Does not touch the message table, which is why FormatMessageText can use it to report that a
// table entry is missing.
HRESULT CErrorReporter::ReportText(HRESULT code, const std::string& text) {
  return SetErrorObject(code, GUID_NULL, text);
}

// The strings of the initializer list live until the caller's full expression ends, so a span over
// them holds for the whole call but must not be stored.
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
  // For an unknown id, FormatMessageText has already published its own diagnostic. Returning here
  // keeps it; going on to RaiseError would replace it with a description that lacks the message.
  if (FAILED(hr)) return hr;
  // Appended after substitution and trimming, so blanks and percent signs in the extra text stay
  // as they are.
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
    // S_OK goes in so that SetErrorObject turns it into DISP_E_EXCEPTION, which the FAILED test in
    // ReportErrorExV then catches. For id 42 the text shows 42 as the resource ID and 0x2A in the
    // reason.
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
  // Looked up when the error is raised, so it names the interface of the call in which the report
  // is made.
  const CCallContext* context = CurrentContext();
  return SetErrorObject(MessageHresult(id), context == nullptr ? GUID_NULL : context->InterfaceId,
                        text);
}

HRESULT CZELKScannerErrorReporter::ReportIo(int id, const std::string& extra) {
  std::string description;
  ComPtr<IErrorInfo> info;
  // GetErrorInfo takes the object out of the thread's slot. When there is none it returns S_FALSE,
  // which SUCCEEDED would accept although info is null, so the test is for S_OK itself.
  if (GetErrorInfo(0, info.Put()) == S_OK) {
    Bstr text;
    if (SUCCEEDED(info->GetDescription(text.Put()))) description = text.Utf8();
  }
  // The old description has been copied by now, so the new error object may take the slot.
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
// The inserts go in as value, method, parameter, although the method comes first in the argument
// list. The other forms keep this order, and the kMsgInvalidValue text has to number its
// placeholders to match.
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
// A null value is shown as an empty string, because a std::string must not be built from a null
// pointer.
HRESULT CZELKScannerErrorReporter::ReportInvalidValue(const std::string& method,
                                                      const std::string& parameter,
                                                      const char* value, const std::string& extra) {
  return ReportErrorEx(kMsgInvalidValue, extra, {value == nullptr ? "" : value, method, parameter});
}
// Inserts and message texts are UTF-8 throughout; SetErrorObject converts the finished text back
// to UTF-16 in one go.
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
// The Here forms add the method name and leave the conversion of the value to the matching
// ReportInvalidValue form, so how a value is shown is decided in one place.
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
// The method is the last insert here, %3, where ReportInvalidValue has it as %2.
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
// The rows pass an empty insert list, so a placeholder in one of these texts would simply vanish.
// A new row needs the same operation declared in the class, and a declaration that is called or
// overrides the interface without a row fails at link time.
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
