// The in-process class registry: COM classes that linked code registers, created by CLSID or
// found by ProgID, and grouped in component categories.
//
//   ClassRegistration entry{kClsidWidget, "Vendor.Widget.1", &CreateWidget, {kCatidListeners}};
//   ClassCookie cookie = RegisterComClass(entry);
//   ComPtr<IWidget> w;
//   CoCreateInstance(kClsidWidget, nullptr, CLSCTX_ALL, IWidget::kIid, w.PutVoid());
//   UnregisterComClass(cookie);
//
// Nothing is read from outside the process: a class exists only while linked code has it
// registered. Two classes are built in: the standard component categories manager
// (ICatInformation) and the Global Interface Table (see git.h). There are no apartments,
// marshalling or proxies; CoInitializeEx only counts per thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_ALL = 0x17;
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;

// Creates one object of the class and answers `iid` (a reference the caller owns).
using ClassCreateFunction = HRESULT (*)(REFIID iid, void** out);

// The class factory of an in-process server: creates objects of its class, alone or as the
// inner object of an aggregating `outer` (which then asks for IUnknown only).
struct IClassFactory : IUnknown {
  static constexpr IID kIid = MakeGuid("{00000001-0000-0000-C000-000000000046}");
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
  // Keeps the server loaded (true) or lets it go again (false).
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// A server's class-object entry point (DllGetClassObject): the factory of a class it creates,
// else CLASS_E_CLASSNOTAVAILABLE.
using GetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID iid, void** out);

struct ClassRegistration {
  CLSID clsid;
  std::string prog_id;               // may be empty
  ClassCreateFunction create;
  std::vector<CATID> categories;     // component categories the class implements
  // A class entered by an in-process server: its version-independent ProgID (may be empty) and
  // the server's entry point, through which CoCreateInstance creates it (`create` unused).
  std::string version_independent_prog_id = {};
  GetClassObjectFunction get_class_object = nullptr;
};

using ClassCookie = std::size_t;

// Registers a class (a later registration of the same CLSID hides the earlier one until it is
// unregistered); returns a non-zero cookie.
ClassCookie RegisterComClass(ClassRegistration registration);
void UnregisterComClass(ClassCookie cookie);

// Creates an object of a registered class. Unknown class: REGDB_E_CLASSNOTREG. A class entered by
// a server is made by its factory (which answers an outer object, and CLASS_E_CLASSNOTAVAILABLE
// for a class it does not create); for any other class an outer object is CLASS_E_NOAGGREGATION.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);

// The ProgID of a class, as a string the caller frees with CoTaskMemFree;
// REGDB_E_CLASSNOTREG when the class is unknown or has none.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* out);
// The class of a ProgID, versioned or version-independent (exact text); CO_E_CLASSSTRING when
// none has it.
HRESULT CLSIDFromProgID(LPCOLESTR prog_id, CLSID* out);

// Puts an object into its running state; every in-process object already is one.
HRESULT OleRun(IUnknown* object);

// Per-thread initialisation count: S_OK on a thread's first call, S_FALSE on later ones.
HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();
// How many CoInitializeEx calls of this thread are not yet undone.
int CoInitializeCount();

void* CoTaskMemAlloc(std::size_t bytes);
void CoTaskMemFree(void* block);

// ---- Component categories ------------------------------------------------------------------

inline constexpr CLSID CLSID_StdComponentCategoriesMgr =
    MakeGuid("{0002E005-0000-0000-C000-000000000046}");

struct IEnumCLSID : IUnknown {
  static constexpr IID kIid = MakeGuid("{0002E000-0000-0000-C000-000000000046}");
  // Up to `count` next class ids: S_OK when all were fetched, S_FALSE when fewer were left.
  virtual HRESULT Next(ULONG count, CLSID* out, ULONG* fetched) = 0;

 protected:
  ~IEnumCLSID() = default;
};

struct ICatInformation : IUnknown {
  static constexpr IID kIid = MakeGuid("{0002E013-0000-0000-C000-000000000046}");
  // The registered classes that implement every one of `implemented`, in registration order
  // (an empty result is S_OK). `required` categories are not supported and must be 0 / null.
  virtual HRESULT EnumClassesOfCategories(ULONG implemented_count, const CATID* implemented,
                                          ULONG required_count, const CATID* required,
                                          IEnumCLSID** out) = 0;

 protected:
  ~ICatInformation() = default;
};
