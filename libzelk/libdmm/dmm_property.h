// The implementation side of the DMM's rows (dmm_facades.def): the cache members and the bodies
// of the settings, over the class's `link_` (see dmm_link.h), the setting's request row and its
// cache, with a selector where the row takes one.
//
//   class ImpDmmAC : public LibDmmAC {
//     ZELK_DMM_ROWS_AC(ZELK_LIB, (ZELK_ROW_OVERRIDE, ImpDmmAC))   // the declarations
//    private:
//     ZELK_DMM_ROWS_AC(ZELK_LIB, (ZELK_DMM_CACHE, ImpDmmAC))      // double frequency_max_ = ...
//   };
//   ZELK_DMM_ROWS_AC(ZELK_LIB, (ZELK_DMM_BODY, ImpDmmAC))         // in imp_dmm_ac.cpp
//
// A CACHED row `FrequencyMax, double, SCAN, CACHED, kFrequencyMax, frequency_max_, 300000.0`
// gives the member `double frequency_max_ = 300000.0;` and the bodies
// `get_FrequencyMax(double* val) { return link_.Get(kFrequencyMax, val, frequency_max_); }` and
// `put_FrequencyMax(double val) { return link_.Put(kFrequencyMax, val, frequency_max_); }`.
// A HAND row gives neither: its bodies are written beside the row expansion.
#pragma once

#include "libzelk/libdmm/dmm_facades.def"
#include "libzelk/libdmm/dmm_link.h"
#include "libzelk/session/facade_rows.h"

// ---- The cache members of the CACHED and KEYED rows ----

#define ZELK_DMM_CACHE_METHOD(Class, Ret, Name, Params, Args)
#define ZELK_DMM_CACHE_RW(Class, Name, Type, Body, ...) \
  ZELK_DMM_CACHE_##Body(Type __VA_OPT__(, ) __VA_ARGS__)
#define ZELK_DMM_CACHE_RO ZELK_DMM_CACHE_RW
#define ZELK_DMM_CACHE_CACHED(Type, request, cache, initial) Type cache = initial;
#define ZELK_DMM_CACHE_KEYED(Type, request, cache, initial, selector) Type cache = initial;
#define ZELK_DMM_CACHE_CACHE_IN(Type, request, cache)
#define ZELK_DMM_CACHE_HAND(Type)

// ---- The bodies ----

#define ZELK_DMM_BODY_METHOD(Class, Ret, Name, Params, Args)
#define ZELK_DMM_BODY_RO(Class, Name, Type, Body, ...) \
  ZELK_DMM_GET_##Body(Class, Name, Type __VA_OPT__(, ) __VA_ARGS__)
#define ZELK_DMM_BODY_RW(Class, Name, Type, Body, ...)              \
  ZELK_DMM_GET_##Body(Class, Name, Type __VA_OPT__(, ) __VA_ARGS__) \
      ZELK_DMM_PUT_##Body(Class, Name, Type __VA_OPT__(, ) __VA_ARGS__)

#define ZELK_DMM_GET_CACHED(Class, Name, Type, request, cache, ...) \
  std::int32_t Class::get_##Name(Type* val) { return link_.Get(request, val, cache); }
#define ZELK_DMM_PUT_CACHED(Class, Name, Type, request, cache, ...) \
  std::int32_t Class::put_##Name(ZELK_ROW_INPUT(Type) val) {        \
    return link_.Put(request, val, cache);                          \
  }
#define ZELK_DMM_GET_KEYED(Class, Name, Type, request, cache, initial, selector) \
  std::int32_t Class::get_##Name(Type* val) { return link_.Get(request, val, cache, selector); }
#define ZELK_DMM_PUT_KEYED(Class, Name, Type, request, cache, initial, selector) \
  std::int32_t Class::put_##Name(ZELK_ROW_INPUT(Type) val) {                     \
    return link_.Put(request, val, cache, selector);                             \
  }
#define ZELK_DMM_GET_CACHE_IN ZELK_DMM_GET_CACHED
#define ZELK_DMM_PUT_CACHE_IN ZELK_DMM_PUT_CACHED
#define ZELK_DMM_GET_HAND(Class, Name, Type)
#define ZELK_DMM_PUT_HAND(Class, Name, Type)

// An implementation class whose members are all rows: the constructor over the session and the
// DMM state, the overrides, the request link (its trace names are this class's) and the caches.
// clang-format off
#define ZELK_DMM_IMPLEMENTATION(Class, Lib, Rows)                                     \
  class Class : public Lib {                                                          \
   public:                                                                            \
    Class(LibSession* session, ImpDmmState* state) : link_(session, state, #Class) {} \
    Rows(ZELK_LIB, (ZELK_ROW_OVERRIDE, Class))                                        \
                                                                                      \
   private:                                                                           \
    libdmm::DmmLink link_;                                                            \
    Rows(ZELK_LIB, (ZELK_DMM_CACHE, Class))                                           \
  };
// clang-format on
