// The driver as an in-process COM server: the five entry points of libzelkscanner.so, the class
// factory of ZELKScanner, the module's lock count, and the registry entries of the seven
// classes, the AppID and the type library.
//
// Loading the library enters the seven classes in the process's class registry
// (EnterServerClasses), so a client creates the driver by CLSID or ProgID without any
// registration; the item classes are entered too, but only the driver creates their objects:
//
//   ComPtr<IIviDriver> driver;
//   CLSID clsid;
//   CLSIDFromProgID(u"ZELKScanner.ZELKScanner", &clsid);
//   CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IIviDriver::kIid, driver.PutVoid());
//
// DllRegisterServer writes the registry entries (per user after DllInstall(TRUE, u"user"));
// %MODULE% is the absolute path of the file that holds this code.
#pragma once

#include <string>

#include "platform/com/classes.h"

extern "C" {
HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out);
HRESULT DllCanUnloadNow();
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
HRESULT DllInstall(BOOL install, LPCOLESTR command_line);
}

namespace com {

inline constexpr GUID kDriverAppId = MakeGuid("{B3A61C40-5E0A-4C2B-9D51-7A13E0C2F401}");

// Enters the seven classes (CLSID, ProgIDs, DllGetClassObject) in the class registry; once per
// process, later calls do nothing.
void EnterServerClasses();

// The module's lock count: live driver objects and factory locks.
void LockModule();
void UnlockModule();
long ModuleLockCount();

// The absolute path of the file that holds the server (the shared library, or the program it is
// linked into).
std::string ModulePath();

// Counts one live object on the module for as long as it lives.
class ModuleLockHolder {
 public:
  ModuleLockHolder() { LockModule(); }
  ~ModuleLockHolder() { UnlockModule(); }
  ModuleLockHolder(const ModuleLockHolder&) = delete;
  ModuleLockHolder& operator=(const ModuleLockHolder&) = delete;
};

}  // namespace com
