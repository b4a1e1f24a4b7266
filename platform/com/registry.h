// The registry stand-in: the three roots the driver reads and writes, their keys (names compared
// without regard to letter case) and string values.
//
//   HKEY key = nullptr;
//   if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\IVI", 0, KEY_READ, &key) == ERROR_SUCCESS) {
//     char text[260];
//     DWORD type = 0, size = sizeof text;
//     RegQueryValueExA(key, "IviStandardRootDir", nullptr, &type, (BYTE*)text, &size);
//     RegCloseKey(key);
//   }
//
// The contents live in memory, starting empty. When the environment variable ZELK_REGISTRY
// names a JSON file, the contents are read from it at first use (or at RegistryReload) and
// written back after every change, or once at the end of a RegistryBatch. Values are stored as the
// caller's bytes; REG_EXPAND_SZ is never expanded. The calls return system error codes
// (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND...).
#pragma once

#include <cstdint>

#include "platform/com/types.h"

struct RegistryKeyHandle;
using HKEY = RegistryKeyHandle*;
using LSTATUS = LONG;
using REGSAM = DWORD;

HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000});
HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key below `parent` ("A\\B"; "" or null: the parent itself).
LSTATUS RegOpenKeyExA(HKEY parent, const char* subkey, DWORD options, REGSAM access, HKEY* out);
// Opens a key, creating it and its missing parents; `disposition` says which happened.
LSTATUS RegCreateKeyExA(HKEY parent, const char* subkey, DWORD reserved, char* key_class,
                        DWORD options, REGSAM access, void* security, HKEY* out,
                        DWORD* disposition);
LSTATUS RegCloseKey(HKEY key);
// Reads a value (null or "" name: the key's default value). With `data` null only the type and
// size are given; a buffer too small gives ERROR_MORE_DATA and the size needed.
LSTATUS RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size);
// Writes a value; REG_SZ and REG_EXPAND_SZ only (the bytes as given, usually with the NUL).
LSTATUS RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size);
LSTATUS RegDeleteValueA(HKEY key, const char* name);
// Creates the key below `parent` when missing (with its parents) and writes one value of it.
LSTATUS RegSetKeyValueA(HKEY parent, const char* subkey, const char* name, DWORD type,
                        const void* data, DWORD size);
// Deletes a key that has no subkeys.
LSTATUS RegDeleteKeyA(HKEY parent, const char* subkey);
// Deletes a key with all its subkeys and values (null subkey: everything below `parent`).
LSTATUS RegDeleteTreeA(HKEY parent, const char* subkey);

// Drops the contents held in memory and reads the ZELK_REGISTRY file again (empty when unset or
// missing).
void RegistryReload();

// While one lives, changes are kept in memory and the ZELK_REGISTRY file is written once, when the
// last one ends (nothing is written when nothing changed). A registration writes hundreds of
// values; without a batch the whole file would be written again for each of them. Batches may
// nest and may live on several threads at once.
class RegistryBatch {
 public:
  RegistryBatch();
  ~RegistryBatch();
  RegistryBatch(const RegistryBatch&) = delete;
  RegistryBatch& operator=(const RegistryBatch&) = delete;
};
