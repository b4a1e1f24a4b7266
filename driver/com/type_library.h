// The driver's type library as compiled-in metadata: the library's attributes, its enumerations
// and its interfaces with each member's DISPID and kind, and the IVI driver library it imports
// (the five inherent interfaces by name and identifier). The tables are generated from the member
// table (gen_type_library.cpp) and read-only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/com/types.h"

namespace com {

enum class MemberKind { kMethod, kPropertyGet, kPropertyPut };

struct TypeLibMember {
  std::string_view name;  // the member's name without "get_"/"put_"
  std::int32_t dispid;
  MemberKind kind;
};

struct TypeLibInterface {
  std::string_view name;
  IID iid;
  std::string_view base;  // "IUnknown" or another interface of this or the imported library
  bool imported;          // declared by the IVI driver library
  std::span<const TypeLibMember> members;
};

struct TypeLibEnumValue {
  std::string_view name;
  std::int32_t value;
};

struct TypeLibEnum {
  std::string_view name;
  std::span<const TypeLibEnumValue> values;
};

struct TypeLibrary {
  std::string_view name;
  GUID libid;
  std::uint16_t majorVersion;
  std::uint16_t minorVersion;
  std::string_view helpString;
  std::string_view helpFile;
  std::span<const TypeLibInterface> interfaces;  // imported ones first
  std::span<const TypeLibEnum> enums;
};

const TypeLibrary& DriverTypeLibrary();
// The interface of an identifier, or null.
const TypeLibInterface* FindInterface(const IID& iid);

}  // namespace com
