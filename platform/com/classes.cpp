/*
 * Creates COM objects by CLSID from a process-wide table of registrations, and supplies two
 * classes of its own: a category manager that lists registrations and a table of interface
 * pointers kept by cookie. CoCreateInstance tries the two built-in CLSIDs first, then copies the
 * matching registration out under the registry lock and runs its factory or create function with
 * the lock released. The interface table has a separate reader-writer lock, and the initialisation
 * count is per thread, so neither touches the registry lock.
 */
#include "platform/com/classes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <vector>

#include "platform/com/git.h"

namespace {

struct Registry {
  // Guards both members below.
  std::mutex lock;
  ClassCookie next_cookie = 1;
  // Registration order is cookie order; later registrations of a CLSID win.
  std::map<ClassCookie, ClassRegistration> classes;
};

Registry& Classes() {
  // Since it is not destroyed at exit, static destructors can still unregister their classes.
  static Registry* registry = new Registry;  // lives for the whole process
  return *registry;
}

// Walks from the highest cookie down: with cookies 3 and 7 for one CLSID it finds 7, and 3 again
// once 7 is unregistered. The entry is copied so that the caller can run class code without the
// lock; that code may itself register classes, which would deadlock on this non-recursive mutex.
bool FindClass(REFCLSID clsid, ClassRegistration* out) {
  Registry& r = Classes();
  std::lock_guard guard(r.lock);
  for (auto it = r.classes.rbegin(); it != r.classes.rend(); ++it) {
    if (it->second.clsid == clsid) {
      *out = it->second;
      return true;
    }
  }
  return false;
}

// ---- Component categories manager ----

class ClassEnumerator : public ComObjectRoot, public IEnumCLSID {
 public:
  // The ids are a snapshot; classes registered or removed later do not change it.
  explicit ClassEnumerator(std::vector<CLSID> ids) : ids_(std::move(ids)) {}
  static std::span<const InterfaceEntry> InterfaceTable() {
    static constexpr InterfaceEntry table[] = {InterfaceEntry::Of<ClassEnumerator, IEnumCLSID>()};
    return table;
  }
  // With three ids, Next(2) fetches two and returns S_OK, and a second Next(2) fetches one and
  // returns S_FALSE. The position only moves forward.
  HRESULT Next(ULONG count, CLSID* out, ULONG* fetched) override {
    if (out == nullptr && count != 0) return E_POINTER;
    ULONG n = 0;
    while (n < count && next_ < ids_.size()) out[n++] = ids_[next_++];
    if (fetched != nullptr) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }

 private:
  std::vector<CLSID> ids_;
  std::size_t next_ = 0;
};

class CategoryManager : public ComObjectRoot, public ICatInformation {
 public:
  static std::span<const InterfaceEntry> InterfaceTable() {
    static constexpr InterfaceEntry table[] = {InterfaceEntry::Of<CategoryManager, ICatInformation>()};
    return table;
  }
  HRESULT EnumClassesOfCategories(ULONG implemented_count, const CATID* implemented,
                                  ULONG required_count, const CATID* /*required*/,
                                  IEnumCLSID** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if ((implemented_count != 0 && implemented == nullptr) || required_count != 0) return E_INVALIDARG;
    std::vector<CLSID> ids;
    {
      Registry& r = Classes();
      std::lock_guard guard(r.lock);
      for (const auto& [cookie, c] : r.classes) {
        // Each asked category must be found in the class's own list, and the first one missing
        // ends the search. With no categories asked, every registration passes. A CLSID registered
        // twice is listed twice.
        bool all = true;
        for (ULONG i = 0; i < implemented_count && all; ++i) {
          all = false;
          for (const CATID& cat : c.categories) all = all || cat == implemented[i];
        }
        if (all) ids.push_back(c.clsid);
      }
    }
    // Built after the lock is released; the reference from CreateInstance passes to the caller.
    ComObject<ClassEnumerator>* e = nullptr;
    HRESULT hr = ComObject<ClassEnumerator>::CreateInstance(&e, std::move(ids));
    if (SUCCEEDED(hr)) *out = e;
    return hr;
  }
};

// ---- Global Interface Table ----

// The process's one table. It lives as long as the process, so the references that callers take
// and drop (every IVI-C call of every session does) are not counted: a count shared by all
// threads would be written by each of them on every call.
class GlobalInterfaceTable final : public IGlobalInterfaceTable {
 public:
  static std::span<const InterfaceEntry> InterfaceTable() {
    static constexpr InterfaceEntry table[] = {
        InterfaceEntry::Of<GlobalInterfaceTable, IGlobalInterfaceTable>()};
    return table;
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    return QueryInterfaceFromTable(this, InterfaceTable(), iid, out);
  }
  // Fixed values, not a count: Release does not report 0 and nothing is deleted.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID iid, DWORD* cookie) override {
    if (object == nullptr || cookie == nullptr) return E_INVALIDARG;
    *cookie = 0;
    IUnknown* kept = nullptr;
    // Asked before the lock is taken, so the object's own code does not run under it. The pointer
    // is for `iid` but can be held as IUnknown, because every COM interface starts with IUnknown's
    // methods.
    HRESULT hr = object->QueryInterface(iid, reinterpret_cast<void**>(&kept));
    if (FAILED(hr)) return hr;
    ComPtr<IUnknown> entry = ComPtr<IUnknown>::Adopt(kept);
    std::lock_guard guard(lock_);
    // After 0xFFFFFFFF the counter wraps to 0, which is skipped, as is any cookie still in use.
    do {
      ++next_;
    } while (next_ == 0 || Find(next_) != entries_.end());
    try {
      // Inserting at Position keeps the cookies sorted even after a wrap, when the new one no
      // longer belongs at the end.
      entries_.emplace(Position(next_), next_, std::move(entry));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;  // `entry` still holds the reference and drops it
    }
    *cookie = next_;
    return S_OK;
  }
  HRESULT RevokeInterfaceFromGlobal(DWORD cookie) override {
    // Declared outside the locked block so that the last release, which may run the object's
    // destructor, happens after unlocking. A destructor that calls back into this table would
    // otherwise deadlock.
    ComPtr<IUnknown> gone;
    {
      std::lock_guard guard(lock_);
      auto it = Find(cookie);
      if (it == entries_.end()) return E_INVALIDARG;
      gone = std::move(it->object);
      entries_.erase(it);
    }
    return S_OK;  // released outside the lock
  }
  HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID iid, void** out) override {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    // Lookups of different sessions do not wait for each other; the kept reference holds the
    // object while it is asked for the interface.
    std::shared_lock guard(lock_);
    auto it = Find(cookie);
    if (it == entries_.end()) return E_INVALIDARG;
    // This runs under the shared lock, so an object's QueryInterface must not register or revoke
    // entries here: that would wait for the exclusive lock while this thread holds the shared one.
    return it->object->QueryInterface(iid, out);
  }

 private:
  struct Entry {
    Entry(DWORD c, ComPtr<IUnknown> o) : cookie(c), object(std::move(o)) {}
    DWORD cookie;
    ComPtr<IUnknown> object;
  };

  // Where `cookie` is or would go: the entries are kept in cookie order in one block, so a lookup
  // touches a few adjacent lines rather than a node per level.
  std::vector<Entry>::iterator Position(DWORD cookie) {
    // The binary search relies on the entries being sorted by cookie.
    return std::lower_bound(entries_.begin(), entries_.end(), cookie,
                            [](const Entry& e, DWORD c) { return e.cookie < c; });
  }
  std::vector<Entry>::iterator Find(DWORD cookie) {
    // For an absent cookie Position gives the next higher entry, hence the comparison: with 2 and
    // 5 stored, a search for 3 lands on 5 and yields end().
    auto it = Position(cookie);
    return it != entries_.end() && it->cookie == cookie ? it : entries_.end();
  }

  // Guards the counter and the entries: shared for lookups, exclusive for changes.
  std::shared_mutex lock_;
  DWORD next_ = 0;
  std::vector<Entry> entries_;
};

IUnknown* TheGlobalInterfaceTable() {
  static IUnknown* table = new (std::nothrow) GlobalInterfaceTable;  // one per process, never freed
  return table;
}

thread_local int co_initialize_count = 0;

}  // namespace

ClassCookie RegisterComClass(ClassRegistration registration) {
  Registry& r = Classes();
  std::lock_guard guard(r.lock);
  // Cookies start at 1 and count up, which also makes map order the registration order.
  ClassCookie cookie = r.next_cookie++;
  r.classes.emplace(cookie, std::move(registration));
  return cookie;
}

void UnregisterComClass(ClassCookie cookie) {
  Registry& r = Classes();
  std::lock_guard guard(r.lock);
  // An unknown cookie erases nothing and is ignored.
  r.classes.erase(cookie);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD /*context*/, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (clsid == CLSID_StdGlobalInterfaceTable) {
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    IUnknown* table = TheGlobalInterfaceTable();
    return table == nullptr ? E_OUTOFMEMORY : table->QueryInterface(iid, out);
  }
  if (clsid == CLSID_StdComponentCategoriesMgr) {
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    ComObject<CategoryManager>* m = nullptr;
    HRESULT hr = ComObject<CategoryManager>::CreateInstance(&m);
    if (FAILED(hr)) return hr;
    hr = m->QueryInterface(iid, out);
    // Drops the creation reference. After a successful QueryInterface the caller's reference keeps
    // the object alive; after a failed one this destroys it.
    m->Release();
    return hr;
  }
  ClassRegistration c;
  if (!FindClass(clsid, &c)) return REGDB_E_CLASSNOTREG;
  // A server's entry point takes precedence over `create`, and only this path passes `outer` on.
  if (c.get_class_object != nullptr) {
    ComPtr<IClassFactory> factory;
    HRESULT hr = c.get_class_object(clsid, IClassFactory::kIid, factory.PutVoid());
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(outer, iid, out);
  }
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  if (c.create == nullptr) return REGDB_E_CLASSNOTREG;
  return c.create(iid, out);
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  ClassRegistration c;
  // Only the newest registration counts: if it has no ProgID, an older one of the same CLSID is
  // not consulted.
  if (!FindClass(clsid, &c) || c.prog_id.empty()) return REGDB_E_CLASSNOTREG;
  std::u16string wide = Utf16FromUtf8(c.prog_id);
  auto* text = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
  if (text == nullptr) return E_OUTOFMEMORY;
  // The extra character is the NUL: "A.B" takes (3 + 1) * 2 = 8 bytes.
  std::memcpy(text, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
  *out = text;
  return S_OK;
}

HRESULT CLSIDFromProgID(LPCOLESTR prog_id, CLSID* out) {
  if (prog_id == nullptr || out == nullptr) return E_INVALIDARG;
  std::u16string_view wanted(prog_id);
  Registry& r = Classes();
  std::lock_guard guard(r.lock);
  // Newest first, as in FindClass. Empty stored ProgIDs are skipped, so an empty `prog_id` matches
  // nothing.
  for (auto it = r.classes.rbegin(); it != r.classes.rend(); ++it) {
    const ClassRegistration& c = it->second;
    if ((!c.prog_id.empty() && Utf16FromUtf8(c.prog_id) == wanted) ||
        (!c.version_independent_prog_id.empty() &&
         Utf16FromUtf8(c.version_independent_prog_id) == wanted)) {
      *out = it->second.clsid;
      return S_OK;
    }
  }
  return CO_E_CLASSSTRING;
}

HRESULT OleRun(IUnknown* object) { return object == nullptr ? E_INVALIDARG : S_OK; }

HRESULT CoInitializeEx(void* /*reserved*/, DWORD /*flags*/) {
  return co_initialize_count++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  // A surplus call is ignored, so the count stays at 0 or above.
  if (co_initialize_count > 0) --co_initialize_count;
}

int CoInitializeCount() { return co_initialize_count; }

// malloc(0) may return null, which callers would take for running out of memory.
void* CoTaskMemAlloc(std::size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

void CoTaskMemFree(void* block) { std::free(block); }
