// Type information: the read side of a type library (ITypeLib) and of its types (ITypeInfo), and
// IProvideClassInfo/IProvideClassInfo2, through which an object names its class's type.
//
// Only what registration and class-information clients read is here: the library's attributes
// and documentation, its types by index, kind or GUID, and per type its attributes, functions,
// constants, implemented or base interfaces, names and documentation.
//
//   ComPtr<ITypeInfo> info;
//   provider->GetClassInfo(info.Put());
//   TYPEATTR* attr = nullptr;
//   info->GetTypeAttr(&attr);            // attr->guid: the CLSID, attr->cImplTypes: interfaces
//   HREFTYPE ref = 0;
//   info->GetRefTypeOfImplType(0, &ref); // the default interface
//   ...
//   info->ReleaseTypeAttr(attr);
//
// Descriptions handed out by Get*Desc/GetTypeAttr/GetLibAttr belong to the caller until given
// back to the matching Release* call.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

using MEMBERID = DISPID;
using HREFTYPE = DWORD;

inline constexpr MEMBERID MEMBERID_NIL = -1;

// Type descriptions beyond the variant types.
inline constexpr VARTYPE VT_HRESULT = 25;
inline constexpr VARTYPE VT_PTR = 26;
inline constexpr VARTYPE VT_SAFEARRAY = 27;
inline constexpr VARTYPE VT_USERDEFINED = 29;

inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MakeHresult(0x8002802B);

enum TYPEKIND {
  TKIND_ENUM = 0,
  TKIND_RECORD = 1,
  TKIND_MODULE = 2,
  TKIND_INTERFACE = 3,
  TKIND_DISPATCH = 4,
  TKIND_COCLASS = 5,
  TKIND_ALIAS = 6,
  TKIND_UNION = 7,
};

enum SYSKIND { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };

enum INVOKEKIND {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8,
};

enum FUNCKIND { FUNC_VIRTUAL = 0, FUNC_PUREVIRTUAL = 1, FUNC_NONVIRTUAL = 2, FUNC_STATIC = 3 };
enum CALLCONV { CC_CDECL = 1, CC_STDCALL = 4 };
enum VARKIND { VAR_PERINSTANCE = 0, VAR_STATIC = 1, VAR_CONST = 2 };

inline constexpr USHORT TYPEFLAG_FCANCREATE = 0x2;
inline constexpr USHORT TYPEFLAG_FOLEAUTOMATION = 0x100;
inline constexpr INT IMPLTYPEFLAG_FDEFAULT = 0x1;
inline constexpr USHORT PARAMFLAG_FIN = 0x1;
inline constexpr USHORT PARAMFLAG_FOUT = 0x2;
inline constexpr USHORT PARAMFLAG_FRETVAL = 0x8;

struct TYPEDESC {
  const TYPEDESC* lptdesc;  // VT_PTR, VT_SAFEARRAY: what is pointed to or held
  HREFTYPE hreftype;        // VT_USERDEFINED: the type referred to (GetRefTypeInfo)
  VARTYPE vt;
};

struct PARAMDESC {
  USHORT wParamFlags;
};

struct ELEMDESC {
  TYPEDESC tdesc;
  PARAMDESC paramdesc;
};

struct FUNCDESC {
  MEMBERID memid;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  SHORT cParams;
  SHORT cParamsOpt;
  SHORT oVft;  // byte offset of the function in the virtual table
  ELEMDESC* lprgelemdescParam;
  ELEMDESC elemdescFunc;
  USHORT wFuncFlags;
};

struct VARDESC {
  MEMBERID memid;
  VARIANT* lpvarValue;  // VAR_CONST: the constant's value
  ELEMDESC elemdescVar;
  USHORT wVarFlags;
  VARKIND varkind;
};

struct TYPEATTR {
  GUID guid;
  LCID lcid;
  TYPEKIND typekind;
  USHORT cFuncs;
  USHORT cVars;
  USHORT cImplTypes;
  USHORT cbSizeVft;
  USHORT wTypeFlags;
  USHORT wMajorVerNum;
  USHORT wMinorVerNum;
};

struct TLIBATTR {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  USHORT wMajorVerNum;
  USHORT wMinorVerNum;
  USHORT wLibFlags;
};

struct ITypeLib;

struct ITypeInfo : IUnknown {
  static constexpr IID kIid = MakeGuid("{00020401-0000-0000-C000-000000000046}");
  virtual HRESULT GetTypeAttr(TYPEATTR** out) = 0;
  virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** out) = 0;
  virtual HRESULT GetVarDesc(UINT index, VARDESC** out) = 0;
  // The member's name, then its parameters' names (unnamed ones left out), at most `max`.
  virtual HRESULT GetNames(MEMBERID memid, BSTR* names, UINT max, UINT* count) = 0;
  virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* out) = 0;
  virtual HRESULT GetImplTypeFlags(UINT index, INT* flags) = 0;
  // MEMBERID_NIL documents the type itself; any output may be null.
  virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc_string,
                                   DWORD* help_context, BSTR* help_file) = 0;
  virtual HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) = 0;
  virtual HRESULT GetContainingTypeLib(ITypeLib** library, UINT* index) = 0;
  virtual void ReleaseTypeAttr(TYPEATTR* attr) = 0;
  virtual void ReleaseFuncDesc(FUNCDESC* desc) = 0;
  virtual void ReleaseVarDesc(VARDESC* desc) = 0;

 protected:
  ~ITypeInfo() = default;
};

struct ITypeLib : IUnknown {
  static constexpr IID kIid = MakeGuid("{00020402-0000-0000-C000-000000000046}");
  virtual UINT GetTypeInfoCount() = 0;
  virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** out) = 0;
  virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) = 0;
  virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** out) = 0;
  virtual HRESULT GetLibAttr(TLIBATTR** out) = 0;
  // Index -1 documents the library itself; any output may be null.
  virtual HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc_string, DWORD* help_context,
                                   BSTR* help_file) = 0;
  virtual void ReleaseTLibAttr(TLIBATTR* attr) = 0;

 protected:
  ~ITypeLib() = default;
};

inline constexpr DWORD GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

struct IProvideClassInfo : IUnknown {
  static constexpr IID kIid = MakeGuid("{B196B283-BAB4-101A-B69C-00AA00341D07}");
  // The type information of the object's class.
  virtual HRESULT GetClassInfo(ITypeInfo** out) = 0;

 protected:
  ~IProvideClassInfo() = default;
};

struct IProvideClassInfo2 : IProvideClassInfo {
  static constexpr IID kIid = MakeGuid("{A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851}");
  virtual HRESULT GetGUID(DWORD kind, GUID* out) = 0;

 protected:
  ~IProvideClassInfo2() = default;
};

// ---- Type library registration -------------------------------------------------------------
//
// Registration writes the library's keys under TypeLib\{LIBID}\<major.minor in hex> of
// HKEY_CLASSES_ROOT, or of HKEY_CURRENT_USER\Software\Classes for the ...ForUser forms: the
// library's help string as default value, "0\win64" = the file that holds the library, FLAGS
// and HELPDIR. Interface keys are not written: no client of ours reads them. Unregistration
// removes that version's key, and the library's key once no version is left.
HRESULT RegisterTypeLib(ITypeLib* library, LPCOLESTR full_path, LPCOLESTR help_dir);
HRESULT RegisterTypeLibForUser(ITypeLib* library, LPCOLESTR full_path, LPCOLESTR help_dir);
HRESULT UnRegisterTypeLib(REFGUID libid, USHORT major, USHORT minor, LCID lcid, SYSKIND syskind);
HRESULT UnRegisterTypeLibForUser(REFGUID libid, USHORT major, USHORT minor, LCID lcid,
                                 SYSKIND syskind);
