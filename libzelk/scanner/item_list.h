// The item list of a scanner collection (the LXI events, and the arm and trigger sources and
// alarms of the system facade): an owned, ordered list of items that each know only their name.
// It is filled once, on first need, from a collection of the system sub-driver, and never
// refreshed: members the instrument adds later are seen only by a new scanner object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "libzelk/scanner/facade_access.h"
#include "libzelk/scanner/source_lists.h"
#include "libzelk/session/lib_session.h"
#include "libzelk/system/imp_system.h"

namespace scanner {

// Where a scanner collection takes its names from.
enum class NameSource { kEvents, kRouteSources, kRouteAlarms };

// The fixed items that follow the route sources in the source collections, with the routing
// value that stands for each on a scan input (arm or trigger): "Immediate" needs no line, and
// "Software" waits for the software trigger.
struct FixedSource {
  std::string_view name;
  std::int32_t value;
};
inline constexpr FixedSource kFixedSources[] = {{"Immediate", kNoInput}, {"Software", 3}};

// The fixed source of that exact name, or null.
constexpr const FixedSource* FindFixedSource(std::string_view name) {
  for (const FixedSource& source : kFixedSources) {
    if (source.name == name) return &source;
  }
  return nullptr;
}

// Items are built from (name, session, state).
template <typename Item>
class ItemList {
 public:
  // `with_fixed_sources`: "Immediate" and "Software" follow the names. `owner` names the
  // collection's class in the refusal of a missing output (session::ClassName).
  ItemList(const FacadeAccess& access, NameSource source, bool with_fixed_sources,
           std::string_view owner)
      : access_(access), source_(source), with_fixed_sources_(with_fixed_sources), owner_(owner) {}

  // Fills the list when it is empty: the source's names 1 to count, in order, backplane lines
  // left out, then the fixed items. A failure of the source is raised there and keeps the items
  // made so far. Hands 0 to the error manager.
  std::int32_t Fill() {
    FillOnce();
    return access_.Check(kSuccess);
  }

  // The item of that name, compared exactly; when names repeat, the last one. Fills first;
  // raises 0x80047065 for no match.
  Item* Find(const std::string& name) {
    FillOnce();
    Item* found = nullptr;
    for (const auto& item : items_) {
      if (item->Name() == name) found = item.get();
    }
    if (found == nullptr) (void)access_.Fail(kErrUnknownName);  // raised: the item is the result
    return found;
  }

  // The name at the 1-based index. Fills first; raises 0x80047065 out of range.
  std::string NameAt(std::int32_t index) {
    FillOnce();
    if (index < 1 || static_cast<std::size_t>(index) > items_.size()) {
      (void)access_.Fail(kErrUnknownName);  // raised: the name is the result
      return {};
    }
    return items_[static_cast<std::size_t>(index) - 1]->Name();
  }

  // The number of items. Fills first; an initialised scanner without the system sub-driver in
  // use has none, and nothing is refused.
  std::int32_t Count(std::int32_t* val) {
    (void)access_.CheckOutput(val, session::OperationName{owner_, "get_Count"});  // raised
    if (access_.SystemAbsent()) {
      *val = 0;
      return access_.Check(kSuccess);
    }
    FillOnce();
    *val = static_cast<std::int32_t>(items_.size());
    return access_.Check(kSuccess);
  }

  // The items, filled first.
  const std::vector<std::unique_ptr<Item>>& Items() {
    FillOnce();
    return items_;
  }

 private:
  void FillOnce() {
    if (!items_.empty()) return;
    ImpSystem& system = access_.System();
    switch (source_) {
      case NameSource::kEvents:
        Append(*system.Events());
        break;
      case NameSource::kRouteSources:
        Append(*system.Routing()->routeSources);
        break;
      case NameSource::kRouteAlarms:
        Append(*system.Routing()->routeAlarms);
        break;
    }
    if (with_fixed_sources_) {
      for (const FixedSource& source : kFixedSources) Add(std::string(source.name));
    }
  }

  template <typename Collection>
  void Append(Collection& collection) {
    std::int32_t count = 0;
    (void)collection.Count.Get(&count);  // a failure is raised by the collection
    for (std::int32_t index = 1; index <= count; ++index) {
      std::string name = collection.Name.Get(index);
      if (source_ != NameSource::kRouteAlarms && IsBackplaneName(name)) continue;
      Add(std::move(name));
    }
  }

  void Add(std::string name) {
    items_.push_back(std::make_unique<Item>(std::move(name), &access_.Session(), &access_.State()));
  }

  FacadeAccess access_;
  NameSource source_;
  bool with_fixed_sources_;
  std::string_view owner_;
  std::vector<std::unique_ptr<Item>> items_;
};

// A scanner collection that answers Item, Name and Count from its item list.
template <typename Lib, typename Item>
class ItemCollection : public Lib {
 public:
  ItemCollection(LibSession* session, ImpScannerState* state, NameSource source,
                 bool with_fixed_sources, std::string_view owner)
      : access_(session, state), items_(access_, source, with_fixed_sources, owner) {}

  typename Lib::ItemInterface* get_Item(std::string name) override { return items_.Find(name); }
  std::string get_Name(std::int32_t index) override { return items_.NameAt(index); }
  std::int32_t get_Count(std::int32_t* val) override { return items_.Count(val); }

 protected:
  FacadeAccess access_;
  ItemList<Item> items_;
};

}  // namespace scanner
