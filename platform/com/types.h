// Basic COM types of our platform layer: result codes, integer and boolean types, GUIDs.
//
// The driver's COM-shaped code reads as it would on its home platform: methods return an
// HRESULT, test it with SUCCEEDED/FAILED, pass VARIANT_BOOL (-1 true, 0 false; any non-zero
// value reads as true) and identify interfaces and classes by GUID:
//
//   HRESULT hr = object->QueryInterface(IID_IUnknown, &p);
//   if (FAILED(hr)) return hr;
//   std::string text = GuidToString(IID_IUnknown);  // "{00000000-0000-0000-C000-000000000046}"
//
// Only the codes and types the driver uses are here.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

// ---- Integer types -------------------------------------------------------------------------

using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using BYTE = std::uint8_t;
using CHAR = std::int8_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using FLOAT = float;
using DOUBLE = double;
using BOOL = std::int32_t;
using LCID = std::uint32_t;
using DISPID = std::int32_t;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

// ---- VARIANT_BOOL --------------------------------------------------------------------------

using VARIANT_BOOL = std::int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// A C++ bool as VARIANT_BOOL.
constexpr VARIANT_BOOL ToVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// ---- HRESULT -------------------------------------------------------------------------------

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Codes are written as unsigned hexadecimal, the way they are documented.
constexpr HRESULT MakeHresult(std::uint32_t code) { return static_cast<HRESULT>(code); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_UNEXPECTED = MakeHresult(0x8000FFFF);
inline constexpr HRESULT E_NOTIMPL = MakeHresult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeHresult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeHresult(0x80004003);
inline constexpr HRESULT E_FAIL = MakeHresult(0x80004005);
inline constexpr HRESULT E_ACCESSDENIED = MakeHresult(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHresult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeHresult(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHresult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHresult(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHresult(0x80040154);
inline constexpr HRESULT CO_E_CLASSSTRING = MakeHresult(0x800401F3);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeHresult(0x800401F0);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHresult(0x80020006);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeHresult(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeHresult(0x8002000A);
inline constexpr HRESULT DISP_E_BADVARTYPE = MakeHresult(0x80020008);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHresult(0x80020005);
inline constexpr HRESULT DISP_E_BADINDEX = MakeHresult(0x8002000B);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = MakeHresult(0x8002000D);
inline constexpr HRESULT RPC_E_CHANGED_MODE = MakeHresult(0x80010106);

// ---- System error codes --------------------------------------------------------------------

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_WRITE_FAULT = 29;
inline constexpr DWORD ERROR_READ_FAULT = 30;
inline constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
inline constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;
inline constexpr DWORD ERROR_BADKEY = 1010;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;

// 0x8007xxxx: a system error code as an HRESULT; 0 stays S_OK.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD code) {
  return static_cast<HRESULT>(code) <= 0 ? static_cast<HRESULT>(code)
                                         : MakeHresult((code & 0xFFFFu) | 0x80070000u);
}

// The system error code that matches an errno value (ERROR_GEN_FAILURE for the rest).
DWORD Win32ErrorFromErrno(int error_number);

// HRESULT_FROM_WIN32 of the matching system error code of an errno value.
HRESULT HresultFromErrno(int error_number);

// ---- GUID ----------------------------------------------------------------------------------

struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};

  // Compared as two 64-bit halves: interface searches compare an IID with every row they pass.
  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    const auto x = std::bit_cast<Halves>(a);
    const auto y = std::bit_cast<Halves>(b);
    return ((x.low ^ y.low) | (x.high ^ y.high)) == 0;
  }

 private:
  struct Halves {
    std::uint64_t low;
    std::uint64_t high;
  };
};
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;
using CATID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

inline constexpr GUID GUID_NULL{};

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional, hex digits in any case).
bool GuidFromString(std::string_view text, GUID* out);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex digits.
std::string GuidToString(const GUID& guid);

// A GUID written in source from its text; a malformed text fails the build.
consteval GUID MakeGuid(const char (&text)[39]) {
  auto hex = [&](int pos, int digits) -> std::uint64_t {
    std::uint64_t v = 0;
    for (int i = 0; i < digits; ++i) {
      char c = text[pos + i];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : throw "not a hexadecimal digit";
      v = v * 16 + static_cast<std::uint64_t>(d);
    }
    return v;
  };
  if (text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' ||
      text[37] != '}')
    throw "not a GUID text";
  GUID g;
  g.Data1 = static_cast<std::uint32_t>(hex(1, 8));
  g.Data2 = static_cast<std::uint16_t>(hex(10, 4));
  g.Data3 = static_cast<std::uint16_t>(hex(15, 4));
  g.Data4[0] = static_cast<std::uint8_t>(hex(20, 2));
  g.Data4[1] = static_cast<std::uint8_t>(hex(22, 2));
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<std::uint8_t>(hex(25 + 2 * i, 2));
  return g;
}
