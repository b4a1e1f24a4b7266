// Type library keys in the registry stand-in.
#include <string>

#include "platform/com/registry.h"
#include "platform/com/system.h"
#include "platform/com/typeinfo.h"

namespace {

// A registry root plus the path put before "TypeLib". The prefix must be empty or end in a
// backslash, because LibraryKey joins the parts without adding one.
struct Root {
  HKEY key;
  const char* prefix;
};

const Root kMachine{HKEY_CLASSES_ROOT, ""};
const Root kUser{HKEY_CURRENT_USER, "Software\\Classes\\"};

std::string LibraryKey(const Root& root, REFGUID libid) {
  return std::string(root.prefix) + "TypeLib\\" + GuidToString(libid);
}

// Both numbers are written in hex, so version 1.10 becomes "1.a". Register and Unregister must
// both build the path here, or removal would miss the key that was written.
std::string VersionKey(const Root& root, REFGUID libid, USHORT major, USHORT minor) {
  return LibraryKey(root, libid) + "\\" + FormatC("%x.%x", major, minor);
}

HRESULT Register(const Root& root, ITypeLib* library, LPCOLESTR full_path, LPCOLESTR help_dir) {
  if (library == nullptr || full_path == nullptr) return E_INVALIDARG;
  TLIBATTR* attr = nullptr;
  HRESULT hr = library->GetLibAttr(&attr);
  if (FAILED(hr)) return hr;
  // Copying the attributes lets the description go back to the library at once, so no later return
  // has to release it.
  const TLIBATTR lib = *attr;
  library->ReleaseTLibAttr(attr);
  Bstr help;
  hr = library->GetDocumentation(-1, nullptr, help.Put(), nullptr, nullptr);
  if (FAILED(hr)) return hr;
  const std::string version = VersionKey(root, lib.guid, lib.wMajorVerNum, lib.wMinorVerNum);
  const std::pair<std::string, std::string> rows[] = {
      {version, help.Utf8()},
      {version + "\\0\\win64", Utf8FromUtf16(full_path)},
      {version + "\\FLAGS", FormatC("%u", static_cast<unsigned>(lib.wLibFlags))},
      {version + "\\HELPDIR", help_dir == nullptr ? std::string() : Utf8FromUtf16(help_dir)},
  };
  // A null value name writes each key's default value, and the size counts the terminating NUL, so
  // an empty text is stored as one byte. The first failure ends the loop, and rows written before
  // it stay.
  for (const auto& [key, text] : rows) {
    LSTATUS status = RegSetKeyValueA(root.key, key.c_str(), nullptr, REG_SZ, text.c_str(),
                                     static_cast<DWORD>(text.size() + 1));
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  }
  return S_OK;
}

// The version's tree goes first, since the library key can be deleted only when it has no subkeys.
// Missing keys count as success, so unregistering twice still gives S_OK.
HRESULT Unregister(const Root& root, REFGUID libid, USHORT major, USHORT minor) {
  const std::string library = LibraryKey(root, libid);
  LSTATUS status = RegDeleteTreeA(root.key, VersionKey(root, libid, major, minor).c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(status);
  // The library's own key goes with its last version (a key with subkeys stays).
  status = RegDeleteKeyA(root.key, library.c_str());
  // ERROR_ACCESS_DENIED is accepted for a library key that still has versions: with 1.0 and 2.0
  // registered, removing 1.0 leaves the key for 2.0.
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND && status != ERROR_ACCESS_DENIED) {
    return HRESULT_FROM_WIN32(status);
  }
  return S_OK;
}

}  // namespace

HRESULT RegisterTypeLib(ITypeLib* library, LPCOLESTR full_path, LPCOLESTR help_dir) {
  return Register(kMachine, library, full_path, help_dir);
}

HRESULT RegisterTypeLibForUser(ITypeLib* library, LPCOLESTR full_path, LPCOLESTR help_dir) {
  return Register(kUser, library, full_path, help_dir);
}

// Language and system kind are ignored: everything under the version's key is removed.
HRESULT UnRegisterTypeLib(REFGUID libid, USHORT major, USHORT minor, LCID /*lcid*/,
                          SYSKIND /*syskind*/) {
  return Unregister(kMachine, libid, major, minor);
}

HRESULT UnRegisterTypeLibForUser(REFGUID libid, USHORT major, USHORT minor, LCID /*lcid*/,
                                 SYSKIND /*syskind*/) {
  return Unregister(kUser, libid, major, minor);
}
