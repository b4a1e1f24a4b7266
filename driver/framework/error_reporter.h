// The error reporter: message ids with their texts and HRESULTs, turned into the calling
// thread's COM error information.
//
//   return reporter->ReportNullPointer("get_Cache", "val", "");
//     // description "ZELKScanner: Null pointer passed for method 'get_Cache', parameter 'val'."
//     // error information: the innermost call's interface id, the driver's ProgID as source
//     // returns 0x80047058
//
// Message texts take up to three inserts, %1 to %3, always strings; a trailing extra text,
// when not empty, follows the message after CR LF. A report made while no call is in progress
// (during object creation, say) carries GUID_NULL and an empty current method.
//
// The message ids (enum Message), the table (id, HRESULT, text) and the library codes reported
// with a message come from the status rows of codegen/members/statuses.py (gen_messages.h).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "driver/framework/call_context.h"
#include "driver/framework/gen_messages.h"
#include "platform/com/types.h"

// The entry of an id; null for an id without one.
const MessageEntry* FindMessage(int id);
// The HRESULT of an id; E_UNEXPECTED for an id without an entry.
HRESULT MessageHresult(int id);
// Replaces %1, %2, %3 in one pass (inserted text is not scanned again; a missing insert is
// empty) and trims white space from both ends.
std::string FormatInserts(std::string_view text, std::span<const std::string> inserts);

using Inserts = std::initializer_list<std::string>;

// The reporting operations as driver code calls them. Each Report operation sets the calling
// thread's error information and returns the HRESULT to hand back, so a failing method can end
// with a single return statement. FormatMessageText delivers just a text, and RaiseError publishes
// a finished one. Narrow strings are UTF-8. The `extra` argument may be empty but has no default,
// so it is passed in each call.
class IErrorReporter {
 public:
  virtual ~IErrorReporter() = default;

  // Bypasses the message table and the call context: the text is used as given, and the error
  // carries GUID_NULL even during a call. A code of S_OK comes back as DISP_E_EXCEPTION, so the
  // result is still a failure.
  virtual HRESULT ReportText(HRESULT code, const std::string& text) = 0;
  // For inserts written out at the call, such as {"a", "b"}. A fourth insert has no placeholder
  // that could show it and is ignored.
  virtual HRESULT ReportError(int id, Inserts inserts) = 0;
  // For inserts gathered at run time, whose number an initializer list could not vary. The span is
  // read during the call only.
  virtual HRESULT ReportErrorV(int id, std::span<const std::string> inserts) = 0;
  virtual HRESULT ReportErrorEx(int id, const std::string& extra, Inserts inserts) = 0;
  // The form in which the other id-based reports end. For an id without a table entry the thread
  // gets an internal error text that names the id, `extra` is dropped, and DISP_E_EXCEPTION comes
  // back.
  virtual HRESULT ReportErrorExV(int id, const std::string& extra,
                                 std::span<const std::string> inserts) = 0;
  // Quotes the description of the error information already on the thread, so it belongs straight
  // after the failed I/O call, before another report can replace that information. The timeout
  // form works the same way under its own message id.
  virtual HRESULT ReportIoError(const std::string& extra) = 0;
  virtual HRESULT ReportIoTimeoutError(const std::string& extra) = 0;
  virtual HRESULT ReportModelNotSupported(const std::string& feature, const std::string& extra) = 0;
  // Two strings are the method and the extra text; a single string is the extra text alone, with
  // the method taken from the current call. A method name passed on its own would land after the
  // message instead of inside it.
  virtual HRESULT ReportMethodNotSupported(const std::string& method, const std::string& extra) = 0;
  virtual HRESULT ReportMethodNotSupported(const std::string& extra) = 0;
  virtual HRESULT ReportPropertyNotSupported(const std::string& property, const std::string& extra) = 0;
  // The current method's name fills the place of the property, so within a property accessor the
  // message shows the accessor's name, such as get_Cache.
  virtual HRESULT ReportPropertyNotSupported(const std::string& extra) = 0;
  // The forms differ in how the value becomes text. A bool shows as True or False. A number has to
  // come with a format: without one the call has four arguments, and the number would convert to
  // bool and pick this form.
  virtual HRESULT ReportInvalidValue(const std::string& method, const std::string& parameter,
                                     bool value, const std::string& extra) = 0;
  // `format` is a printf-style pattern with one conversion that fits a LONG. It leaves the
  // notation to the caller, so that 255 can appear as 255 or as 0xFF.
  virtual HRESULT ReportInvalidValue(const std::string& method, const std::string& parameter,
                                     LONG value, const char* format, const std::string& extra) = 0;
  // The pattern must take a double; "%.2f" with 0.5 puts 0.50 into the message.
  virtual HRESULT ReportInvalidValue(const std::string& method, const std::string& parameter,
                                     double value, const char* format, const std::string& extra) = 0;
  // Needed beside the std::string form: without it a string literal would pick the bool form,
  // because pointer to bool is a standard conversion and ranks above the user-defined one to
  // std::string. Null is accepted and shows as empty.
  virtual HRESULT ReportInvalidValue(const std::string& method, const std::string& parameter,
                                     const char* value, const std::string& extra) = 0;
  virtual HRESULT ReportInvalidValue(const std::string& method, const std::string& parameter,
                                     std::u16string_view value, const std::string& extra) = 0;
  virtual HRESULT ReportInvalidValue(const std::string& method, const std::string& parameter,
                                     const std::string& value, const std::string& extra) = 0;
  // The six forms above for the current method.
  virtual HRESULT ReportInvalidValueHere(const std::string& parameter, bool value,
                                         const std::string& extra) = 0;
  // A Here form reads the method name from the calling thread's context, so it has to run on the
  // thread that executes the method. Outside a call the name is empty, and the report is still
  // made.
  virtual HRESULT ReportInvalidValueHere(const std::string& parameter, LONG value,
                                         const char* format, const std::string& extra) = 0;
  virtual HRESULT ReportInvalidValueHere(const std::string& parameter, double value,
                                         const char* format, const std::string& extra) = 0;
  virtual HRESULT ReportInvalidValueHere(const std::string& parameter, const char* value,
                                         const std::string& extra) = 0;
  virtual HRESULT ReportInvalidValueHere(const std::string& parameter, std::u16string_view value,
                                         const std::string& extra) = 0;
  virtual HRESULT ReportInvalidValueHere(const std::string& parameter, const std::string& value,
                                         const std::string& extra) = 0;
  // Reports that take `extra` alone and do not look up the current method have no insert of their
  // own; a detail such as a file name can reach the user only through `extra`.
  virtual HRESULT ReportAlreadyInitialized(const std::string& extra) = 0;
  virtual HRESULT ReportUnknownOptionName(const std::string& name, const std::string& extra) = 0;
  virtual HRESULT ReportUnknownOptionValue(const std::string& value, const std::string& extra) = 0;
  virtual HRESULT ReportBadlyFormedSelector(const std::string& extra) = 0;
  virtual HRESULT ReportSimulationStateFixed(const std::string& extra) = 0;
  virtual HRESULT ReportCannotOpenFile(const std::string& extra) = 0;
  virtual HRESULT ReportUnrecoverableFailure(const std::string& extra) = 0;
  virtual HRESULT ReportChannelNameRequired(const std::string& extra) = 0;
  virtual HRESULT ReportFileNotFound(const std::string& extra) = 0;
  virtual HRESULT ReportIdQueryFailed(const std::string& extra) = 0;
  virtual HRESULT ReportInstrumentError(const std::string& extra) = 0;
  virtual HRESULT ReportInvalidFileFormat(const std::string& extra) = 0;
  virtual HRESULT ReportInvalidSelectorLevels(const std::string& rep_cap, const std::string& extra) = 0;
  virtual HRESULT ReportInvalidPathName(const std::string& extra) = 0;
  // `range` fills %1 and `rep_cap` fills %2. Both are strings, so swapping them compiles and
  // misplaces them in the message.
  virtual HRESULT ReportInvalidRange(const std::string& range, const std::string& rep_cap,
                                     const std::string& extra) = 0;
  virtual HRESULT ReportMissingOptionName(const std::string& extra) = 0;
  virtual HRESULT ReportMissingOptionValue(const std::string& extra) = 0;
  virtual HRESULT ReportNotConnected(const std::string& extra) = 0;
  // With two strings the first is the parameter; with three it is the method. Adding or dropping
  // an argument therefore shifts the meaning of the others without a compile error.
  virtual HRESULT ReportNullPointer(const std::string& parameter, const std::string& extra) = 0;
  virtual HRESULT ReportNullPointer(const std::string& method, const std::string& parameter,
                                    const std::string& extra) = 0;
  virtual HRESULT ReportOperationInProgress(const std::string& extra) = 0;
  virtual HRESULT ReportOutOfMemory(const std::string& extra) = 0;
  virtual HRESULT ReportFileReadError(const std::string& extra) = 0;
  virtual HRESULT ReportResetFailed(const std::string& extra) = 0;
  virtual HRESULT ReportUnknownResource(const std::string& extra) = 0;
  virtual HRESULT ReportStatusNotAvailable(const std::string& extra) = 0;
  virtual HRESULT ReportTooManyOpenFiles(const std::string& extra) = 0;
  virtual HRESULT ReportUnexpectedResponse(const std::string& extra) = 0;
  virtual HRESULT ReportUnknownChannelName(const std::string& extra) = 0;
  virtual HRESULT ReportUnknownSelectorName(const std::string& extra) = 0;
  virtual HRESULT ReportUnknownPhysicalSelector(const std::string& extra) = 0;
  // The inserts are value, parameter, method. With three strings the method comes from the current
  // call and the third is the extra text; with four, the third is the method.
  virtual HRESULT ReportEnumValueNotSupported(const std::string& value, const std::string& parameter,
                                              const std::string& extra) = 0;
  virtual HRESULT ReportEnumValueNotSupported(const std::string& value, const std::string& parameter,
                                              const std::string& method, const std::string& extra) = 0;
  virtual HRESULT ReportFileWriteError(const std::string& extra) = 0;
  virtual HRESULT ReportErrorQueryNotSupported(const std::string& extra) = 0;
  virtual HRESULT ReportIdQueryNotSupported(const std::string& extra) = 0;
  virtual HRESULT ReportResetNotSupported(const std::string& extra) = 0;
  virtual HRESULT ReportFirmwareRevisionNotSupported(const std::string& extra) = 0;
  virtual HRESULT ReportSelfTestNotSupported(const std::string& extra) = 0;
  // On success returns S_OK and leaves the thread's error information alone. A null `text` gives
  // E_POINTER. For an id without an entry `text` ends up empty, and error information is set with
  // DISP_E_EXCEPTION returned, so a caller need not report that failure again.
  virtual HRESULT FormatMessageText(int id, std::span<const std::string> inserts,
                                    std::string* text) = 0;
  // The last step of an id-based report. The text is already formatted, so placeholders in it are
  // not replaced; `id` serves only to select the HRESULT.
  virtual HRESULT RaiseError(int id, const std::string& text) = 0;
  virtual HRESULT ReportPersonalityNotActive(const std::string& extra) = 0;
  virtual HRESULT ReportPersonalityNotInstalled(const std::string& extra) = 0;
  // `status` is a string, so a numeric status has to be formatted by the caller.
  virtual HRESULT ReportWrappedDriverError(const std::string& status, const std::string& extra) = 0;
  // Free text under the HRESULT of kMsgMessage. It goes in as an insert, so a %1 inside it is
  // printed as it stands.
  virtual HRESULT ReportMessage(const std::string& text, const std::string& extra) = 0;
};

// The generic operations: formatting from the message table and raising error information.
class CErrorReporter : public IErrorReporter {
 public:
  // `contexts` is the driver root's provider; neither counted nor owned.
  CErrorReporter(const CLSID& driver_class, ICallContextProvider* contexts);

  HRESULT ReportText(HRESULT code, const std::string& text) override;
  HRESULT ReportError(int id, Inserts inserts) override;
  HRESULT ReportErrorV(int id, std::span<const std::string> inserts) override;
  HRESULT ReportErrorEx(int id, const std::string& extra, Inserts inserts) override;
  // Relies on the virtual RaiseError, which this class leaves pure, so only a derived reporter
  // that supplies it can be created.
  HRESULT ReportErrorExV(int id, const std::string& extra,
                         std::span<const std::string> inserts) override;
  HRESULT FormatMessageText(int id, std::span<const std::string> inserts,
                            std::string* text) override;

 protected:
  // The calling thread's innermost context; null when no call is in progress.
  const CCallContext* CurrentContext() const;
  // Its method name; empty when no call is in progress.
  std::string CurrentMethod() const;
  // Sets the thread's error information and returns `code` (DISP_E_EXCEPTION for 0).
  HRESULT SetErrorObject(HRESULT code, const GUID& interface_id, const std::string& text) const;

  // Used to look up the ProgID for the error source; if that lookup fails, the error goes out
  // without a source.
  CLSID driverClass;
  // May be null, and reports then carry no interface id or method name. Otherwise the provider
  // must outlive the reporter, which calls it anew at each lookup.
  ICallContextProvider* callContexts;
};

// The driver's reporter: every per-message operation.
class CZELKScannerErrorReporter : public CErrorReporter {
 public:
  using CErrorReporter::CErrorReporter;

  // This and the timeout form go through ReportIo; the other named reports reach ReportErrorEx
  // directly or by way of a sibling form.
  HRESULT ReportIoError(const std::string& extra) override;
  HRESULT ReportIoTimeoutError(const std::string& extra) override;
  HRESULT ReportModelNotSupported(const std::string& feature, const std::string& extra) override;
  HRESULT ReportMethodNotSupported(const std::string& method, const std::string& extra) override;
  HRESULT ReportMethodNotSupported(const std::string& extra) override;
  HRESULT ReportPropertyNotSupported(const std::string& property, const std::string& extra) override;
  HRESULT ReportPropertyNotSupported(const std::string& extra) override;
  // The overloads are redeclared as a full set: declaring just some of them would hide the rest
  // from calls made through this class.
  HRESULT ReportInvalidValue(const std::string& method, const std::string& parameter, bool value,
                             const std::string& extra) override;
  HRESULT ReportInvalidValue(const std::string& method, const std::string& parameter, LONG value,
                             const char* format, const std::string& extra) override;
  HRESULT ReportInvalidValue(const std::string& method, const std::string& parameter,
                             double value, const char* format, const std::string& extra) override;
  HRESULT ReportInvalidValue(const std::string& method, const std::string& parameter,
                             const char* value, const std::string& extra) override;
  HRESULT ReportInvalidValue(const std::string& method, const std::string& parameter,
                             std::u16string_view value, const std::string& extra) override;
  HRESULT ReportInvalidValue(const std::string& method, const std::string& parameter,
                             const std::string& value, const std::string& extra) override;
  HRESULT ReportInvalidValueHere(const std::string& parameter, bool value,
                                 const std::string& extra) override;
  HRESULT ReportInvalidValueHere(const std::string& parameter, LONG value, const char* format,
                                 const std::string& extra) override;
  HRESULT ReportInvalidValueHere(const std::string& parameter, double value, const char* format,
                                 const std::string& extra) override;
  HRESULT ReportInvalidValueHere(const std::string& parameter, const char* value,
                                 const std::string& extra) override;
  HRESULT ReportInvalidValueHere(const std::string& parameter, std::u16string_view value,
                                 const std::string& extra) override;
  HRESULT ReportInvalidValueHere(const std::string& parameter, const std::string& value,
                                 const std::string& extra) override;
  // Defined by a ZELK_PLAIN_REPORT row in the source file, like the other reports below that take
  // just `extra`.
  HRESULT ReportAlreadyInitialized(const std::string& extra) override;
  HRESULT ReportUnknownOptionName(const std::string& name, const std::string& extra) override;
  HRESULT ReportUnknownOptionValue(const std::string& value, const std::string& extra) override;
  HRESULT ReportBadlyFormedSelector(const std::string& extra) override;
  HRESULT ReportSimulationStateFixed(const std::string& extra) override;
  HRESULT ReportCannotOpenFile(const std::string& extra) override;
  HRESULT ReportUnrecoverableFailure(const std::string& extra) override;
  HRESULT ReportChannelNameRequired(const std::string& extra) override;
  HRESULT ReportFileNotFound(const std::string& extra) override;
  HRESULT ReportIdQueryFailed(const std::string& extra) override;
  HRESULT ReportInstrumentError(const std::string& extra) override;
  HRESULT ReportInvalidFileFormat(const std::string& extra) override;
  HRESULT ReportInvalidSelectorLevels(const std::string& rep_cap, const std::string& extra) override;
  HRESULT ReportInvalidPathName(const std::string& extra) override;
  HRESULT ReportInvalidRange(const std::string& range, const std::string& rep_cap,
                             const std::string& extra) override;
  HRESULT ReportMissingOptionName(const std::string& extra) override;
  HRESULT ReportMissingOptionValue(const std::string& extra) override;
  HRESULT ReportNotConnected(const std::string& extra) override;
  HRESULT ReportNullPointer(const std::string& parameter, const std::string& extra) override;
  HRESULT ReportNullPointer(const std::string& method, const std::string& parameter,
                            const std::string& extra) override;
  HRESULT ReportOperationInProgress(const std::string& extra) override;
  HRESULT ReportOutOfMemory(const std::string& extra) override;
  HRESULT ReportFileReadError(const std::string& extra) override;
  HRESULT ReportResetFailed(const std::string& extra) override;
  HRESULT ReportUnknownResource(const std::string& extra) override;
  HRESULT ReportStatusNotAvailable(const std::string& extra) override;
  HRESULT ReportTooManyOpenFiles(const std::string& extra) override;
  HRESULT ReportUnexpectedResponse(const std::string& extra) override;
  HRESULT ReportUnknownChannelName(const std::string& extra) override;
  HRESULT ReportUnknownSelectorName(const std::string& extra) override;
  HRESULT ReportUnknownPhysicalSelector(const std::string& extra) override;
  HRESULT ReportEnumValueNotSupported(const std::string& value, const std::string& parameter,
                                      const std::string& extra) override;
  HRESULT ReportEnumValueNotSupported(const std::string& value, const std::string& parameter,
                                      const std::string& method, const std::string& extra) override;
  HRESULT ReportFileWriteError(const std::string& extra) override;
  HRESULT ReportErrorQueryNotSupported(const std::string& extra) override;
  HRESULT ReportIdQueryNotSupported(const std::string& extra) override;
  HRESULT ReportResetNotSupported(const std::string& extra) override;
  HRESULT ReportFirmwareRevisionNotSupported(const std::string& extra) override;
  HRESULT ReportSelfTestNotSupported(const std::string& extra) override;
  // Completes the base class with the HRESULT of `id` and the interface id of the innermost call,
  // or GUID_NULL outside one. Called directly with an id that has no entry, it publishes the text
  // all the same and returns E_UNEXPECTED.
  HRESULT RaiseError(int id, const std::string& text) override;
  HRESULT ReportPersonalityNotActive(const std::string& extra) override;
  HRESULT ReportPersonalityNotInstalled(const std::string& extra) override;
  HRESULT ReportWrappedDriverError(const std::string& status, const std::string& extra) override;
  HRESULT ReportMessage(const std::string& text, const std::string& extra) override;

 private:
  // Moves the description of the thread's present error information into %1 of the new report. If
  // there is nothing to quote, %1 is empty and the report is still made.
  HRESULT ReportIo(int id, const std::string& extra);
};
