// IVI-C attributes: the callbacks behind the attribute table. Each callback reads or writes one
// COM property of the session's driver along a road, which says how the object is reached:
//
//   DriverRoad<IZELKScannerDmm>                 an interface of the driver object
//   IdentityRoad                                the identity of the driver object, or on session 0
//                                               of a fresh, uninitialised one
//   ItemRoad<IZELKScannerEvents, IZELKScannerEvent>
//                                               the items the selector names in a collection
//   FacetRoad<Channels, Channel, Characteristics>
//                                               another interface of each such item
//
// and the generated table (gen_attribute_table.h) holds one row per attribute:
//
//   {.id = 1150101, .type = kViReal64,
//    .get = &GetValue<DriverRoad<IZELKScannerDmm>, &IZELKScannerDmm::get_Range, ViReal64>,
//    .set = &SetValue<DriverRoad<IZELKScannerDmm>, &IZELKScannerDmm::put_Range, ViReal64>},
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "driver/ivic/ZELKScanner.h"
#include "driver/ivic/bridge.h"
#include "driver/ivic/repcap.h"
#include "platform/ivi/session.h"

namespace ivic {

// ---- The table ----

// The type codes of the table.
enum AttributeType : int {
  kViInt32 = 1,
  kViReal64 = 3,
  kViBoolean = 4,
  kViSession = 5,
  kViString = 6
};

using GetInt32 = ViStatus (*)(ViSession, ViConstString, ViInt32*);
using GetReal64 = ViStatus (*)(ViSession, ViConstString, ViReal64*);
using GetBoolean = ViStatus (*)(ViSession, ViConstString, ViBoolean*);
using GetString = ViStatus (*)(ViSession, ViConstString, ViInt32, ViChar*);
using SetInt32 = ViStatus (*)(ViSession, ViConstString, ViInt32);
using SetReal64 = ViStatus (*)(ViSession, ViConstString, ViReal64);
using SetBoolean = ViStatus (*)(ViSession, ViConstString, ViBoolean);
using SetString = ViStatus (*)(ViSession, ViConstString, ViConstString);

// A callback of any of the four types; only the field of the attribute's type is set.
template <class Int32, class Real64, class Boolean, class String>
struct Callback {
  constexpr Callback() = default;
  constexpr Callback(Int32 f) : int32(f) {}
  constexpr Callback(Real64 f) : real64(f) {}
  constexpr Callback(Boolean f) : boolean(f) {}
  constexpr Callback(String f) : string(f) {}
  Int32 int32 = nullptr;
  Real64 real64 = nullptr;
  Boolean boolean = nullptr;
  String string = nullptr;
};
using Getter = Callback<GetInt32, GetReal64, GetBoolean, GetString>;
using Setter = Callback<SetInt32, SetReal64, SetBoolean, SetString>;  // none: read-only

struct AttributeEntry {
  ViAttr id;
  int type;
  Getter get;
  Setter set;
};

// ---- Roads ----

// Interface I of the session's driver; the selector is not used.
template <class I>
struct DriverRoad {
  using Interface = I;
  template <class Call>
  static ViStatus Get(ViSession vi, ViConstString /*selector*/, Call call) {
    return CallDriver<I>(vi, call);
  }
  template <class Call>
  static ViStatus Set(ViSession vi, ViConstString /*selector*/, Call call) {
    return CallDriver<I>(vi, call);
  }
};

// The identity of the session's driver; session 0 reads it from a fresh driver object.
struct IdentityRoad {
  using Interface = IIviDriverIdentity;
  template <class Call>
  static ViStatus Get(ViSession vi, ViConstString /*selector*/, Call call) {
    ComPtr<IIviDriverIdentity> identity;
    if (ViStatus status = GetDriverIdentity(vi, identity.Put()); status != VI_SUCCESS) {
      return status;
    }
    return HResultToViStatus(vi, call(identity.Get()));
  }
};

// The items of Collection that the selector names, as interface Facet each (see repcap.h): a get
// reads the one item named, a set writes every item in order, on past a warning, until an error.
template <class Collection, class Item, class Facet = Item>
struct ItemRoad {
  using Interface = Facet;
  template <class Call>
  static ViStatus Get(ViSession vi, ViConstString selector, Call call) {
    return ReadFromOne<Facet>(vi, selector, &ResolveIn<Collection, Facet>, call);
  }
  template <class Call>
  static ViStatus Set(ViSession vi, ViConstString selector, Call call) {
    return ApplyToEach<Facet>(vi, selector, &ResolveIn<Collection, Facet>, call);
  }
};

template <class Collection, class Item, class Facet>
using FacetRoad = ItemRoad<Collection, Item, Facet>;

// ---- Callbacks ----

// The value type of a property's get_ (through a pointer) and put_ (the value itself).
template <class M>
struct GetterValue;
template <class I, class T>
struct GetterValue<HRESULT (I::*)(T*)> {
  using Type = T;
};
template <class M>
struct SetterValue;
template <class I, class T>
struct SetterValue<HRESULT (I::*)(T)> {
  using Type = T;
};

// The COM value of a C value and back: booleans as VARIANT_BOOL -1/0 and 1/0, enumerations as
// their 32-bit values, unchecked.
template <class T, class C>
T ToCom(C value) {
  if constexpr (std::is_same_v<T, VARIANT_BOOL>) {
    return VariantBoolFromVi(value);
  } else {
    return static_cast<T>(value);
  }
}
template <class C, class T>
C FromCom(T value) {
  if constexpr (std::is_same_v<T, VARIANT_BOOL>) {
    return value != VARIANT_FALSE ? VI_TRUE : VI_FALSE;
  } else {
    return static_cast<C>(value);
  }
}

// A fixed-size attribute read into *value when the call did not fail.
template <class Road, auto Get, class C>
ViStatus GetValue(ViSession vi, ViConstString selector, C* value) noexcept {
  if (value == nullptr) {
    return SetSessionError(vi, ZELKSCANNER_ERROR_NULL_POINTER,
                           "Parameter AttributeValue is VI_NULL.");
  }
  return Guarded(vi, [&] {
    typename GetterValue<decltype(Get)>::Type read{};
    ViStatus status =
        Road::Get(vi, selector, [&](typename Road::Interface* p) { return (p->*Get)(&read); });
    if (status >= VI_SUCCESS) *value = FromCom<C>(read);
    return status;
  });
}

// A text attribute by the string-buffer rule. The inherent texts return a warning before the
// copy's result (warning_first); the driver's own return the copy's result.
template <class Road, auto Get, bool warning_first>
ViStatus GetText(ViSession vi, ViConstString selector, ViInt32 buffer_size,
                 ViChar* buffer) noexcept {
  return Guarded(vi, [&] {
    Bstr text;
    ViStatus status =
        Road::Get(vi, selector, [&](typename Road::Interface* p) { return (p->*Get)(text.Put()); });
    if (status < VI_SUCCESS) return status;
    ViInt32 copied = CopyStringToViBuffer(text.Get(), buffer, buffer_size);
    return warning_first && status != VI_SUCCESS ? status : copied;
  });
}

// An attribute written; texts as COM strings (NULL stays NULL).
template <class Road, auto Put, class C>
ViStatus SetValue(ViSession vi, ViConstString selector, C value) noexcept {
  return Guarded(vi, [&] {
    using T = typename SetterValue<decltype(Put)>::Type;
    if constexpr (std::is_same_v<T, BSTR>) {
      Bstr text = ToBstr(value);
      return Road::Set(vi, selector,
                       [&](typename Road::Interface* p) { return (p->*Put)(text.Get()); });
    } else {
      T converted = ToCom<T>(value);
      return Road::Set(vi, selector,
                       [&](typename Road::Interface* p) { return (p->*Put)(converted); });
    }
  });
}

// A constant text of the driver: no session, no driver object.
template <const char* text>
ViStatus GetConstantText(ViSession /*vi*/, ViConstString /*selector*/, ViInt32 buffer_size,
                         ViChar* buffer) noexcept {
  return platform::CopyToViBuffer(text, buffer, buffer_size);
}

}  // namespace ivic
