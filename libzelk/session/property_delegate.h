// A property binding: the object that has the property, its getter and, when the property can
// be written, its setter, both member operations of the object's interface. An object publishes
// one delegate per property as a public member, in a fixed order; another object (the scanner's
// facades) reads and writes the property through it without knowing the object's class.
//
//   struct LibThing {
//     virtual std::int32_t get_Range(double* val) = 0;
//     virtual std::int32_t put_Range(double val) = 0;
//     PropertyDelegate<LibThing, double> Range{this, &LibThing::get_Range, &LibThing::put_Range};
//   };
//   double range;
//   thing->Range.Get(&range);
//
// The operations are called through the interface, so an override in a derived class is the one
// that runs.
//
// A collection publishes the names of its items as an indexed text property: a getter that takes
// a 1-based index before its output, bound the same way and read with GetIndexedString.
//
//   PropertyDelegate<LibThings, std::string> Name{this, &LibThings::get_Name};  // (index, out)
//   std::string first = things->Name.GetIndexedString(1);
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "libzelk/status/status.h"

template <typename Target, typename Value>
class PropertyDelegate {
 public:
  // Scalars are passed by value, anything larger by reference.
  using Input = std::conditional_t<std::is_scalar_v<Value>, Value, const Value&>;
  using Getter = std::int32_t (Target::*)(Value*);
  using Setter = std::int32_t (Target::*)(Input);
  using IndexedGetter = std::int32_t (Target::*)(std::int32_t, Value*);

  PropertyDelegate() = default;
  PropertyDelegate(Target* target, Getter getter, Setter setter = nullptr)
      : target_(target), getter_(getter), setter_(setter) {}
  // An indexed property: read only, through Get with an index or GetIndexedString.
  PropertyDelegate(Target* target, IndexedGetter indexed_getter)
      : target_(target), indexed_getter_(indexed_getter) {}

  // The getter's status, or kErrUnboundProperty / kErrWriteOnlyProperty.
  [[nodiscard]] std::int32_t Get(Value* val) const {
    if (target_ == nullptr) return kErrUnboundProperty;
    if (getter_ == nullptr) return kErrWriteOnlyProperty;
    return (target_->*getter_)(val);
  }

  // The setter's status, or kErrUnboundProperty / kErrReadOnlyProperty.
  [[nodiscard]] std::int32_t Put(Input val) const {
    if (target_ == nullptr) return kErrUnboundProperty;
    if (setter_ == nullptr) return kErrReadOnlyProperty;
    return (target_->*setter_)(val);
  }

  // The indexed getter's status, or kErrUnboundProperty / kErrWriteOnlyProperty.
  [[nodiscard]] std::int32_t Get(std::int32_t index, Value* val) const {
    if (target_ == nullptr) return kErrUnboundProperty;
    if (indexed_getter_ == nullptr) return kErrWriteOnlyProperty;
    return (target_->*indexed_getter_)(index, val);
  }

  // A text property's value, read into an empty string. The getter's failures pass through as
  // the exception it throws; a getter that cannot run (an unbound delegate) gives the empty
  // text.
  std::string GetString() const
    requires std::is_same_v<Value, std::string>
  {
    std::string text;
    (void)Get(&text);  // failures are thrown by the getter; a warning changes nothing here
    return text;
  }

  // The text at a 1-based index of an indexed text property, as GetString.
  std::string GetIndexedString(std::int32_t index) const
    requires std::is_same_v<Value, std::string>
  {
    std::string text;
    (void)Get(index, &text);  // as in GetString
    return text;
  }

  bool IsReadable() const {
    return target_ != nullptr && (getter_ != nullptr || indexed_getter_ != nullptr);
  }
  bool IsWritable() const { return target_ != nullptr && setter_ != nullptr; }
  Target* GetTarget() const { return target_; }

 private:
  Target* target_ = nullptr;
  Getter getter_ = nullptr;
  Setter setter_ = nullptr;
  IndexedGetter indexed_getter_ = nullptr;
};

// A lookup binding of a collection: the collection and its operation that finds an element by a
// key (an item by its name, an item's name by its index). The operation's own failures pass
// through; an unbound delegate finds nothing (a null item, an empty name).
template <typename Target, typename Key, typename Result>
class LookupDelegate {
 public:
  using Lookup = Result (Target::*)(Key);

  LookupDelegate() = default;
  LookupDelegate(Target* target, Lookup lookup) : target_(target), lookup_(lookup) {}

  Result Get(Key key) const {
    if (target_ == nullptr || lookup_ == nullptr) return Result{};
    return (target_->*lookup_)(key);
  }

  Target* GetTarget() const { return target_; }

 private:
  Target* target_ = nullptr;
  Lookup lookup_ = nullptr;
};
