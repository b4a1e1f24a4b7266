// Error information: the per-thread error object that a COM method leaves for its caller.
//
//   ComPtr<ICreateErrorInfo> create;
//   CreateErrorInfo(create.Put());
//   create->SetGUID(iid);
//   create->SetDescription(description);          // a BSTR; the object keeps a copy
//   ComPtr<IErrorInfo> info;
//   create.As(&info);
//   SetErrorInfo(0, info.Get());                  // replaces (and releases) the thread's object
//   ...
//   ComPtr<IErrorInfo> found;
//   if (GetErrorInfo(0, found.Put()) == S_OK) ... // takes the object and clears the slot
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

struct IErrorInfo : IUnknown {
  static constexpr IID kIid = MakeGuid("{1CF2B120-547D-101B-8E65-08002B2BD119}");
  virtual HRESULT GetGUID(GUID* out) = 0;
  // Each text getter writes a new BSTR (null when the text was never set).
  virtual HRESULT GetSource(BSTR* out) = 0;
  virtual HRESULT GetDescription(BSTR* out) = 0;
  virtual HRESULT GetHelpFile(BSTR* out) = 0;
  virtual HRESULT GetHelpContext(DWORD* out) = 0;

 protected:
  ~IErrorInfo() = default;
};
inline constexpr IID IID_IErrorInfo = IErrorInfo::kIid;

struct ICreateErrorInfo : IUnknown {
  static constexpr IID kIid = MakeGuid("{22F03340-547D-101B-8E65-08002B2BD119}");
  virtual HRESULT SetGUID(REFGUID guid) = 0;
  // Each text setter keeps a copy of the text.
  virtual HRESULT SetSource(LPCOLESTR source) = 0;
  virtual HRESULT SetDescription(LPCOLESTR description) = 0;
  virtual HRESULT SetHelpFile(LPCOLESTR help_file) = 0;
  virtual HRESULT SetHelpContext(DWORD context) = 0;

 protected:
  ~ICreateErrorInfo() = default;
};
inline constexpr IID IID_ICreateErrorInfo = ICreateErrorInfo::kIid;

struct ISupportErrorInfo : IUnknown {
  static constexpr IID kIid = MakeGuid("{DF0B3D60-548F-101B-8E65-08002B2BD119}");
  // S_OK when the interface reports errors through error information, else S_FALSE.
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};
inline constexpr IID IID_ISupportErrorInfo = ISupportErrorInfo::kIid;

// A new, empty error object.
HRESULT CreateErrorInfo(ICreateErrorInfo** out);
// Makes `info` the calling thread's error object (null clears it); the old one is released.
// `reserved` must be 0.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Takes the thread's error object, leaving the slot empty: S_OK with the object, S_FALSE and
// null when there is none. `reserved` must be 0.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** out);
