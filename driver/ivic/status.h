// From HRESULT to ViStatus: the status map and the IVI-C texts (one constant table, generated from
// the member table), the recording of a status with its text as the session's last error, and the
// string-buffer rule by which every IVI-C function hands text to its caller.
//
//   HRESULT hr = utility->Reset();
//   return HResultToViStatus(vi, hr);   // 0, or the mapped status with the COM error's text
//                                       // recorded on the session
#pragma once

#include <optional>
#include <string_view>

#include "driver/ivic/ZELKScanner.h"
#include "platform/com/bstr.h"

namespace ivic {

// The status an HRESULT maps to, if the table lists it.
std::optional<ViStatus> MappedStatus(HRESULT hr);

// The IVI-C text of a status; "" for a status without one. Placeholders stay as they are.
std::string_view GetIviCErrorMessage(ViStatus status);

// 0 for S_OK and for a success code the table does not list (nothing recorded); a listed code its
// status, an unlisted failure VI_ERROR, each recorded by SetSessionErrorFromErrorInfo.
ViStatus HResultToViStatus(ViSession vi, HRESULT hr);

// Records `status` with the description of the thread's COM error object, or with the status's own
// text when the failing call left none (so an older error never stands for this one). Returns
// `status`.
ViStatus SetSessionErrorFromErrorInfo(ViSession vi, ViStatus status);
ViStatus SetSessionGenericError(ViSession vi);

// Records `status` and `text` (NULL: none) as the session's last error and returns `status`,
// whatever the session library answers.
ViStatus SetSessionError(ViSession vi, ViStatus status, const char* text);

// The string-buffer rule on a COM string (NULL is ""), converted to narrow text: 0 when the whole
// text and its NUL were written, else the buffer size the whole text needs.
ViInt32 CopyStringToViBuffer(BSTR string, ViChar* buffer, ViInt32 buffer_size);

}  // namespace ivic
