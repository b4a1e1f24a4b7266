// The member rows of a facade family, expanded into the declarations each class of the family
// needs. A family's row file (libdmm/dmm_facades.def) holds one list per interface, in the
// interface's own virtual order; a list is a macro taking an adapter `V` and a pair
// `(Visitor, Class)`, and each row calls `V##_METHOD`, `V##_PROPERTY`, `V##_GET` or `V##_SCANNER`:
//
//   #define ZELK_DMM_ROWS_AC(V, VC)  (each row on a line of its own, continued)
//     V##_METHOD(VC, std::int32_t, ConfigureBandwidth, (double MinFreq, double MaxFreq),
//                (MinFreq, MaxFreq), SCAN)
//     V##_PROPERTY(VC, FrequencyMax, double, SCAN, CACHED, kFrequencyMax, frequency_max_, 3e5)
//
//   class LibDmmAC {                                     // the library's interface
//    public:
//     virtual ~LibDmmAC() = default;
//     ZELK_DMM_ROWS_AC(ZELK_LIB, (ZELK_ROW_VIRTUAL, LibDmmAC))   // pure virtuals
//     ZELK_DMM_ROWS_AC(ZELK_LIB, (ZELK_ROW_DELEGATE, LibDmmAC))  // property delegates
//   };
//
// The adapter says which side of the family is expanded: ZELK_LIB hands every row to the
// visitor; ZELK_SCANNER (scanner/scanner_facade.h) only the rows the scanner's facade carries.
// A visitor `X` defines three macros:
//   X_METHOD(Class, Ret, Name, Params, Args)   an operation, its parameters and their names
//   X_RW(Class, Name, Type, ...)               a property with get_Name and put_Name
//   X_RO(Class, Name, Type, ...)               a property with get_Name only
// where `...` is the row's body columns on the library side (libdmm/dmm_property.h reads them)
// and PLAIN or COPIED on the scanner side.
#pragma once

#include <cstdint>
#include <type_traits>

#include "libzelk/session/property_delegate.h"

namespace facade_rows {
// What a put takes: a scalar by value, anything larger by reference (as PropertyDelegate binds).
template <typename Value>
using Input = std::conditional_t<std::is_scalar_v<Value>, Value, const Value&>;
}  // namespace facade_rows
#define ZELK_ROW_INPUT(Type) ::facade_rows::Input<Type>

#define ZELK_ROW_CAT(a, b) ZELK_ROW_CAT_I(a, b)
#define ZELK_ROW_CAT_I(a, b) a##b
#define ZELK_ROW_VISITOR(Visitor, Class) Visitor
#define ZELK_ROW_CLASS(Visitor, Class) Class
// The visitor's macro of a kind, and its call with the arguments expanded (the class among them).
#define ZELK_ROW_CALL(C, Kind) ZELK_ROW_CAT(ZELK_ROW_VISITOR C, Kind)
#define ZELK_ROW_INVOKE(Macro, ...) Macro(__VA_ARGS__)

// ---- The library side: every row ----

#define ZELK_LIB_METHOD(C, Ret, Name, Params, Args, Scan) \
  ZELK_ROW_INVOKE(ZELK_ROW_CALL(C, _METHOD), ZELK_ROW_CLASS C, Ret, Name, Params, Args)
#define ZELK_LIB_PROPERTY(C, Name, Type, Scan, ...) \
  ZELK_ROW_INVOKE(ZELK_ROW_CALL(C, _RW), ZELK_ROW_CLASS C, Name, Type, __VA_ARGS__)
#define ZELK_LIB_GET(C, Name, Type, Scan, ...) \
  ZELK_ROW_INVOKE(ZELK_ROW_CALL(C, _RO), ZELK_ROW_CLASS C, Name, Type, __VA_ARGS__)
// A row that places a member in the scanner's facade only.
#define ZELK_LIB_SCANNER(C, Name, Type, Scan)

// ---- Visitors every family shares ----

// The pure virtual operations of an interface.
#define ZELK_ROW_VIRTUAL_METHOD(Class, Ret, Name, Params, Args) \
  [[nodiscard]] virtual Ret Name Params = 0;
#define ZELK_ROW_VIRTUAL_RO(Class, Name, Type, ...) \
  [[nodiscard]] virtual std::int32_t get_##Name(Type* val) = 0;
#define ZELK_ROW_VIRTUAL_RW(Class, Name, Type, ...) \
  ZELK_ROW_VIRTUAL_RO(Class, Name, Type)            \
  [[nodiscard]] virtual std::int32_t put_##Name(ZELK_ROW_INPUT(Type) val) = 0;

// The overrides of an implementation.
#define ZELK_ROW_OVERRIDE_METHOD(Class, Ret, Name, Params, Args) Ret Name Params override;
#define ZELK_ROW_OVERRIDE_RO(Class, Name, Type, ...) std::int32_t get_##Name(Type* val) override;
#define ZELK_ROW_OVERRIDE_RW(Class, Name, Type, ...) \
  ZELK_ROW_OVERRIDE_RO(Class, Name, Type)            \
  std::int32_t put_##Name(ZELK_ROW_INPUT(Type) val) override;

// One property delegate per property of an interface, bound to the interface's own operations.
#define ZELK_ROW_DELEGATE_METHOD(Class, Ret, Name, Params, Args)
#define ZELK_ROW_DELEGATE_RO(Class, Name, Type, ...) \
  const PropertyDelegate<Class, Type> Name{this, &Class::get_##Name};
#define ZELK_ROW_DELEGATE_RW(Class, Name, Type, ...) \
  const PropertyDelegate<Class, Type> Name{this, &Class::get_##Name, &Class::put_##Name};

// An interface class of the library side: its virtual destructor, its operations and its
// delegates.
#define ZELK_LIB_INTERFACE(Class, Rows)                                                  \
  class Class {                                                                          \
   public:                                                                               \
    virtual ~Class() = default;                                                          \
    Rows(ZELK_LIB, (ZELK_ROW_VIRTUAL, Class)) Rows(ZELK_LIB, (ZELK_ROW_DELEGATE, Class)) \
  };
