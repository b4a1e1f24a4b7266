// The road from an IVI-C session to the driver's COM object. A session's data value is the Global
// Interface Table cookie of its driver object; every function looks the object up through it
// (waiting while another thread holds the session lock), asks the table for one interface of it,
// calls one member and maps the HRESULT, with the failure's text recorded on the session:
//
//   ViStatus status = CallDriver<IIviDriverUtility>(vi, [](IIviDriverUtility* utility) {
//     return utility->Reset();
//   });
//
// Every export runs its body inside Guarded, so no exception leaves the library.
#pragma once

#include <exception>
#include <new>

#include "driver/ivic/ZELKScanner.h"
#include "driver/ivic/status.h"
#include "platform/com/unknown.h"
#include "platform/ivi/ivi_driver.h"

namespace ivic {

// Joins the calling thread to the multi-threaded apartment once (the flag is per thread); a thread
// already in an apartment is left as it is.
HRESULT EnsureThreadComInitialized();

// 0 and interface `iid` of the session's driver object, counted, in *driver; or a failure status
// recorded on the session (an interface the object does not serve by its HRESULT's status). The
// table is asked for the interface itself: one search of the object's interfaces, one reference.
ViStatus GetSessionDriver(ViSession vi, REFIID iid, void** driver);

// A new session holding the cookie of `driver`. A failure after the session was made revokes what
// was registered, disposes of the session, leaves *vi 0 and records the failure on session 0.
ViStatus RegisterSessionDriver(IIviDriver* driver, ViSession* vi);

// Disposes of the session, then revokes its cookie (a session already disposed of by a close on
// another thread: its invalid-session status, the cookie left to that close).
ViStatus UnregisterSessionDriver(ViSession vi);

// The bodies of ZELKScanner_InitWithOptions and ZELKScanner_close.
ViStatus OpenDriverSession(ViConstString resource, ViBoolean id_query, ViBoolean reset,
                           ViConstString options, ViSession* vi);
ViStatus CloseDriverSession(ViSession vi);

// The identity interface of the session's driver, or for session 0 of a new, uninitialised driver
// object that lives as long as the reference handed out.
ViStatus GetDriverIdentity(ViSession vi, IIviDriverIdentity** identity);

// A narrow argument as a COM string (NULL stays NULL); throws std::bad_alloc when memory runs out.
Bstr ToBstr(ViConstString text);
constexpr VARIANT_BOOL VariantBoolFromVi(ViBoolean value) {
  return value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
}

// Interface I of the session's driver.
template <class I>
ViStatus QueryDriver(ViSession vi, ComPtr<I>* out) {
  return GetSessionDriver(vi, I::kIid, out->PutVoid());
}

// The road: interface I of the session's driver, one call, its HRESULT mapped and recorded.
template <class I, class Call>
ViStatus CallDriver(ViSession vi, Call call) {
  ComPtr<I> driver;
  if (ViStatus status = QueryDriver(vi, &driver); status != VI_SUCCESS) return status;
  return HResultToViStatus(vi, call(driver.Get()));
}

// A string result by the warning-first rule: a failure copies nothing and is returned; else the
// text is copied and a warning returned before the copy's result.
ViStatus ReturnString(ViStatus status, BSTR value, ViChar* buffer, ViInt32 buffer_size);

// A string result into a caller's 256-byte buffer, cut to 255 bytes and a NUL (nothing when the
// buffer is NULL).
void CopyToFixedBuffer(BSTR value, ViChar* buffer);

// Runs an export's body; memory running out becomes 0xBFFA0056 and any other exception VI_ERROR,
// each recorded on the session.
template <class Body>
ViStatus Guarded(ViSession vi, Body body) noexcept;

// An export that calls one member of interface I with converted inputs and has no output.
template <class I, class Call>
ViStatus CallPlain(ViSession vi, Call call) noexcept {
  return Guarded(vi, [&] { return CallDriver<I>(vi, call); });
}

// An export whose member of interface I hands back one text, copied by the warning-first rule:
// call(driver, BSTR*) returns the member's HRESULT.
template <class I, class Call>
ViStatus CallText(ViSession vi, ViInt32 buffer_size, ViChar* buffer, Call call) noexcept {
  return Guarded(vi, [&] {
    Bstr text;
    ViStatus status = CallDriver<I>(vi, [&](I* driver) { return call(driver, text.Put()); });
    return ReturnString(status, text.Get(), buffer, buffer_size);
  });
}

template <class Body>
ViStatus Guarded(ViSession vi, Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return SetSessionError(vi, ZELKSCANNER_ERROR_OUT_OF_MEMORY,
                           GetIviCErrorMessage(ZELKSCANNER_ERROR_OUT_OF_MEMORY).data());
  } catch (const std::exception& error) {
    return SetSessionError(vi, VI_ERROR, error.what());
  } catch (...) {
    return SetSessionError(vi, VI_ERROR, nullptr);
  }
}

}  // namespace ivic
