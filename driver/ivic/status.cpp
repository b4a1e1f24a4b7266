/*
 * Turns a COM result into the status an IVI-C function returns, leaving the error text on the
 * session. Every recording path ends in SetSessionError. The text comes from the thread's COM
 * error object, so convert an HRESULT before further COM calls can replace it.
 */
#include "driver/ivic/status.h"

#include <algorithm>
#include <string>

#include "driver/ivic/gen_status_table.h"
#include "platform/com/errorinfo.h"
#include "platform/ivi/session.h"

namespace ivic {

std::optional<ViStatus> MappedStatus(HRESULT hr) {
  // Wrapping hr in an optional means a row without an HRESULT never matches, not even for 0.
  auto row = std::ranges::find(kStatusRows, std::optional<std::int32_t>(hr), &StatusRow::hresult);
  if (row == std::end(kStatusRows)) return std::nullopt;
  return row->status;
}

std::string_view GetIviCErrorMessage(ViStatus status) {
  auto row = std::ranges::find(kStatusRows, status, &StatusRow::status);
  return row == std::end(kStatusRows) ? std::string_view() : row->text;
}

ViStatus HResultToViStatus(ViSession vi, HRESULT hr) {
  if (hr == S_OK) return VI_SUCCESS;
  // Looked up before the SUCCEEDED test, so a listed success code keeps its own status.
  if (std::optional<ViStatus> status = MappedStatus(hr)) {
    return SetSessionErrorFromErrorInfo(vi, *status);
  }
  // A success code of no meaning here is still a success.
  if (SUCCEEDED(hr)) return VI_SUCCESS;
  return SetSessionGenericError(vi);
}

ViStatus SetSessionErrorFromErrorInfo(ViSession vi, ViStatus status) {
  ComPtr<IErrorInfo> info;
  // GetErrorInfo answers S_FALSE, itself a success code, when no object is set, hence the
  // comparison with S_OK; fetching also clears the thread's object.
  if (GetErrorInfo(0, info.Put()) != S_OK || info == nullptr) {
    return SetSessionError(vi, status, std::string(GetIviCErrorMessage(status)).c_str());
  }
  Bstr description;
  std::string text;
  if (SUCCEEDED(info->GetDescription(description.Put()))) text = description.Utf8();
  return SetSessionError(vi, status, text.c_str());
}

ViStatus SetSessionGenericError(ViSession vi) { return SetSessionErrorFromErrorInfo(vi, VI_ERROR); }

ViStatus SetSessionError(ViSession vi, ViStatus status, const char* text) {
  // The session library copies the text; what it answers changes nothing for the caller.
  (void)IviSession_SetError(vi, status, text);
  return status;
}

ViInt32 CopyStringToViBuffer(BSTR string, ViChar* buffer, ViInt32 buffer_size) {
  return platform::CopyToViBuffer(Utf8FromBstr(string), buffer, buffer_size);
}

}  // namespace ivic
