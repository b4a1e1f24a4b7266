// One row defines both operations of a cached DMM setting, over the class's `link_` (see
// dmm_link.h), the setting's request row and its cache, with a selector where the row takes one:
//
//   ZELK_DMM_PROPERTY(ImpDmmThermistor, A, double, kThermistorA, a_)
//   ZELK_DMM_PROPERTY(ImpDmmMath, DBReference, double, kDBReference, db_reference_, kDBSelector)
//
// defines `std::int32_t ImpDmmThermistor::get_A(double* val)` and `put_A(double val)`.
#pragma once

#include "libzelk/libdmm/dmm_link.h"

#define ZELK_DMM_PROPERTY(Class, Name, Type, row, ...)                                     \
  std::int32_t Class::get_##Name(Type* val) { return link_.Get(row, val, __VA_ARGS__); } \
  std::int32_t Class::put_##Name(Type val) { return link_.Put(row, val, __VA_ARGS__); }
