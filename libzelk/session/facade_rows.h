// The member rows of a facade family, expanded into the declarations each class of the family
// needs. A family's row file (libdmm/dmm_facades.def, system/system_facades.def) holds one list
// per interface, in the interface's own virtual order; a list is a macro taking an adapter `V`
// and a pair `(Visitor, Class)`, and each row calls one of:
//
//   V##_METHOD(VC, Ret, Name, (Params), (Args), Scan)   an operation
//   V##_PROPERTY(VC, Name, Type, Scan, Body...)          get_Name and put_Name, delegate Name
//   V##_PROPERTY_PUT_FIRST(VC, Name, Type, Scan)         the same, put_Name declared first
//   V##_GET(VC, Name, Type, Scan, Body...)               get_Name only, delegate Name
//   V##_GET_AS(VC, Name, Delegate, Type, Scan)           get_Name only, delegate Delegate
//   V##_LOOKUP(VC, Name, Key, Result, Scan)              Result get_Name(Key), a lookup delegate
//   V##_INDEXED(VC, Name, Type, Scan)                    get_Name(index, Type*), an indexed
//                                                        delegate (PropertyDelegate's)
//   V##_AHEAD(VC, Name, Type, Scan)                      the read-only delegate Name alone, placed
//                                                        ahead of the rows after it; its getter
//                                                        is a later V##_GET_BARE row
//   V##_GET_BARE(VC, Name, Type, Scan)                   get_Name only, without a delegate
//   V##_SCANNER(VC, Name, Type, Scan)                    a member of the scanner's facade only
//
// for instance
//
//   #define ZELK_DMM_ROWS_AC(V, VC)  (each row on a line of its own, continued)
//     V##_METHOD(VC, std::int32_t, ConfigureBandwidth, (double MinFreq, double MaxFreq),
//                (MinFreq, MaxFreq), SCAN)
//     V##_PROPERTY(VC, FrequencyMax, double, SCAN, CACHED, kFrequencyMax, frequency_max_, 3e5)
//
//   ZELK_LIB_INTERFACE(LibDmmAC, ZELK_DMM_ROWS_AC)   // the library's interface: pure virtuals,
//                                                    // then the delegates
//
// The adapter says which side of the family is expanded: ZELK_LIB hands every row to the
// visitor; ZELK_SCANNER (scanner/lib_scanner_facade.h) only the rows the scanner's facade carries.
// A visitor `X` defines the macros of the row kinds it meets:
//   X_METHOD(Class, Ret, Name, Params, Args)   an operation, its parameters and their names
//   X_RW(Class, Name, Type, ...)               a property with get_Name and put_Name
//   X_PUT_FIRST(Class, Name, Type, ...)        the same, put_Name before get_Name
//   X_RO(Class, Name, Type, ...)               a property with get_Name only
//   X_RO_AS(Class, Name, Delegate, Type)       the same, its delegate named Delegate
//   X_LOOKUP(Class, Name, Key, Result)         a lookup by name or index
//   X_INDEXED(Class, Name, Type)               a text (or value) at a 1-based index, by output
//   X_AHEAD(Class, Name, Type)                 a delegate placed before the rows that follow
//   X_BARE_RW(Class, Name, Type), X_BARE_RO    a property without a delegate
// where `...` is the row's body columns on the library side (libdmm/dmm_property.h reads them)
// and PLAIN or COPIED on the scanner side. The interface visitors below (VIRTUAL, OVERRIDE,
// DELEGATE) define them all; DECLARE, for plain member functions, the first three.
//
// An interface that owns child objects lists them as rows of their own, `Children(X)` calling
// X(Type, Name) per child in the order of the members (or X(Type, Name, Implementation) where the
// implementation makes them all alike): ZELK_ROW_CHILD makes the public pointer
// `Type* Name = nullptr;` (set and owned by the implementation), ZELK_ROW_CHILD_CLASS the
// declaration of the child's class.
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
#define ZELK_LIB_PROPERTY_PUT_FIRST(C, Name, Type, Scan, ...) \
  ZELK_ROW_INVOKE(ZELK_ROW_CALL(C, _PUT_FIRST), ZELK_ROW_CLASS C, Name, Type, __VA_ARGS__)
#define ZELK_LIB_GET(C, Name, Type, Scan, ...) \
  ZELK_ROW_INVOKE(ZELK_ROW_CALL(C, _RO), ZELK_ROW_CLASS C, Name, Type, __VA_ARGS__)
#define ZELK_LIB_GET_AS(C, Name, Delegate, Type, Scan) \
  ZELK_ROW_INVOKE(ZELK_ROW_CALL(C, _RO_AS), ZELK_ROW_CLASS C, Name, Delegate, Type)
#define ZELK_LIB_LOOKUP(C, Name, Key, Result, Scan) \
  ZELK_ROW_INVOKE(ZELK_ROW_CALL(C, _LOOKUP), ZELK_ROW_CLASS C, Name, Key, Result)
#define ZELK_LIB_INDEXED(C, Name, Type, Scan) \
  ZELK_ROW_INVOKE(ZELK_ROW_CALL(C, _INDEXED), ZELK_ROW_CLASS C, Name, Type)
#define ZELK_LIB_AHEAD(C, Name, Type, Scan) \
  ZELK_ROW_INVOKE(ZELK_ROW_CALL(C, _AHEAD), ZELK_ROW_CLASS C, Name, Type)
#define ZELK_LIB_GET_BARE(C, Name, Type, Scan) \
  ZELK_ROW_INVOKE(ZELK_ROW_CALL(C, _BARE_RO), ZELK_ROW_CLASS C, Name, Type)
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
#define ZELK_ROW_VIRTUAL_PUT_FIRST(Class, Name, Type, ...)                     \
  [[nodiscard]] virtual std::int32_t put_##Name(ZELK_ROW_INPUT(Type) val) = 0; \
  ZELK_ROW_VIRTUAL_RO(Class, Name, Type)
#define ZELK_ROW_VIRTUAL_RO_AS(Class, Name, Delegate, Type) ZELK_ROW_VIRTUAL_RO(Class, Name, Type)
#define ZELK_ROW_VIRTUAL_LOOKUP(Class, Name, Key, Result) \
  [[nodiscard]] virtual Result get_##Name(Key key) = 0;
#define ZELK_ROW_VIRTUAL_INDEXED(Class, Name, Type) \
  [[nodiscard]] virtual std::int32_t get_##Name(std::int32_t index, Type* val) = 0;
#define ZELK_ROW_VIRTUAL_AHEAD(Class, Name, Type)
#define ZELK_ROW_VIRTUAL_BARE_RO ZELK_ROW_VIRTUAL_RO
#define ZELK_ROW_VIRTUAL_BARE_RW ZELK_ROW_VIRTUAL_RW

// The overrides of an implementation.
#define ZELK_ROW_OVERRIDE_METHOD(Class, Ret, Name, Params, Args) Ret Name Params override;
#define ZELK_ROW_OVERRIDE_RO(Class, Name, Type, ...) std::int32_t get_##Name(Type* val) override;
#define ZELK_ROW_OVERRIDE_RW(Class, Name, Type, ...) \
  ZELK_ROW_OVERRIDE_RO(Class, Name, Type)            \
  std::int32_t put_##Name(ZELK_ROW_INPUT(Type) val) override;
#define ZELK_ROW_OVERRIDE_PUT_FIRST ZELK_ROW_OVERRIDE_RW
#define ZELK_ROW_OVERRIDE_RO_AS(Class, Name, Delegate, Type) ZELK_ROW_OVERRIDE_RO(Class, Name, Type)
#define ZELK_ROW_OVERRIDE_LOOKUP(Class, Name, Key, Result) Result get_##Name(Key key) override;
#define ZELK_ROW_OVERRIDE_INDEXED(Class, Name, Type) \
  std::int32_t get_##Name(std::int32_t index, Type* val) override;
#define ZELK_ROW_OVERRIDE_AHEAD(Class, Name, Type)
#define ZELK_ROW_OVERRIDE_BARE_RO ZELK_ROW_OVERRIDE_RO
#define ZELK_ROW_OVERRIDE_BARE_RW ZELK_ROW_OVERRIDE_RW

// The plain member functions of a class that implements rows outside any interface.
#define ZELK_ROW_DECLARE_METHOD(Class, Ret, Name, Params, Args) Ret Name Params;
#define ZELK_ROW_DECLARE_RO(Class, Name, Type, ...) std::int32_t get_##Name(Type* val);
#define ZELK_ROW_DECLARE_RW(Class, Name, Type, ...) \
  ZELK_ROW_DECLARE_RO(Class, Name, Type)            \
  std::int32_t put_##Name(ZELK_ROW_INPUT(Type) val);

// One property delegate per property of an interface, bound to the interface's own operations.
#define ZELK_ROW_DELEGATE_METHOD(Class, Ret, Name, Params, Args)
#define ZELK_ROW_DELEGATE_RO(Class, Name, Type, ...) \
  const PropertyDelegate<Class, Type> Name{this, &Class::get_##Name};
#define ZELK_ROW_DELEGATE_RW(Class, Name, Type, ...) \
  const PropertyDelegate<Class, Type> Name{this, &Class::get_##Name, &Class::put_##Name};
#define ZELK_ROW_DELEGATE_PUT_FIRST ZELK_ROW_DELEGATE_RW
#define ZELK_ROW_DELEGATE_RO_AS(Class, Name, Delegate, Type) \
  const PropertyDelegate<Class, Type> Delegate{this, &Class::get_##Name};
#define ZELK_ROW_DELEGATE_LOOKUP(Class, Name, Key, Result) \
  const LookupDelegate<Class, Key, Result> Name{this, &Class::get_##Name};
#define ZELK_ROW_DELEGATE_INDEXED(Class, Name, Type) \
  const PropertyDelegate<Class, Type> Name{this, &Class::get_##Name};
#define ZELK_ROW_DELEGATE_AHEAD ZELK_ROW_DELEGATE_RO
#define ZELK_ROW_DELEGATE_BARE_RO(Class, Name, Type)
#define ZELK_ROW_DELEGATE_BARE_RW(Class, Name, Type)

// The children of an interface.
#define ZELK_ROW_CHILD(Type, Name, ...) Type* Name = nullptr;
#define ZELK_ROW_CHILD_CLASS(Type, Name, ...) class Type;

// The head every interface of a family shares: a virtual destructor first, and no copies, since
// the delegates refer to the object itself.
#define ZELK_ROW_INTERFACE_HEAD(Class) \
 public:                               \
  Class() = default;                   \
  virtual ~Class() = default;          \
  Class(const Class&) = delete;        \
  Class& operator=(const Class&) = delete;

// An interface class of the library side: its operations, then its delegates.
#define ZELK_LIB_INTERFACE(Class, Rows)                                                  \
  class Class {                                                                          \
    ZELK_ROW_INTERFACE_HEAD(Class)                                                       \
    Rows(ZELK_LIB, (ZELK_ROW_VIRTUAL, Class)) Rows(ZELK_LIB, (ZELK_ROW_DELEGATE, Class)) \
  };
// A collection's interface of the library side: the same, with the interface of its items.
#define ZELK_LIB_COLLECTION(Class, Item, Rows)                                           \
  class Class {                                                                          \
    ZELK_ROW_INTERFACE_HEAD(Class)                                                       \
    using ItemInterface = Item;                                                          \
    Rows(ZELK_LIB, (ZELK_ROW_VIRTUAL, Class)) Rows(ZELK_LIB, (ZELK_ROW_DELEGATE, Class)) \
  };
