// The Global Interface Table: interface pointers kept by cookie, so that code holding only a
// number (such as an IVI-C session handle's data) can find its object again.
//
//   ComPtr<IGlobalInterfaceTable> git;
//   CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
//                    IGlobalInterfaceTable::kIid, git.PutVoid());
//   DWORD cookie = 0;
//   git->RegisterInterfaceInGlobal(driver, IID_IUnknown, &cookie);   // the table holds a reference
//   git->GetInterfaceFromGlobal(cookie, IIviDriver::kIid, p.PutVoid());
//   git->RevokeInterfaceFromGlobal(cookie);                           // and releases it
#pragma once

#include "platform/com/unknown.h"

inline constexpr CLSID CLSID_StdGlobalInterfaceTable =
    MakeGuid("{00000323-0000-0000-C000-000000000046}");

struct IGlobalInterfaceTable : IUnknown {
  static constexpr IID kIid = MakeGuid("{00000146-0000-0000-C000-000000000046}");
  // Keeps a reference to `object`; the cookie is unique and never 0.
  virtual HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID iid, DWORD* cookie) = 0;
  // Releases the reference; E_INVALIDARG for an unknown cookie.
  virtual HRESULT RevokeInterfaceFromGlobal(DWORD cookie) = 0;
  // QueryInterface on the kept object; E_INVALIDARG for an unknown cookie.
  virtual HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID iid, void** out) = 0;

 protected:
  ~IGlobalInterfaceTable() = default;
};
