// IDispatch: late-bound calls by member name. The driver calls it on trace listeners only, so
// only the two members it uses are here.
//
//   DISPID id = 0;
//   LPOLESTR name = const_cast<LPOLESTR>(u"OnTraceEvent");
//   if (SUCCEEDED(listener->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_SYSTEM_DEFAULT, &id))) {
//     DISPPARAMS params{args, nullptr, 4, 0};      // arguments in reverse order
//     listener->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &params, nullptr,
//                      nullptr, nullptr);
//   }
#pragma once

#include "platform/com/unknown.h"

struct VARIANT;
struct EXCEPINFO;  // never filled in by this layer; callers pass null

struct DISPPARAMS {
  VARIANT* rgvarg;             // arguments, last argument first
  DISPID* rgdispidNamedArgs;   // ids of named arguments
  UINT cArgs;
  UINT cNamedArgs;
};

inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr USHORT DISPATCH_METHOD = 1;
inline constexpr IID IID_NULL = GUID_NULL;

struct IDispatch : IUnknown {
  static constexpr IID kIid = MakeGuid("{00020400-0000-0000-C000-000000000046}");
  // Ids of `count` names (the first is the member); DISP_E_UNKNOWNNAME for unknown names.
  virtual HRESULT GetIDsOfNames(REFIID reserved, LPOLESTR* names, UINT count, LCID locale,
                                DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID member, REFIID reserved, LCID locale, USHORT flags,
                         DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                         UINT* argument_error) = 0;

 protected:
  ~IDispatch() = default;
};
inline constexpr IID IID_IDispatch = IDispatch::kIid;
