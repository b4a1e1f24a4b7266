// Per-thread error information, the class registry, the Global Interface Table, the registry
// stand-in and the locale-independent formatting.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/com/classes.h"
#include "platform/com/errorinfo.h"
#include "platform/com/git.h"
#include "platform/com/registry.h"
#include "platform/com/system.h"
#include "tests/platform/probe.h"

namespace {

// The GUID is set so that a test can recognise the object; source and help file stay unset, which
// the first test below relies on. The result holds its own reference after `create` lets go. The
// checks are EXPECT because gtest's ASSERT macros return without a value and do not compile in a
// function that returns one.
ComPtr<IErrorInfo> NewError(const char* description) {
  ComPtr<ICreateErrorInfo> create;
  EXPECT_EQ(CreateErrorInfo(create.Put()), S_OK);
  create->SetGUID(IProbeA::kIid);
  create->SetDescription(Utf16FromUtf8(description).c_str());
  ComPtr<IErrorInfo> info;
  EXPECT_EQ(create.As(&info), S_OK);
  return info;
}

// The Bstr owns the text that GetDescription writes and frees it on return, after Utf8 has made
// the std::string.
std::string Description(IErrorInfo* info) {
  Bstr text;
  info->GetDescription(text.Put());
  return text.Utf8();
}

TEST(ErrorInfoTest, GetTakesAndClearsSetReplaces) {
  // The slot belongs to the thread and outlives a test, so anything left by an earlier test must
  // go before the S_FALSE below means anything.
  SetErrorInfo(0, nullptr);
  ComPtr<IErrorInfo> taken;
  EXPECT_EQ(GetErrorInfo(0, taken.Put()), S_FALSE);
  EXPECT_EQ(taken.Get(), nullptr);

  // The temporary ComPtr drops its reference at the end of the statement, so from then on the
  // slot's own reference keeps the object alive. The second call replaces the first object and
  // does not queue behind it: one read succeeds below and the next gives S_FALSE.
  SetErrorInfo(0, NewError("first").Get());
  SetErrorInfo(0, NewError("second").Get());
  ASSERT_EQ(GetErrorInfo(0, taken.Put()), S_OK);
  EXPECT_EQ(Description(taken.Get()), "second");
  GUID guid;
  taken->GetGUID(&guid);
  EXPECT_EQ(guid, IProbeA::kIid);
  Bstr source, help;
  taken->GetSource(source.Put());
  taken->GetHelpFile(help.Put());
  EXPECT_EQ(source.Get(), nullptr) << "never set";
  EXPECT_EQ(help.Get(), nullptr);
  EXPECT_EQ(GetErrorInfo(0, taken.Put()), S_FALSE) << "taking clears the slot";
}

TEST(ErrorInfoTest, ReplacedAndClearedObjectsAreReleased) {
  ComPtr<IErrorInfo> info = NewError("held");
  IErrorInfo* raw = info.Get();
  // IUnknown has no way to ask for the count, but Release returns what is left. The pair changes
  // nothing and measures the baseline, so the test need not assume that it is 1.
  raw->AddRef();
  ULONG baseline = raw->Release();  // the count our one reference makes
  SetErrorInfo(0, raw);
  raw->AddRef();
  EXPECT_EQ(raw->Release(), baseline + 1);
  // `info` still holds the old object, so `raw` stays valid after the slot gives up its reference
  // and the count can be read once more.
  SetErrorInfo(0, NewError("other").Get());  // replacing releases the old object
  raw->AddRef();
  EXPECT_EQ(raw->Release(), baseline);
  SetErrorInfo(0, nullptr);
}

TEST(ErrorInfoTest, TwoThreadsKeepTheirOwnObjects) {
  SetErrorInfo(0, NewError("main thread").Get());
  std::string seen_by_other;
  // The thread looks before it sets. With one shared slot it would take "main thread" here, and
  // the main thread would later find "other thread". The join comes before `seen_by_other` is
  // read, so the string needs no lock.
  std::thread other([&] {
    ComPtr<IErrorInfo> info;
    seen_by_other = GetErrorInfo(0, info.Put()) == S_FALSE ? "nothing" : Description(info.Get());
    SetErrorInfo(0, NewError("other thread").Get());
  });
  other.join();
  EXPECT_EQ(seen_by_other, "nothing");
  ComPtr<IErrorInfo> mine;
  ASSERT_EQ(GetErrorInfo(0, mine.Put()), S_OK);
  EXPECT_EQ(Description(mine.Get()), "main thread");
}

constexpr CLSID kProbeClass = MakeGuid("{6A3B5C10-0010-4000-8000-0000000000C1}");
constexpr CATID kProbeCategory = MakeGuid("{6A3B5C10-0020-4000-8000-0000000000CA}");

// CreateInstance leaves one reference in `probe` and QueryInterface adds one for the caller. The
// local one goes on return, so the caller ends up with the only reference, or the object is
// destroyed if the interface was refused.
HRESULT CreateProbe(REFIID iid, void** out) {
  ComPtr<ComObject<Probe>> probe;
  HRESULT hr = ComObject<Probe>::CreateInstance(probe.Put());
  return FAILED(hr) ? hr : probe->QueryInterface(iid, out);
}

TEST(ClassRegistryTest, CreationProgIdsAndCategories) {
  ComPtr<IProbeA> a;
  EXPECT_EQ(CoCreateInstance(kProbeClass, nullptr, CLSCTX_ALL, IProbeA::kIid, a.PutVoid()),
            REGDB_E_CLASSNOTREG);

  // The factory and the category list are registered together with the ProgID. The cookie is the
  // handle that takes all of this back at the end of the test.
  ClassCookie cookie =
      RegisterComClass({kProbeClass, "Zelk.Probe.1", &CreateProbe, {kProbeCategory}});
  ASSERT_EQ(CoCreateInstance(kProbeClass, nullptr, CLSCTX_ALL, IProbeA::kIid, a.PutVoid()), S_OK);
  EXPECT_EQ(a->A(), 1);
  ComPtr<IProbeA> inner;
  // A non-null second argument asks for aggregation. `a` serves merely as some outer object; the
  // class has to refuse it.
  EXPECT_EQ(CoCreateInstance(kProbeClass, a.Get(), CLSCTX_ALL, IProbeA::kIid, inner.PutVoid()),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(OleRun(a.Get()), S_OK);

  LPOLESTR prog_id = nullptr;
  // The text is allocated for the caller, who frees it with CoTaskMemFree. That has to wait until
  // CLSIDFromProgID has used it; later `prog_id` serves only as an output again.
  ASSERT_EQ(ProgIDFromCLSID(kProbeClass, &prog_id), S_OK);
  EXPECT_EQ(Utf8FromUtf16(prog_id), "Zelk.Probe.1");
  CLSID found;
  EXPECT_EQ(CLSIDFromProgID(prog_id, &found), S_OK);
  EXPECT_EQ(found, kProbeClass);
  CoTaskMemFree(prog_id);

  ComPtr<ICatInformation> categories;
  ASSERT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL,
                             ICatInformation::kIid, categories.PutVoid()),
            S_OK);
  // Asks for classes that implement the one category, with no required categories, and drains the
  // enumerator into a vector.
  auto classes_of = [&](const CATID& category) {
    ComPtr<IEnumCLSID> e;
    EXPECT_EQ(categories->EnumClassesOfCategories(1, &category, 0, nullptr, e.Put()), S_OK);
    std::vector<CLSID> ids;
    CLSID batch[64];
    ULONG fetched = 0;
    HRESULT hr;
    // Next returns S_OK only for a full batch, and a short batch comes with S_FALSE. The ids must
    // therefore be added before `hr` is tested: with one registered class the single pass fetches
    // 1 and ends with S_FALSE.
    do {
      hr = e->Next(64, batch, &fetched);
      ids.insert(ids.end(), batch, batch + fetched);
    } while (hr == S_OK);
    EXPECT_EQ(hr, S_FALSE);
    return ids;
  };
  EXPECT_EQ(classes_of(kProbeCategory), std::vector<CLSID>{kProbeClass});
  // The IID stands in as a category id that no class was registered under.
  EXPECT_TRUE(classes_of(kIidUnserved).empty()) << "an empty category is no failure";

  UnregisterComClass(cookie);
  EXPECT_EQ(ProgIDFromCLSID(kProbeClass, &prog_id), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CLSIDFromProgID(u"Zelk.Probe.1", &found), CO_E_CLASSSTRING);
}

TEST(ClassRegistryTest, InitializationIsCountedPerThread) {
  // Something earlier on this thread may have initialized COM already, so the first expected
  // result depends on the count found here.
  int before = CoInitializeCount();
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), before == 0 ? S_OK : S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  // A new thread starts from its own count of zero and gets S_OK, although this thread has been
  // initialized at least twice by now.
  std::thread([] { EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); }).join();
  // S_FALSE is a success and counts too, so the two calls above need two calls here to get back to
  // `before`.
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(CoInitializeCount(), before);
}

TEST(GlobalInterfaceTableTest, HoldsOneReferenceUntilRevoked) {
  ComPtr<ComObject<Probe>> probe;
  ASSERT_EQ(ComObject<Probe>::CreateInstance(probe.Put()), S_OK);
  ComPtr<IGlobalInterfaceTable> git;
  ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                             IGlobalInterfaceTable::kIid, git.PutVoid()),
            S_OK);
  DWORD first = 0, second = 0;
  // Probe reaches IUnknown through both interfaces, so the cast must pick one; a direct conversion
  // would be ambiguous.
  ASSERT_EQ(git->RegisterInterfaceInGlobal(static_cast<IProbeA*>(probe.Get()), IProbeA::kIid, &first), S_OK);
  ASSERT_EQ(git->RegisterInterfaceInGlobal(static_cast<IProbeA*>(probe.Get()), IProbeA::kIid, &second), S_OK);
  // Zero is no cookie. Registering the same pointer twice makes two entries, each revoked by its
  // own cookie.
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  // One reference from `probe` and one from each of the two registrations.
  EXPECT_EQ(probe->RefCount(), 3u);
  {
    // The pointer was registered as IProbeA, yet another interface of the object can be asked for.
    // The block ends b's reference before the count is checked below.
    ComPtr<IProbeB> b;
    ASSERT_EQ(git->GetInterfaceFromGlobal(first, IProbeB::kIid, b.PutVoid()), S_OK);
    EXPECT_EQ(b->B(), 2);
  }
  EXPECT_EQ(git->RevokeInterfaceFromGlobal(first), S_OK);
  EXPECT_EQ(git->RevokeInterfaceFromGlobal(second), S_OK);
  EXPECT_EQ(probe->RefCount(), 1u);
  void* out = nullptr;
  // A revoked cookie is rejected both for a lookup and for a second revocation.
  EXPECT_EQ(git->GetInterfaceFromGlobal(first, IProbeA::kIid, &out), E_INVALIDARG);
  EXPECT_EQ(git->RevokeInterfaceFromGlobal(first), E_INVALIDARG);
}

// Answers with a marker text instead of an error, so that one comparison tells a missing key from
// a missing value. The value must fit in 64 bytes with its NUL; a longer one also reads as "<no
// value>". `type` is not written when the key cannot be opened.
std::string ReadString(HKEY root, const char* path, const char* name, DWORD* type = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  char text[64] = {};
  DWORD size = sizeof text, kind = 0;
  LSTATUS status = RegQueryValueExA(key, name, nullptr, &kind, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (type != nullptr) *type = kind;
  return status == ERROR_SUCCESS ? std::string(text) : "<no value>";
}

// Creates the key if needed; a null name sets the key's default value. The size counts the NUL, so
// "C:\IVI" is stored as 7 bytes. A failed ASSERT leaves only this helper, and the calling test
// goes on.
void WriteString(HKEY root, const char* path, const char* name, const char* text,
                 DWORD type = REG_SZ) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(text),
                           static_cast<DWORD>(std::strlen(text) + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(RegistryTest, KeysAndValueNamesIgnoreCaseAndRootsAreApart) {
  WriteString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZelkTest\\Case", "RootDir", "C:\\IVI");
  WriteString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZelkTest\\Case", nullptr, "default");
  WriteString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZelkTest\\Case", "Expand", "%ROOT%\\x", REG_EXPAND_SZ);
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "software\\zelktest\\CASE", "rootdir"), "C:\\IVI");
  // An empty name reads the default value that was written above with a null name.
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\ZelkTest\\Case", ""), "default");
  DWORD type = 0;
  // The text comes back with %ROOT% in place: a query reports the type and leaves expansion to the
  // caller.
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\ZelkTest\\Case", "expand", &type), "%ROOT%\\x");
  EXPECT_EQ(type, REG_EXPAND_SZ);
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "SOFTWARE\\ZelkTest\\Case", "RootDir"), "<no key>");
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZelkTest\\Case", "Missing"), "<no value>");

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZelkTest\\Case", 0, KEY_READ, &key), ERROR_SUCCESS);
  // Too short on purpose. The query must fail and still report the size it needs: six characters
  // and the NUL make 7.
  char small[3];
  DWORD size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(key, "RootDir", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
            static_cast<LSTATUS>(ERROR_MORE_DATA));
  EXPECT_EQ(size, 7u);
  RegCloseKey(key);

  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZelkTest"), static_cast<LSTATUS>(ERROR_ACCESS_DENIED))
      << "a key with subkeys needs a tree delete";
  EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "software\\zelktest"), ERROR_SUCCESS);
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZelkTest\\Case", "RootDir"), "<no key>");
}

TEST(RegistryTest, ContentsSurviveInTheNamedFile) {
  // The process id keeps test runs at the same time from sharing a file.
  std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zelk_registry_" + std::to_string(getpid()) + ".json");
  // The variable must be set before the reload, so that the writes below go to this file.
  setenv("ZELK_REGISTRY", file.c_str(), 1);
  RegistryReload();
  WriteString(HKEY_CLASSES_ROOT, "Zelk.Probe.1\\CLSID", nullptr, "{6A3B5C10-0010-4000-8000-0000000000C1}");
  WriteString(HKEY_LOCAL_MACHINE, "SOFTWARE\\IVI", "IviStandardRootDir", "/opt/ivi");
  RegistryReload();  // forget the memory, read the file
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "zelk.probe.1\\clsid", ""), "{6A3B5C10-0010-4000-8000-0000000000C1}");
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\IVI", "IviStandardRootDir"), "/opt/ivi");

  // Without the variable a reload no longer finds the keys, which shows that they came from the
  // file. It also detaches the registry before the file is removed.
  unsetenv("ZELK_REGISTRY");
  RegistryReload();
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\IVI", "IviStandardRootDir"), "<no key>");
  std::filesystem::remove(file);
}

TEST(RegistryTest, ABatchWritesTheFileOnceWhenTheLastOneEnds) {
  std::filesystem::path file = std::filesystem::temp_directory_path() /
                               ("zelk_registry_batch_" + std::to_string(getpid()) + ".json");
  setenv("ZELK_REGISTRY", file.c_str(), 1);
  RegistryReload();
  // Opens the file anew on each call, so it sees what is on disk at that moment; a missing file
  // reads as empty text.
  auto file_text = [&] {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  WriteString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZelkBatch", "Before", "1");
  // The later checks look for names that are absent, and would pass for nothing if writes never
  // reached the file. Hence the ASSERT here.
  ASSERT_NE(file_text().find("Before"), std::string::npos) << "outside a batch: at once";
  {
    // The scopes matter: the inner batch has ended when the file is checked below, while this one
    // is still open and holds the write back until its closing brace.
    RegistryBatch outer;
    WriteString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZelkBatch", "Outer", "2");
    {
      RegistryBatch inner;
      WriteString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZelkBatch", "Inner", "3");
    }
    EXPECT_EQ(file_text().find("Outer"), std::string::npos)
        << "an inner batch's end writes nothing";
    EXPECT_EQ(file_text().find("Inner"), std::string::npos);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZelkBatch", "Inner"), "3")
        << "the memory has the change at once";
  }
  const std::string after = file_text();
  EXPECT_NE(after.find("Outer"), std::string::npos);
  EXPECT_NE(after.find("Inner"), std::string::npos);
  // Drops the contents in memory, so the value read next must come from the file.
  RegistryReload();
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZelkBatch", "Outer"), "2");

  unsetenv("ZELK_REGISTRY");
  RegistryReload();
  std::filesystem::remove(file);
}

TEST(FormatTest, NumbersIgnoreACommaDecimalLocale) {
  // Systems spell the same locale differently. The first name that setlocale accepts stays in
  // effect for the test; a refused name changes nothing.
  const char* comma_locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"};
  const char* found = nullptr;
  for (const char* name : comma_locales) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      found = name;
      break;
    }
  }
  if (found == nullptr) GTEST_SKIP() << "no comma-decimal locale installed (scripts/setup makes one)";
  char native[32];
  std::snprintf(native, sizeof native, "%.15g", 0.1);
  // Proves that the C library really writes a comma now. Otherwise the checks below would pass
  // without testing anything.
  EXPECT_STREQ(native, "0,1") << "the locale is in effect";
  EXPECT_EQ(FormatC("%.15g", 0.1), "0.1");
  EXPECT_EQ(FormatC("%e", 1.5), "1.500000e+00");
  std::size_t used = 0;
  // A parser that followed the locale would stop at the point and give 2. Here three characters,
  // "2.5", are used and the x is left.
  EXPECT_EQ(ParseDoubleC("2.5x", &used), 2.5);
  EXPECT_EQ(used, 3u);
  // The locale belongs to the whole process, so it must be put back for the tests that follow.
  std::setlocale(LC_NUMERIC, "C");
}

TEST(ClockTest, EveryReadingGoesThroughTheReplaceableClock) {
  // The Unix time is 365 days and 789 ms. ClockTime gives whole seconds, 31536000, and
  // GetLocalTime shows the 789, which a time zone shift leaves alone. The LL suffix is needed
  // because the product in milliseconds does not fit in 32 bits.
  struct FixedClock : Clock {
    std::int64_t PerformanceCounter() override { return 12345; }
    std::int64_t PerformanceFrequency() override { return 1000; }
    std::int64_t UnixMilliseconds() override { return 86400LL * 1000 * 365 + 789; }
  } fixed;
  EXPECT_EQ(SetClock(&fixed), nullptr);
  std::int64_t count = 0, frequency = 0;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  EXPECT_EQ(count, 12345);
  EXPECT_EQ(frequency, 1000);
  EXPECT_EQ(ClockTime(), 86400LL * 365);
  SYSTEMTIME local;
  GetLocalTime(&local);
  EXPECT_EQ(local.wMilliseconds, 789);
  // SetClock returns the clock it replaces. `fixed` lives on this stack frame, so it must be taken
  // out before the test returns.
  EXPECT_EQ(SetClock(nullptr), &fixed);
}

TEST(CriticalSectionTest, TheSameThreadEntersAgain) {
  CRITICAL_SECTION section;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&section, 0));
  {
    CriticalSectionLock outer(&section);
    CriticalSectionLock inner(&section);
    bool other_entered = true;
    // The attempt has to come from another thread, since this one may enter again. `other_entered`
    // starts as true, so only a refused try_lock can make the check pass.
    std::thread([&] { other_entered = section.mutex->try_lock(); }).join();
    EXPECT_FALSE(other_entered);
  }
  // Both locks have left at the end of the block; a section must not be deleted while it is owned.
  DeleteCriticalSection(&section);
  EXPECT_NE(GetCurrentThreadId(), 0u);
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
}

}  // namespace
