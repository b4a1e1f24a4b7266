// The COM server: creation by CLSID and ProgID without registration, the factory and the lock
// count, the registry entries in a registry file of the test's own, DllInstall's command lines,
// and the exports of libzelkscanner.so.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "driver/com/server.h"
#include "driver/com/zelk_scanner.h"
#include "platform/com/registry.h"
#include "tests/com/fake_scanner.h"

namespace {

// Tests the server's entry points as linked into the test program and, in one test, as exported by
// the shared library. Registry tests go through a fixture that swaps in a private registry file
// and reloads around each test, and they read back what registration wrote. The creation test
// enters the classes in the process and puts a fake library behind the driver. Factory, lock count
// and per-user mode belong to the process, so tests put back or release what they change where
// they can.
constexpr BOOL kYes = 1, kNo = 0;

// At namespace scope because the factory below is a plain function that captures nothing; all
// fakes it makes share this one record of calls.
com_test::FakeLibrary server_library;
LibScanner* MakeServerFake() { return new com_test::FakeScanner(&server_library); }

// The text of a value; "<missing>" when the key or the value is not there.
std::string Value(HKEY root, const std::string& key, const char* name = nullptr) {
  // A null name reads the key's default value. Failing to open the key and failing to read the
  // value give the same "<missing>".
  HKEY handle = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return "<missing>";
  // Zero-filled, so shorter data ends in a NUL even when it was stored without one.
  char text[1024] = {};
  // The size goes in as the capacity, 1024, and comes back as the stored length. A longer value
  // fails the query and so reads as "<missing>".
  DWORD type = 0, size = sizeof text;
  LSTATUS status = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(handle);
  return status == ERROR_SUCCESS ? std::string(text) : "<missing>";
}

// Asks for the key alone: a key without a default value exists here, while Value calls it
// "<missing>".
bool KeyExists(HKEY root, const std::string& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

// Points the registry stand-in at a file of the test's own, removed afterwards.
class RegistryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's file.
    path_ = std::filesystem::temp_directory_path() /
            ("zelk-server-registry-" + std::to_string(getpid()) + ".json");
    // A file left by an earlier process with the same id would otherwise supply old entries.
    std::filesystem::remove(path_);
    setenv("ZELK_REGISTRY", path_.c_str(), 1);
    // Comes after the variable is set, so that the reload picks up the new path.
    RegistryReload();
  }
  // The registry is turned away from the file before the file is deleted.
  void TearDown() override {
    unsetenv("ZELK_REGISTRY");
    RegistryReload();
    std::filesystem::remove(path_);
  }

  const std::string clsid = GuidToString(CLSID_ZELKScanner);
  const std::string libid = GuidToString(LIBID_ZELKScannerLib);
  const std::string appid = GuidToString(com::kDriverAppId);

 private:
  std::filesystem::path path_;
};

TEST_F(RegistryFile, RegistrationWritesTheClassesTheAppIdAndTheTypeLibrary) {
  const std::string module = com::ModulePath();
  // The path is written to InprocServer32 and has to hold whatever the working directory of the
  // loading process is.
  ASSERT_TRUE(std::filesystem::path(module).is_absolute()) << module;
  const std::string file = std::filesystem::path(module).filename();
  // A leftover subkey under the driver's own class key, which registration has to clear. The size
  // 2 counts the character and its NUL.
  ASSERT_EQ(RegSetKeyValueA(HKEY_CLASSES_ROOT, ("CLSID\\" + clsid + "\\Stale").c_str(), nullptr,
                            REG_SZ, "x", 2),
            ERROR_SUCCESS);
  // A class that belongs to someone else, there to show that unregistering leaves it alone. The
  // size 6 is five letters and the NUL.
  ASSERT_EQ(RegSetKeyValueA(HKEY_CLASSES_ROOT, "CLSID\\{00000000-0000-0000-0000-0000000000AA}",
                            nullptr, REG_SZ, "other", 6),
            ERROR_SUCCESS);

  ASSERT_EQ(DllRegisterServer(), S_OK);
  const std::string key = "CLSID\\" + clsid;
  // The rows are used twice: each value must match after registration and be missing after
  // unregistration. A null name stands for the default value. Type library versions are written in
  // hexadecimal in the registry, so 3.13 is the key 3.d.
  struct Row {
    std::string key;
    const char* name;
    std::string data;
  } rows[] = {
      {key, nullptr, "ZELKScanner Class"},
      {key, "AppID", appid},
      {key + "\\ProgID", nullptr, "ZELKScanner.ZELKScanner.1"},
      {key + "\\VersionIndependentProgID", nullptr, "ZELKScanner.ZELKScanner"},
      {key + "\\InprocServer32", nullptr, module},
      {key + "\\InprocServer32", "ThreadingModel", "Both"},
      {key + "\\TypeLib", nullptr, libid},
      {"ZELKScanner.ZELKScanner.1", nullptr, "ZELKScanner Class"},
      {"ZELKScanner.ZELKScanner.1\\CLSID", nullptr, clsid},
      {"ZELKScanner.ZELKScanner\\CurVer", nullptr, "ZELKScanner.ZELKScanner.1"},
      {"ZELKScanner.ZELKScannerArmSource.1", nullptr, "ZELKScannerArmSource Class"},
      {"CLSID\\" + GuidToString(CLSID_ZELKScannerSwitchChannel) + "\\ProgID", nullptr,
       "ZELKScanner.ZELKScannerSwitchChannel.1"},
      {"AppID\\" + appid, nullptr, "ZELKScannerLib"},
      {"AppID\\" + file, "AppID", appid},
      {"TypeLib\\" + libid + "\\3.d", nullptr, "ZELKScanner 3.13 IVI Driver Type Library"},
      {"TypeLib\\" + libid + "\\3.d\\0\\win64", nullptr, module},
      {"TypeLib\\" + libid + "\\3.d\\HELPDIR", nullptr,
       std::filesystem::path(module).parent_path().string() + "/"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, row.key, row.name), row.data) << row.key;
  }
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key + "\\Stale")) << "the class key is written anew";
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Classes\\CLSID"));
  // Registration writes no interface entries.
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Interface"));

  ASSERT_EQ(DllUnregisterServer(), S_OK);
  // Value cannot tell a missing key from a missing value, so the type library's whole key is
  // checked separately below.
  for (const Row& row : rows) EXPECT_EQ(Value(HKEY_CLASSES_ROOT, row.key, row.name), "<missing>") << row.key;
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "TypeLib\\" + libid));
  // The AppID key itself is shared with other servers; only the entries below it are removed.
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "AppID"));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\{00000000-0000-0000-0000-0000000000AA}"));
  EXPECT_EQ(DllUnregisterServer(), S_OK) << "nothing left to remove is no failure";
}

TEST(Server, CreatesTheDriverByClsidOrProgIdAndNoItemClass) {
  // Enters the classes in the process, so the lookups below need no registry entries.
  com::EnterServerClasses();
  // The previous factory is kept and put back at the end, because the setting outlives this test.
  com::LibraryFactory previous = com::SetLibraryFactory(&MakeServerFake);
  for (const char16_t* name : {u"ZELKScanner.ZELKScanner", u"ZELKScanner.ZELKScanner.1"}) {
    CLSID found{};
    ASSERT_EQ(CLSIDFromProgID(name, &found), S_OK);
    EXPECT_EQ(found, CLSID_ZELKScanner);
  }
  ComPtr<IIviDriver> driver;
  ASSERT_EQ(CoCreateInstance(CLSID_ZELKScanner, nullptr, CLSCTX_ALL, IIviDriver::kIid,
                             driver.PutVoid()),
            S_OK);
  // The fake records the calls it gets, so an empty list shows that creating the object did not
  // talk to the library.
  EXPECT_TRUE(server_library.calls.empty()) << "creation sends nothing";
  // The driver is released while the fake factory is still in place.
  driver.Reset();

  const CLSID items[] = {CLSID_ZELKScannerSwitchChannel, CLSID_ZELKScannerEvent,
                         CLSID_ZELKScannerArmSource};
  for (const CLSID& item : items) {
    ComPtr<IUnknown> object;
    // Item classes are known by ProgID, as the lookup below shows, but cannot be created from
    // outside.
    EXPECT_EQ(CoCreateInstance(item, nullptr, CLSCTX_ALL, IUnknown::kIid, object.PutVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
    CLSID found{};
    EXPECT_EQ(CLSIDFromProgID(u"ZELKScanner.ZELKScannerArmSource.1", &found), S_OK);
  }
  com::SetLibraryFactory(previous);
}

TEST(Server, FactoryLocksKeepTheServerLoaded) {
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(DllGetClassObject(CLSID_ZELKScanner, IClassFactory::kIid, factory.PutVoid()), S_OK);
  // The test holds a factory pointer at this point, and the answer is still S_OK: a reference to
  // the factory does not count as use of the server. LockServer does, as the next lines show.
  ASSERT_EQ(DllCanUnloadNow(), S_OK);
  factory->LockServer(kYes);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  factory->LockServer(kNo);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  ComPtr<IClassFactory> again;
  ASSERT_EQ(DllGetClassObject(CLSID_ZELKScanner, IClassFactory::kIid, again.PutVoid()), S_OK);
  EXPECT_EQ(again.Get(), factory.Get()) << "one factory, kept by the module";
  EXPECT_EQ(DllGetClassObject(CLSID_ZELKScanner, IClassFactory::kIid, nullptr), E_POINTER);
}

TEST(Server, SharedLibraryExportsTheFiveEntryPoints) {
  // RTLD_NOW resolves every symbol at once, so an unresolved one fails here and not at a later
  // call. RTLD_LOCAL keeps the library's names apart from the functions of the same names linked
  // into the test.
  void* library = dlopen(ZELKSCANNER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer",
                           "DllUnregisterServer", "DllInstall"}) {
    EXPECT_NE(dlsym(library, name), nullptr) << name;
  }
  // The type is taken from the linked declaration, so the call through the pointer keeps the same
  // signature.
  auto get_class_object =
      reinterpret_cast<decltype(&DllGetClassObject)>(dlsym(library, "DllGetClassObject"));
  auto can_unload = reinterpret_cast<decltype(&DllCanUnloadNow)>(dlsym(library, "DllCanUnloadNow"));
  ASSERT_NE(get_class_object, nullptr);
  ASSERT_NE(can_unload, nullptr);
  void* factory = nullptr;
  EXPECT_EQ(get_class_object(CLSID_ZELKScannerEvent, IClassFactory::kIid, &factory),
            CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(get_class_object(CLSID_ZELKScanner, IClassFactory::kIid, &factory), S_OK);
  // The factory was handed out with a reference that the caller must release.
  static_cast<IClassFactory*>(factory)->Release();
  EXPECT_EQ(can_unload(), S_OK);
  // The library stays loaded: the classes it entered on loading are kept for the process's life.
}

// Per-user registration, once switched on, stays on for the rest of the process: this test runs
// its rows in order, the per-machine ones first, and comes last in this file.
TEST_F(RegistryFile, DllInstallCommandLines) {
  // One path for both places: the per-user entries sit under Software\Classes in HKEY_CURRENT_USER
  // with the same key below it.
  const std::string machine_key = "CLSID\\" + clsid + "\\InprocServer32";
  const std::string user_key = "Software\\Classes\\" + machine_key;
  // Rows build on each other: each uninstall clears what the install before it wrote. Only the
  // exact word counts, in either case: "users" and " user" with a leading space install per
  // machine, "USER" per user. The last row asks for "machine" and still lands in the user's keys,
  // because the mode was switched on by an earlier row.
  struct Row {
    BOOL install;
    const char16_t* command_line;
    bool in_machine, in_user;
  } rows[] = {
      {kYes, nullptr, true, false},   {kNo, nullptr, false, false},
      {kYes, u"users", true, false},  {kNo, u"users", false, false},
      {kYes, u" user", true, false},  {kNo, u"", false, false},
      {kYes, u"USER", false, true},   {kNo, u"user", false, false},
      {kYes, u"user", false, true},   {kYes, u"machine", false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.install ? "install " : "uninstall ") +
                 (row.command_line ? Utf8FromUtf16(row.command_line) : "(null)"));
    ASSERT_EQ(DllInstall(row.install, row.command_line), S_OK);
    EXPECT_EQ(KeyExists(HKEY_CLASSES_ROOT, machine_key), row.in_machine);
    EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, user_key), row.in_user);
    EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, "Software\\Classes\\TypeLib\\" + libid), row.in_user);
    // The AppID entry is looked up in the machine's classes, so it is expected only where the
    // per-machine class key is.
    EXPECT_EQ(KeyExists(HKEY_CLASSES_ROOT, "AppID\\" + appid), row.in_machine);
  }
}

}  // namespace
