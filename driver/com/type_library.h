// The driver's type library as compiled-in metadata: the library's attributes, the libraries it
// imports, its enumerations, its interfaces with each member's DISPID, kind and parameters, and its
// classes. The tables are generated from the member table (gen_type_library.cpp) and read-only;
// type_info.h serves them through the ITypeLib/ITypeInfo read interfaces.
//
// The imported IVI driver library is a record of our own: its five inherent interfaces with their
// identifiers and members, enough for a client to resolve IZELKScanner's base.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/com/types.h"
#include "platform/com/variant.h"

namespace com {

enum class MemberKind { kMethod, kPropertyGet, kPropertyPut };

// Parameter flags, as the type library marks them.
inline constexpr std::uint16_t kParamIn = 0x1;
inline constexpr std::uint16_t kParamOut = 0x2;
inline constexpr std::uint16_t kParamRetval = 0x8;

struct TypeLibParam {
  std::string_view name;       // empty for a put's value; "Val" for an [out,retval]
  VARTYPE vt;                  // VT_UNKNOWN for an interface, VT_I4 for an enumeration
  std::string_view namedType;  // the enumeration or interface the parameter is typed by, or empty
  std::uint16_t flags;
};

struct TypeLibMember {
  std::string_view name;  // the member's name without "get_"/"put_"
  std::int32_t dispid;
  MemberKind kind;
  std::span<const TypeLibParam> params;
  std::string_view helpString;
  std::uint32_t helpContext;
};

struct TypeLibInterface {
  std::string_view name;
  IID iid;
  std::string_view base;  // "IUnknown" or another interface of this or the imported library
  bool imported;          // declared by the IVI driver library
  std::span<const TypeLibMember> members;
  std::string_view helpString;
  std::uint32_t helpContext;
};

struct TypeLibEnumValue {
  std::string_view name;
  std::int32_t value;
};

struct TypeLibEnum {
  std::string_view name;
  GUID guid;
  std::span<const TypeLibEnumValue> values;  // in declaration order
};

struct TypeLibClass {
  std::string_view name;
  CLSID clsid;
  std::span<const std::string_view> interfaces;  // the first is the default
};

struct TypeLibImport {
  std::string_view name;
  std::string_view file;
  GUID libid;
  std::uint16_t majorVersion;
  std::uint16_t minorVersion;
};

struct TypeLibrary {
  std::string_view name;
  GUID libid;
  std::uint16_t majorVersion;
  std::uint16_t minorVersion;
  std::uint32_t lcid;  // 0: no locale
  std::string_view helpString;
  std::string_view helpFile;
  std::span<const TypeLibImport> imports;  // the IVI driver library first
  std::span<const TypeLibEnum> enums;
  std::span<const TypeLibInterface> interfaces;  // the imported ones first, then the library's own
  std::span<const TypeLibClass> classes;
};

const TypeLibrary& DriverTypeLibrary();
// The interface of an identifier (own or imported), or null.
const TypeLibInterface* FindInterface(const IID& iid);
// The interface of a name (own or imported), or null.
const TypeLibInterface* FindInterface(std::string_view name);
// The class of an identifier, or null.
const TypeLibClass* FindClass(const CLSID& clsid);

}  // namespace com
