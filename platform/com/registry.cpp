/*
 * Serves the Win32 registry calls from an in-memory tree with three roots, optionally backed by a
 * JSON file named by an environment variable. A handle holds a root index and a path rather than a
 * pointer into the tree; each call looks the path up again under the store's lock, so a key
 * deleted through another handle is noticed instead of left dangling. The first call that needs
 * the tree loads the file. A change rewrites the whole file at once, or when the last
 * RegistryBatch ends if one is alive.
 */
#include "platform/com/registry.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

struct Value {
  // The spelling as given; lookups use the lower-case map key instead.
  std::string name;
  DWORD type = REG_SZ;
  // The data exactly as set, with a closing NUL only if the caller passed one.
  std::string bytes;
};

struct Key {
  std::string name;
  std::map<std::string, Key> subkeys;  // by lower-case name
  std::map<std::string, Value> values; // by lower-case name; "" is the default value
};

// The order must match the predefined handles: Resolve turns 0x80000000 + n into index n. The
// names are also the top-level members of the file.
constexpr std::array<const char*, 3> kRootNames = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                                   "HKEY_LOCAL_MACHINE"};

struct Store {
  // Guards all the members below.
  std::mutex lock;
  bool loaded = false;
  std::array<Key, 3> roots;
  int batches = 0;       // RegistryBatch objects alive
  bool unsaved = false;  // changed since the file was last written, while a batch lives
};

Store& TheStore() {
  static Store* store = new Store;  // lives for the whole process
  return *store;
}

}  // namespace

struct RegistryKeyHandle {
  int root;
  // An empty path means the root itself.
  std::vector<std::string> path;  // lower-case names below the root
};

namespace {

// Folds ASCII letters only; the bytes of other UTF-8 characters stay as they are, so names
// differing in the case of such letters are different names.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Empty parts are dropped, so "\Software\\Acme\" gives "software" and "acme". `names`, if wanted,
// receives the original spellings at the same indexes. A null or empty subkey gives no parts,
// which stands for the key itself.
std::vector<std::string> SplitPath(const char* subkey, std::vector<std::string>* names) {
  std::vector<std::string> parts;
  if (subkey == nullptr) return parts;
  std::string_view rest(subkey);
  while (!rest.empty()) {
    std::size_t cut = rest.find('\\');
    std::string_view part = rest.substr(0, cut);
    if (!part.empty()) {
      parts.push_back(Lower(part));
      if (names != nullptr) names->emplace_back(part);
    }
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return parts;
}

// The root index and path of a handle; false for a handle that is none.
bool Resolve(HKEY key, int* root, std::vector<std::string>* path) {
  auto value = reinterpret_cast<std::uintptr_t>(key);
  // The predefined roots are numbers, not pointers, so they must be recognised before anything is
  // dereferenced. Any other non-null value is read as a handle and must still be open.
  if (value >= 0x80000000u && value <= 0x80000002u) {
    *root = static_cast<int>(value - 0x80000000u);
    path->clear();
    return true;
  }
  if (key == nullptr) return false;
  *root = key->root;
  *path = key->path;
  return true;
}

// Looks up without creating. The pointer leads into the tree, so it is usable only under the lock
// and until that key is erased.
Key* Find(Store& s, int root, const std::vector<std::string>& path) {
  Key* k = &s.roots[root];
  for (const std::string& part : path) {
    auto it = k->subkeys.find(part);
    if (it == k->subkeys.end()) return nullptr;
    k = &it->second;
  }
  return k;
}

// ---- File ----

nlohmann::json ToJson(const Key& key) {
  nlohmann::json j = nlohmann::json::object();
  nlohmann::json values = nlohmann::json::object();
  for (const auto& [lower, v] : key.values) {
    nlohmann::json entry = {{"type", v.type}};
    // Text means exactly one NUL, at the end: "abc" with its NUL is written as "abc" under "data".
    // Bytes without a closing NUL, with an inner one, or empty go out as a number array, so that
    // loading restores them exactly.
    bool text = !v.bytes.empty() && v.bytes.back() == '\0' &&
                v.bytes.find('\0') == v.bytes.size() - 1;
    if (text) {
      entry["data"] = v.bytes.substr(0, v.bytes.size() - 1);
    } else {
      entry["bytes"] = std::vector<unsigned char>(v.bytes.begin(), v.bytes.end());
    }
    values[v.name] = entry;
  }
  nlohmann::json keys = nlohmann::json::object();
  // Written under the original spelling, which FromJson lowers again for lookup.
  for (const auto& [lower, sub] : key.subkeys) keys[sub.name] = ToJson(sub);
  j["values"] = values;
  j["keys"] = keys;
  return j;
}

void FromJson(const nlohmann::json& j, Key* key) {
  if (!j.is_object()) return;
  if (auto v = j.find("values"); v != j.end() && v->is_object()) {
    for (const auto& [name, entry] : v->items()) {
      // Entries that are not objects are passed over, and the rest of the file still loads.
      if (!entry.is_object()) continue;
      Value value;
      value.name = name;
      value.type = entry.value("type", REG_SZ);
      if (auto d = entry.find("data"); d != entry.end() && d->is_string()) {
        // Puts back the NUL that ToJson left off.
        value.bytes = d->get<std::string>() + '\0';
      } else if (auto b = entry.find("bytes"); b != entry.end() && b->is_array()) {
        for (const auto& byte : *b) {
          if (byte.is_number_unsigned()) value.bytes += static_cast<char>(byte.get<unsigned>() & 0xFF);
        }
      }
      key->values[Lower(name)] = value;
    }
  }
  if (auto k = j.find("keys"); k != j.end() && k->is_object()) {
    for (const auto& [name, sub] : k->items()) {
      // Names that differ only in ASCII case fall into one key: their contents merge and the last
      // spelling read stays.
      Key& child = key->subkeys[Lower(name)];
      child.name = name;
      FromJson(sub, &child);
    }
  }
}

// Read at each load and save. Null, for an unset or empty variable, means that the tree lives in
// memory only.
const char* FileName() {
  const char* name = std::getenv("ZELK_REGISTRY");
  return name != nullptr && *name != '\0' ? name : nullptr;
}

void LoadLocked(Store& s) {
  // Starts from empty roots, so a reload also drops keys that the file does not have.
  for (std::size_t i = 0; i < s.roots.size(); ++i) s.roots[i] = Key{kRootNames[i], {}, {}};
  // Set before the file is opened, so a missing or malformed file leaves an empty tree and is not
  // tried again on each call.
  s.loaded = true;
  s.unsaved = false;
  const char* name = FileName();
  if (name == nullptr) return;
  std::ifstream in(name);
  if (!in) return;
  // With exceptions off, bad syntax gives a discarded value, which fails the object test below.
  nlohmann::json j = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return;
  for (std::size_t i = 0; i < s.roots.size(); ++i) {
    if (auto r = j.find(kRootNames[i]); r != j.end()) FromJson(*r, &s.roots[i]);
  }
}

void WriteLocked(Store& s) {
  const char* name = FileName();
  if (name == nullptr) return;
  nlohmann::json j = nlohmann::json::object();
  for (std::size_t i = 0; i < s.roots.size(); ++i) j[kRootNames[i]] = ToJson(s.roots[i]);
  // The text goes to a sibling file first. On POSIX systems rename then replaces the target in one
  // step, so a reader does not meet a file that is still being written.
  std::string temp = std::string(name) + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    if (!out) return;
    out << j.dump(2) << '\n';
    if (!out) return;
  }
  std::rename(temp.c_str(), name);
}

// After a change: writes the file now, or marks it for the end of the batches alive.
void SaveLocked(Store& s) {
  if (s.batches > 0) {
    s.unsaved = true;
    return;
  }
  WriteLocked(s);
}

// Runs `body` on the loaded store under its lock.
template <class Body>
LSTATUS WithStore(Body body) {
  // `body` must not call the public Reg functions or create a RegistryBatch: they take the same
  // non-recursive lock. Running out of memory inside `body` becomes a status code instead of an
  // exception.
  Store& s = TheStore();
  std::lock_guard guard(s.lock);
  if (!s.loaded) LoadLocked(s);
  try {
    return body(s);
  } catch (const std::bad_alloc&) {
    return static_cast<LSTATUS>(ERROR_NOT_ENOUGH_MEMORY);
  }
}

// Each handle is its own heap object, owned by the caller until RegCloseKey.
LSTATUS NewHandle(int root, std::vector<std::string> path, HKEY* out) {
  *out = new RegistryKeyHandle{root, std::move(path)};
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegOpenKeyExA(HKEY parent, const char* subkey, DWORD, REGSAM, HKEY* out) {
  if (out == nullptr) return ERROR_INVALID_PARAMETER;
  *out = nullptr;
  return WithStore([&](Store& s) -> LSTATUS {
    int root = 0;
    std::vector<std::string> path;
    if (!Resolve(parent, &root, &path)) return ERROR_INVALID_HANDLE;
    for (std::string& part : SplitPath(subkey, nullptr)) path.push_back(std::move(part));
    // Existence is checked for this moment only; later calls on the handle check again.
    if (Find(s, root, path) == nullptr) return ERROR_FILE_NOT_FOUND;
    return NewHandle(root, std::move(path), out);
  });
}

LSTATUS RegCreateKeyExA(HKEY parent, const char* subkey, DWORD, char*, DWORD, REGSAM, void*,
                        HKEY* out, DWORD* disposition) {
  if (out == nullptr) return ERROR_INVALID_PARAMETER;
  *out = nullptr;
  return WithStore([&](Store& s) -> LSTATUS {
    int root = 0;
    std::vector<std::string> path;
    if (!Resolve(parent, &root, &path)) return ERROR_INVALID_HANDLE;
    Key* k = Find(s, root, path);
    // The parent was deleted after its handle was opened.
    if (k == nullptr) return ERROR_BADKEY;
    std::vector<std::string> names;
    std::vector<std::string> parts = SplitPath(subkey, &names);
    bool created = false;
    // Walks down, adding what is missing. For "A\B\C" with only A present, B and C are added and
    // the result counts as new. A key that already exists keeps its first spelling.
    for (std::size_t i = 0; i < parts.size(); ++i) {
      auto [it, inserted] = k->subkeys.try_emplace(parts[i]);
      if (inserted) {
        it->second.name = names[i];
        created = true;
      }
      k = &it->second;
      path.push_back(parts[i]);
    }
    if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    // Merely opening existing keys does not touch the file.
    if (created) SaveLocked(s);
    return NewHandle(root, std::move(path), out);
  });
}

LSTATUS RegCloseKey(HKEY key) {
  auto value = reinterpret_cast<std::uintptr_t>(key);
  // Predefined roots were not allocated, so there is nothing to delete.
  if (value >= 0x80000000u && value <= 0x80000002u) return ERROR_SUCCESS;
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  // Frees the handle only; the key stays in the tree.
  delete key;
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  return WithStore([&](Store& s) -> LSTATUS {
    int root = 0;
    std::vector<std::string> path;
    if (!Resolve(key, &root, &path)) return ERROR_INVALID_HANDLE;
    Key* k = Find(s, root, path);
    if (k == nullptr) return ERROR_BADKEY;
    // A null name means the default value, stored under "".
    auto it = k->values.find(Lower(name == nullptr ? "" : name));
    if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
    const Value& v = it->second;
    if (type != nullptr) *type = v.type;
    DWORD needed = static_cast<DWORD>(v.bytes.size());
    // Without a buffer this is a size query.
    if (data == nullptr) {
      if (size != nullptr) *size = needed;
      return ERROR_SUCCESS;
    }
    // The data is not copied in part: for 4 stored bytes and a buffer of 3, `*size` becomes 4 and
    // the buffer is left alone, so the caller can retry with enough room.
    if (*size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    std::memcpy(data, v.bytes.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegSetValueExA(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  // Only the two string types can be set through this call.
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_PARAMETER;
  if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
  return WithStore([&](Store& s) -> LSTATUS {
    int root = 0;
    std::vector<std::string> path;
    if (!Resolve(key, &root, &path)) return ERROR_INVALID_HANDLE;
    Key* k = Find(s, root, path);
    if (k == nullptr) return ERROR_BADKEY;
    std::string value_name = name == nullptr ? "" : name;
    Value& v = k->values[Lower(value_name)];
    // Setting a value again also takes over the new spelling of its name, unlike a key.
    v.name = value_name;
    v.type = type;
    // No NUL is added, so `size` must count it if readers are to get one back.
    v.bytes.assign(reinterpret_cast<const char*>(data), size);
    SaveLocked(s);
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteValueA(HKEY key, const char* name) {
  return WithStore([&](Store& s) -> LSTATUS {
    int root = 0;
    std::vector<std::string> path;
    if (!Resolve(key, &root, &path)) return ERROR_INVALID_HANDLE;
    Key* k = Find(s, root, path);
    if (k == nullptr) return ERROR_BADKEY;
    // Nothing erased means no such value, and then the file is not written either.
    if (k->values.erase(Lower(name == nullptr ? "" : name)) == 0) return ERROR_FILE_NOT_FOUND;
    SaveLocked(s);
    return ERROR_SUCCESS;
  });
}

static LSTATUS DeleteKey(HKEY parent, const char* subkey, bool whole_tree) {
  return WithStore([&](Store& s) -> LSTATUS {
    int root = 0;
    std::vector<std::string> path;
    if (!Resolve(parent, &root, &path)) return ERROR_INVALID_HANDLE;
    std::vector<std::string> parts = SplitPath(subkey, nullptr);
    if (parts.empty()) {
      // Without a name only the tree form has a meaning: it empties the key but keeps it.
      if (!whole_tree) return ERROR_INVALID_PARAMETER;
      Key* k = Find(s, root, path);  // a null subkey empties the key itself
      if (k == nullptr) return ERROR_BADKEY;
      k->subkeys.clear();
      k->values.clear();
      SaveLocked(s);
      return ERROR_SUCCESS;
    }
    // Only the parent's map can erase a key, so the last part is set aside: for "A\B" the walk
    // stops at A and B is erased there.
    std::string last = parts.back();
    parts.pop_back();
    for (std::string& part : parts) path.push_back(std::move(part));
    Key* k = Find(s, root, path);
    if (k == nullptr) return ERROR_FILE_NOT_FOUND;
    auto it = k->subkeys.find(last);
    if (it == k->subkeys.end()) return ERROR_FILE_NOT_FOUND;
    // The plain form refuses a key that has subkeys; its values do not matter.
    if (!whole_tree && !it->second.subkeys.empty()) return ERROR_ACCESS_DENIED;
    // Takes the whole subtree along. Handles to it stay allocated and must still be closed; they
    // work again if the same path is created anew.
    k->subkeys.erase(it);
    SaveLocked(s);
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteKeyA(HKEY parent, const char* subkey) { return DeleteKey(parent, subkey, false); }

LSTATUS RegDeleteTreeA(HKEY parent, const char* subkey) { return DeleteKey(parent, subkey, true); }

RegistryBatch::RegistryBatch() {
  Store& s = TheStore();
  std::lock_guard guard(s.lock);
  // Batches may nest or overlap across threads; one shared count delays the saves of all of them.
  ++s.batches;
}

RegistryBatch::~RegistryBatch() {
  Store& s = TheStore();
  std::lock_guard guard(s.lock);
  // Only the last batch to end writes, and only after a change, so ten changes inside a batch cost
  // one write.
  if (--s.batches == 0 && s.unsaved) {
    s.unsaved = false;
    WriteLocked(s);
  }
}

// Discards changes not yet written and clears their mark, so a batch still alive does not write
// for them when it ends. Open handles keep working where their path still exists.
void RegistryReload() {
  Store& s = TheStore();
  std::lock_guard guard(s.lock);
  LoadLocked(s);
}

LSTATUS RegSetKeyValueA(HKEY parent, const char* subkey, const char* name, DWORD type,
                        const void* data, DWORD size) {
  HKEY key = nullptr;
  // The two steps take the lock separately, and outside a batch a new key causes two file writes.
  // If the value is then refused, for instance for its type, the created key stays.
  LSTATUS status =
      RegCreateKeyExA(parent, subkey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
  (void)RegCloseKey(key);  // closing a handle just opened cannot fail in a way that matters
  return status;
}
