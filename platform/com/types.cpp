/*
 * Turns errno values into Win32 codes and HRESULTs, and converts GUIDs between their binary form
 * and text.
 */
#include "platform/com/types.h"

#include <cerrno>
#include <cstdio>

// Several errno values share one code, so the mapping can't be reversed: EACCES, EPERM, EROFS and
// EISDIR all give ERROR_ACCESS_DENIED.
DWORD Win32ErrorFromErrno(int error_number) {
  switch (error_number) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC: return ERROR_DISK_FULL;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    case EIO: return ERROR_WRITE_FAULT;
    default: return ERROR_GEN_FAILURE;
  }
}

// ENOENT gives 0x80070002 and an unlisted value 0x8007001F, so a non-zero errno never reads as
// success.
HRESULT HresultFromErrno(int error_number) {
  return HRESULT_FROM_WIN32(Win32ErrorFromErrno(error_number));
}

// Writes *out only after the whole text has parsed, so a false return leaves it untouched.
bool GuidFromString(std::string_view text, GUID* out) {
  if (out == nullptr) return false;
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, 36);
  }
  if (text.size() != 36) return false;
  std::uint8_t bytes[16];
  int n = 0;
  for (std::size_t i = 0; i < text.size();) {
    // These four positions hold the dashes. The digit groups between them have even lengths, so
    // the pair read below never straddles a dash or runs past the end.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return false;
      ++i;
      continue;
    }
    int value = 0;
    for (int k = 0; k < 2; ++k, ++i) {
      char c = text[i];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return false;
      value = value * 16 + d;
    }
    bytes[n++] = static_cast<std::uint8_t>(value);
  }
  GUID g;
  // The bytes are in text order, so the leading fields are put together most significant byte
  // first: "12345678" gives 0x12345678 whatever the host's byte order.
  g.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
            (std::uint32_t{bytes[2]} << 8) | bytes[3];
  g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  g.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
  *out = g;
  return true;
}

std::string GuidToString(const GUID& g) {
  // 38 characters of text and the terminating null.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}
