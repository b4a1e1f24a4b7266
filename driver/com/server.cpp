/*
 * Hands the scanner class out to COM clients and writes or deletes its registry entries. A
 * client's request enters at DllGetClassObject, whose one factory creates a plain or an aggregated
 * scanner. Registration turns the class table into scripts, which are plain lists of keys and
 * values, and RunScript applies them below the root that per_user selects. DllInstall therefore
 * sets that flag before it starts either direction. The lock count is shared by objects and
 * factory locks and decides the answer of DllCanUnloadNow.
 */
#include "driver/com/server.h"

#include <dlfcn.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "driver/com/gen_interfaces.h"
#include "driver/com/type_info.h"
#include "driver/com/zelk_scanner.h"
#include "platform/com/registry.h"
#include "platform/com/system.h"

namespace com {
namespace {

// Atomic, because objects and locks may come and go on different threads.
std::atomic<long> module_locks{0};
// Read by Below, ClassesRoot and the two type library functions; they have to agree, or keys would
// be written in one place and deleted in another.
std::atomic<bool> per_user{false};

// The seven classes in the order of registration; only the first is created by the server.
struct ServerClass {
  const CLSID* clsid;
  const char* name;
};

constexpr ServerClass kClasses[] = {
    {&CLSID_ZELKScanner, "ZELKScanner"},
    {&CLSID_ZELKScannerSwitchChannel, "ZELKScannerSwitchChannel"},
    {&CLSID_ZELKScannerEvent, "ZELKScannerEvent"},
    {&CLSID_ZELKScannerTriggerAlarm, "ZELKScannerTriggerAlarm"},
    {&CLSID_ZELKScannerTriggerSource, "ZELKScannerTriggerSource"},
    {&CLSID_ZELKScannerArmAlarm, "ZELKScannerArmAlarm"},
    {&CLSID_ZELKScannerArmSource, "ZELKScannerArmSource"},
};

// The first class gives "ZELKScanner.ZELKScanner.1"; the version-independent form below is the
// same without ".1".
std::string ProgId(const ServerClass& c) { return std::string("ZELKScanner.") + c.name + ".1"; }
std::string IndependentProgId(const ServerClass& c) {
  return std::string("ZELKScanner.") + c.name;
}

class DriverClassFactory : public ComObjectRoot, public IClassFactory {
 public:
  static std::span<const InterfaceEntry> InterfaceTable() {
    static constexpr InterfaceEntry table[] = {
        InterfaceEntry::Of<DriverClassFactory, IClassFactory>()};
    return table;
  }

  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    // The output is checked and cleared before anything else, so the failures that return before
    // an object is made leave a null there.
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) {
      // The outer object keeps the inner IUnknown and asks for nothing else.
      if (iid != IUnknown::kIid) return CLASS_E_NOAGGREGATION;
      IUnknown* inner = nullptr;
      HRESULT hr = ComAggObject<ZELKScanner>::CreateInstance(outer, &inner);
      // No QueryInterface is needed, since the test above lets only IUnknown through.
      if (SUCCEEDED(hr)) *out = inner;
      return hr;
    }
    ComObject<ZELKScanner>* object = nullptr;
    HRESULT hr = ComObject<ZELKScanner>::CreateInstance(&object);
    if (FAILED(hr)) return hr;
    hr = object->QueryInterface(iid, out);
    // Drops the creation reference. After a successful query the caller's reference keeps the
    // object alive; after a failed one this release destroys it.
    object->Release();
    return hr;
  }

  // Uses the same count as the live objects, so one lock alone keeps DllCanUnloadNow at S_FALSE.
  // Each lock needs its matching unlock.
  HRESULT LockServer(BOOL lock) override {
    if (lock != 0) {
      LockModule();
    } else {
      UnlockModule();
    }
    return S_OK;
  }
};

// ---- Registry scripts ----

// One value a script writes: the key below the classes root, the value's name ("" = default)
// and its text.
struct ScriptValue {
  std::string key;
  std::string name;
  std::string data;
};

// A script: the values it writes, the keys it deletes with their subkeys before writing, and
// the keys it deletes at unregistration.
struct Script {
  std::vector<ScriptValue> values;
  std::vector<std::string> replaced;
  std::vector<std::string> removed;
};

// "/opt/lib/a.so" gives "a.so". Without a slash find_last_of returns npos, and npos + 1 wraps to
// 0, so the whole text is kept.
std::string FileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Two keys: one under the AppID itself and one under the module's file name that leads to it.
// Nothing is deleted before writing, so existing keys are overwritten in place.
Script AppIdScript() {
  const std::string appid = GuidToString(kDriverAppId);
  const std::string module_key = "AppID\\" + FileName(ModulePath());
  return {{{"AppID\\" + appid, "", "ZELKScannerLib"}, {module_key, "AppID", appid}},
          {},
          {"AppID\\" + appid, module_key}};
}

// The keys refer to each other: both ProgIDs lead to the CLSID, CurVer leads to the versioned
// ProgID, and the CLSID key leads back to both and to the module's path. Only the CLSID key is
// cleared before writing, so no stale subkey survives there; unregistration deletes all three
// trees.
Script ClassScript(const ServerClass& c) {
  const std::string clsid = GuidToString(*c.clsid);
  const std::string description = std::string(c.name) + " Class";
  const std::string prog_id = ProgId(c);
  const std::string independent = IndependentProgId(c);
  const std::string key = "CLSID\\" + clsid;
  return {{
              {prog_id, "", description},
              {prog_id + "\\CLSID", "", clsid},
              {independent, "", description},
              {independent + "\\CLSID", "", clsid},
              {independent + "\\CurVer", "", prog_id},
              {key, "", description},
              {key + "\\ProgID", "", prog_id},
              {key + "\\VersionIndependentProgID", "", independent},
              {key + "\\InprocServer32", "", ModulePath()},
              {key + "\\InprocServer32", "ThreadingModel", "Both"},
              {key, "AppID", GuidToString(kDriverAppId)},
              {key + "\\TypeLib", "", GuidToString(LIBID_ZELKScannerLib)},
          },
          {key},
          {prog_id, independent, key}};
}

// The root that scripts write below: HKCR, or HKCU\Software\Classes when registering per user.
std::string Below(const std::string& key) {
  // Belongs with ClassesRoot: per user, "CLSID\X" becomes "Software\Classes\CLSID\X" below
  // HKEY_CURRENT_USER.
  return per_user.load() ? "Software\\Classes\\" + key : key;
}
HKEY ClassesRoot() { return per_user.load() ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT; }

// Deletes first and writes second, because a tree deleted afterwards would take the new values
// with it. The first failure ends the run, and changes made up to then stay.
HRESULT RunScript(const Script& script, bool install) {
  for (const std::string& key : install ? script.replaced : script.removed) {
    LSTATUS status = RegDeleteTreeA(ClassesRoot(), Below(key).c_str());
    // A key that is not there counts as deleted, so a first registration and a repeated
    // unregistration both succeed.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(status);
  }
  if (!install) return S_OK;
  for (const ScriptValue& value : script.values) {
    // The size of REG_SZ data includes the terminating null: "Both" is passed as 5 bytes.
    LSTATUS status = RegSetKeyValueA(ClassesRoot(), Below(value.key).c_str(), value.name.c_str(),
                                     REG_SZ, value.data.c_str(),
                                     static_cast<DWORD>(value.data.size() + 1));
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  }
  return S_OK;
}

HRESULT RegisterLibrary() {
  ComPtr<ITypeLib> library;
  HRESULT hr = LoadDriverTypeLib(library.Put());
  if (FAILED(hr)) return hr;
  const std::string path = ModulePath();
  const std::u16string file = Utf16FromUtf8(path);
  // Keeps the final slash: "/opt/lib/a.so" gives "/opt/lib/".
  const std::u16string folder = Utf16FromUtf8(path.substr(0, path.find_last_of('/') + 1));
  return per_user.load() ? RegisterTypeLibForUser(library.Get(), file.c_str(), folder.c_str())
                         : RegisterTypeLib(library.Get(), file.c_str(), folder.c_str());
}

HRESULT UnregisterLibrary() {
  // Must equal the version in the driver's type library, which is what RegisterLibrary registers;
  // change both together.
  constexpr USHORT kMajor = 3, kMinor = 13;
  return per_user.load() ? UnRegisterTypeLibForUser(LIBID_ZELKScannerLib, kMajor, kMinor, 0, SYS_WIN64)
                         : UnRegisterTypeLib(LIBID_ZELKScannerLib, kMajor, kMinor, 0, SYS_WIN64);
}

}  // namespace

void LockModule() { ++module_locks; }
void UnlockModule() { --module_locks; }
long ModuleLockCount() { return module_locks.load(); }

std::string ModulePath() {
  Dl_info info{};
  // dladdr finds the loaded file that contains the address of a function of this server, and
  // returns 0 when it finds none.
  if (dladdr(reinterpret_cast<void*>(&DllGetClassObject), &info) == 0 || info.dli_fname == nullptr) {
    return std::string();
  }
  char resolved[PATH_MAX];
  // Resolves symbolic links and relative parts. If that fails, the name the loader knows is used
  // as it stands.
  return realpath(info.dli_fname, resolved) != nullptr ? std::string(resolved)
                                                       : std::string(info.dli_fname);
}

void EnterServerClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    // All seven classes name the same DllGetClassObject, so a request for an item class also
    // arrives there and is refused.
    for (const ServerClass& c : kClasses) {
      (void)RegisterComClass(
          {*c.clsid, ProgId(c), nullptr, {}, IndependentProgId(c), &DllGetClassObject});
    }
  });
}

}  // namespace com

extern "C" {

HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // Item objects are made by the driver through RepCapClassTable, so no factory is given for their
  // CLSIDs.
  if (clsid != CLSID_ZELKScanner) return CLASS_E_CLASSNOTAVAILABLE;
  // Made on the first request and kept for the life of the process.
  static IClassFactory* factory = [] {
    ComObject<com::DriverClassFactory>* made = nullptr;
    (void)ComObject<com::DriverClassFactory>::CreateInstance(&made);  // null when out of memory
    return static_cast<IClassFactory*>(made);
  }();
  if (factory == nullptr) return E_OUTOFMEMORY;
  // The caller gets a reference of its own; the one held by the static pointer is not released, so
  // clients cannot destroy the factory.
  return factory->QueryInterface(iid, out);
}

// S_FALSE is a success code too, so a caller must compare with S_OK rather than use SUCCEEDED.
HRESULT DllCanUnloadNow() { return com::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

// Each of the three writes the registry file once, at its end, rather than once per value.
HRESULT DllRegisterServer() {
  RegistryBatch batch;
  HRESULT hr = com::RunScript(com::AppIdScript(), true);
  for (const com::ServerClass& c : com::kClasses) {
    // Tests the step before, at first the AppID script; the result of the last class is tested
    // after the loop.
    if (FAILED(hr)) return hr;
    hr = com::RunScript(com::ClassScript(c), true);
  }
  if (FAILED(hr)) return hr;
  return com::RegisterLibrary();
}

// The AppID is written first and deleted last, since the class keys name it. A failure stops here
// and leaves the remaining entries in place.
HRESULT DllUnregisterServer() {
  RegistryBatch batch;
  HRESULT hr = S_OK;
  for (const com::ServerClass& c : com::kClasses) {
    hr = com::RunScript(com::ClassScript(c), false);
    if (FAILED(hr)) return hr;
  }
  hr = com::UnregisterLibrary();
  if (FAILED(hr)) return hr;
  return com::RunScript(com::AppIdScript(), false);
}

HRESULT DllInstall(BOOL install, LPCOLESTR command_line) {
  if (command_line != nullptr) {
    std::u16string text(command_line);
    for (char16_t& c : text) {
      // Folds only A to Z, so "User" and "USER" match as well. Other text is ignored.
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    if (text == u"user") com::per_user.store(true);
  }
  RegistryBatch batch;
  // The flag is already set here, so "user" steers the removal to the per-user keys too.
  if (install == 0) return DllUnregisterServer();
  HRESULT hr = DllRegisterServer();
  if (FAILED(hr)) (void)DllUnregisterServer();  // removes what was written; its own result is not used
  return hr;
}

}  // extern "C"
