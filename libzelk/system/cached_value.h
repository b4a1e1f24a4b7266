// One cached property value of the system sub-driver: the value last set by a caller (or the
// default), whether it was set or confirmed by the instrument, and whether the property is of the
// kind whose reads may confirm it. Getters never store what the instrument answers; they only
// fall back to the cached value when an answer carries no value.
#pragma once

#include <utility>

namespace lxi {

template <typename T>
struct CachedValue {
  T value{};
  bool valid = false;
  bool cacheable = false;

  CachedValue() = default;
  CachedValue(T initial, bool is_cacheable) : value(std::move(initial)), cacheable(is_cacheable) {}

  // A caller's new value: stored and marked valid, whatever the instrument says of it later.
  void Set(T v) {
    value = std::move(v);
    valid = true;
  }
  // A read the instrument answered: a cacheable value counts as confirmed.
  void Confirm() {
    if (cacheable) valid = true;
  }
};

}  // namespace lxi
