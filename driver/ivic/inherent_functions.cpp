// The IVI inherent utility, operation and identity functions: each calls one member of an IVI
// inherent interface of the session's driver.
#include "driver/ivic/ZELKScanner.h"
#include "driver/ivic/bridge.h"

using ivic::CallDriver;
using ivic::Guarded;

namespace {

// A function that only calls one member of interface I without arguments.
template <class I>
ViStatus Call(ViSession vi, HRESULT (I::*member)()) {
  return Guarded(vi, [&] { return CallDriver<I>(vi, [&](I* p) { return (p->*member)(); }); });
}

// A function that takes the next text of a driver queue by the string-buffer rule.
ViStatus NextText(ViSession vi, HRESULT (IIviDriverOperation::*member)(BSTR*), ViInt32 buffer_size,
                  ViChar* buffer) {
  return Guarded(vi, [&] {
    Bstr text;
    // The BSTR lands in a local that outlives the interface reference, so the text can still be
    // copied after CallDriver has released the driver.
    ViStatus status = CallDriver<IIviDriverOperation>(
        vi, [&](IIviDriverOperation* p) { return (p->*member)(text.Put()); });
    // A warning still delivers the text but is returned itself; only after plain success does the
    // caller get the copy's own result.
    return ivic::ReturnString(status, text.Get(), buffer, buffer_size);
  });
}

// error_query and self_test: a number the driver may read and then writes, and a message.
template <class Number>
ViStatus NumberAndMessage(ViSession vi, Number* number, const char* null_text, ViChar* message,
                          HRESULT (IIviDriverUtility::*member)(LONG*, BSTR*)) {
  // Checked before the session is looked up, because the number is read below as well as written.
  // A NULL message needs no check: CopyToFixedBuffer then writes nothing.
  if (number == nullptr) {
    return ivic::SetSessionError(vi, ZELKSCANNER_ERROR_NULL_POINTER, null_text);
  }
  return Guarded(vi, [&] {
    // The driver works on a LONG copy, so one body serves both the 16-bit and the 32-bit caller,
    // and a failed call leaves the caller's number as it was.
    LONG value = *number;
    Bstr text;
    ViStatus status = CallDriver<IIviDriverUtility>(
        vi, [&](IIviDriverUtility* p) { return (p->*member)(&value, text.Put()); });
    // Negative statuses are failures and leave both outputs untouched; a positive one is a
    // warning, so the number and message are still handed over.
    if (status < VI_SUCCESS) return status;
    *number = static_cast<Number>(value);
    ivic::CopyToFixedBuffer(text.Get(), message);
    return status;
  });
}

}  // namespace

extern "C" {

ViStatus ZELKScanner_reset(ViSession Vi) { return Call(Vi, &IIviDriverUtility::Reset); }

ViStatus ZELKScanner_ResetWithDefaults(ViSession Vi) {
  return Call(Vi, &IIviDriverUtility::ResetWithDefaults);
}

ViStatus ZELKScanner_Disable(ViSession Vi) { return Call(Vi, &IIviDriverUtility::Disable); }

ViStatus ZELKScanner_self_test(ViSession Vi, ViInt16* TestResult, ViChar TestMessage[256]) {
  // TestResult makes Number a ViInt16, so the driver's LONG is narrowed to 16 bits on the way out.
  return NumberAndMessage(Vi, TestResult, "Parameter TestResult is VI_NULL.", TestMessage,
                          &IIviDriverUtility::SelfTest);
}

ViStatus ZELKScanner_error_query(ViSession Vi, ViInt32* ErrorCode, ViChar ErrorMessage[256]) {
  return NumberAndMessage(Vi, ErrorCode, "Parameter ErrorCode is VI_NULL.", ErrorMessage,
                          &IIviDriverUtility::ErrorQuery);
}

ViStatus ZELKScanner_InvalidateAllAttributes(ViSession Vi) {
  return Call(Vi, &IIviDriverOperation::InvalidateAllAttributes);
}

ViStatus ZELKScanner_ClearInterchangeWarnings(ViSession Vi) {
  return Call(Vi, &IIviDriverOperation::ClearInterchangeWarnings);
}

ViStatus ZELKScanner_ResetInterchangeCheck(ViSession Vi) {
  return Call(Vi, &IIviDriverOperation::ResetInterchangeCheck);
}

ViStatus ZELKScanner_GetNextCoercionRecord(ViSession Vi, ViInt32 BufferSize,
                                           ViChar CoercionRecord[]) {
  return NextText(Vi, &IIviDriverOperation::GetNextCoercionRecord, BufferSize, CoercionRecord);
}

ViStatus ZELKScanner_GetNextInterchangeWarning(ViSession Vi, ViInt32 BufferSize,
                                               ViChar InterchangeWarning[]) {
  return NextText(Vi, &IIviDriverOperation::GetNextInterchangeWarning, BufferSize,
                  InterchangeWarning);
}

ViStatus ZELKScanner_revision_query(ViSession Vi, ViChar DriverRev[256], ViChar InstrRev[256]) {
  return Guarded(Vi, [&] {
    ComPtr<IIviDriverIdentity> identity;
    // One counted reference serves both queries and is released when the lambda ends.
    if (ViStatus status = ivic::QueryDriver(Vi, &identity); status != VI_SUCCESS) return status;
    Bstr driver_revision;
    ViStatus status = ivic::HResultToViStatus(Vi, identity->get_Revision(driver_revision.Put()));
    // A failed driver revision ends the call before the firmware revision is asked for, with
    // neither buffer written.
    if (status < VI_SUCCESS) return status;
    ivic::CopyToFixedBuffer(driver_revision.Get(), DriverRev);
    Bstr instrument_revision;
    status = ivic::HResultToViStatus(
        Vi, identity->get_InstrumentFirmwareRevision(instrument_revision.Put()));
    // If only this second query fails, DriverRev is already filled while InstrRev keeps its old
    // contents.
    if (status >= VI_SUCCESS) ivic::CopyToFixedBuffer(instrument_revision.Get(), InstrRev);
    return status;
  });
}

}  // extern "C"
