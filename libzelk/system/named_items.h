// The named-item collections of the system sub-driver, written once. The instrument reports each
// of its sets (route destinations, sources and alarms, I/O ports, LXI events, arm and trigger
// sources and alarms) as one comma-separated list of names. A collection reads the list when the
// sub-driver comes up and builds one item per name, with a value record in the state at the same
// position; the items live until ClearItems. Count and the list text are asked of the instrument
// on every call, while Item and Name work on the items built by the refresh, without traffic.
// Adding and removing members is refused: the instrument defines its sets.
//
// A collection class derives from Collection<Interface, Item, Row> and includes the members the
// generator writes from its interface's list in the member table (codegen/members/system.py), in
// the list's order, each over NamedItems<Item, Row>:
//   the list getter (the get whose delegate is List), get_Count, get_Item, get_Name: the item
//     set's, as below;
//   Add, Remove and the remove-all operation (any method named RemoveAll...): refused with
//     kErrMethodNotSupported (Run<SetOperation::kAdd> ...);
//   DisableAll: every member turned off on the instrument, and in its record whatever the
//     instrument says;
//   a property with get and put: the collection's own, declared there and written by hand.
// The generator refuses a method of any other name. Every operation traces itself as
// "Class::operation", the class and function of the override.
//
//   class ImpSystemEvents : public lxi::Collection<LibSystemEvents, ImpSystemEvent, lxi::kEventSet>
//   {
//    public:
//     using Collection::Collection;
//   #include "libzelk/system/imp_system_events.inc"
//   };
//
// The collection's row, a SetRow, holds what differs between collections: the list request, the
// state's list value (with the default list) and record list, the trace arguments of the names
// asked for, how names compare, what DisableAll sends and resets, and how a record starts.
//
// Item classes are built from (session, state, name, index) and answer Name(); NamedItem below is
// the base of those that keep their values in a record of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "libzelk/session/entry.h"
#include "libzelk/system/list_helpers.h"
#include "libzelk/system/system_access.h"
#include "libzelk/system/system_requests.h"

namespace lxi {

// The operations of a collection's item set besides its getters.
enum class SetOperation { kAdd, kRemove, kRemoveAll, kDisableAll };

// What differs between the collections; a collection's row is a constant of this type.
template <typename ItemRecord>
struct SetRow {
  using Record = ItemRecord;

  // The list request, and the state's list value (its default list) and record list.
  const request::List& list;
  CachedValue<std::string> ImpSystemState::*list_value;
  std::vector<Record> ImpSystemState::*records;
  // The trace arguments under which Item, Add and Remove trace the name asked for.
  const char* item_argument;
  const char* add_argument = nullptr;
  const char* remove_argument = nullptr;
  // Whether Item upper-cases the name asked for before comparing it.
  bool upper_case = false;
  // DisableAll: the request that turns every member off, and what it resets in each record.
  const request::Command* disable_all = nullptr;
  void (*disable)(Record& record) = nullptr;
  // How a new record starts, by whether the session simulates; a default record when null.
  Record (*new_record)(bool simulating) = nullptr;
};

template <typename Item, const auto& kRow>
class NamedItems {
 public:
  using Record = typename std::remove_cvref_t<decltype(kRow)>::Record;
  using Operation = session::OperationName;

  explicit NamedItems(const SystemAccess& access) : sys_(access) {}
  ~NamedItems() { ClearItems(); }
  NamedItems(const NamedItems&) = delete;
  NamedItems& operator=(const NamedItems&) = delete;

  // Reads the list and appends one item and one record per name; after a failed read the
  // default list's items are built all the same. Items already there stay. No trace line. The
  // refresh is part of an opening: a reply that stops before its list fails it with
  // kErrConnectFailed, naming the request and the system module's slot.
  std::int32_t RefreshList() {
    std::string list;
    std::int32_t status = ReadList(&list);
    if (status == kErrUnexpectedResponse) {
      status =
          sys_.Session().GetConnectionManager().ReportCutReply({kRow.list.name, sys_.Link().node});
    }
    std::vector<Record>& records = Records();
    const bool simulating = sys_.Simulating();
    std::int32_t index = 0;
    for (std::string& name : SplitCommaList(std::move(list))) {
      items_.push_back(
          std::make_unique<Item>(sys_.Session(), sys_.State(), std::move(name), index++));
      records.push_back(kRow.new_record != nullptr ? kRow.new_record(simulating) : Record{});
    }
    return sys_.Check(status);
  }

  // Deletes the items and their records, last first. No trace line, no check.
  std::int32_t ClearItems() {
    std::vector<Record>& records = Records();
    while (!items_.empty()) {
      items_.pop_back();
      if (!records.empty()) records.pop_back();
    }
    return kSuccess;
  }

  // The number of names in the instrument's list now.
  std::int32_t get_Count(const Operation& operation, std::int32_t* val) {
    sys_.Trace(operation);
    std::int32_t status = OutputGuard(operation, val);
    std::string list;
    if (status == 0) status = ReadList(&list);
    if (status >= 0) *val = CountListItems(list);
    return sys_.Check(status);
  }

  // The instrument's list now; the default list when the read fails.
  std::int32_t get_List(const Operation& operation, std::string* val) {
    sys_.Trace(operation);
    std::int32_t status = OutputGuard(operation, val);
    std::string list = (sys_.State().*kRow.list_value).value;
    if (status == 0) status = ReadList(&list);
    if (val != nullptr) *val = std::move(list);
    return sys_.Check(status);
  }

  // The item of that name; when names repeat, the last one. Throws kErrUnknownName.
  Item* get_Item(const Operation& operation, std::string name) {
    sys_.Trace(operation, {sys_.Arg(kRow.item_argument, name)});
    if (kRow.upper_case) name = ToUpperCopy(std::move(name));
    Item* found = nullptr;
    for (const auto& item : items_) {
      if (item->Name() == name) found = item.get();
    }
    // Throws: the item is the result.
    if (found == nullptr) (void)sys_.Check(kErrUnknownName);
    return found;
  }

  // The name of the item at the 1-based index. Throws kErrUnknownName.
  std::string get_Name(const Operation& operation, std::int32_t index) {
    sys_.Trace(operation, {sys_.Arg("index", index)});
    if (index < 1 || static_cast<std::size_t>(index) > items_.size()) {
      (void)sys_.Check(kErrUnknownName);  // throws: the name is the result
      return {};
    }
    return items_[static_cast<std::size_t>(index) - 1]->Name();
  }

  // Add and Remove: refused, the name traced under the operation's argument.
  template <SetOperation kOperation>
  std::int32_t Run(const Operation& operation, const std::string& name) {
    static_assert(kOperation == SetOperation::kAdd || kOperation == SetOperation::kRemove);
    constexpr const char* kArgument =
        kOperation == SetOperation::kAdd ? kRow.add_argument : kRow.remove_argument;
    static_assert(kArgument != nullptr, "the row names the argument of Add and Remove");
    sys_.Trace(operation, {sys_.Arg(kArgument, name)});
    return Refuse(operation);
  }

  // DisableAll, or the remove-all operation (refused).
  template <SetOperation kOperation>
  std::int32_t Run(const Operation& operation) {
    sys_.Trace(operation);
    if constexpr (kOperation == SetOperation::kDisableAll) {
      static_assert(kRow.disable_all != nullptr && kRow.disable != nullptr);
      const std::int32_t status = sys_.Command(*kRow.disable_all);
      for (Record& record : Records()) kRow.disable(record);
      return sys_.Check(status);
    } else {
      static_assert(kOperation == SetOperation::kRemoveAll);
      return Refuse(operation);
    }
  }

  std::size_t size() const { return items_.size(); }

 private:
  std::vector<Record>& Records() const { return sys_.State().*kRow.records; }

  std::int32_t Refuse(const Operation& operation) const {
    return sys_.Check(sys_.Report(kErrMethodNotSupported, operation, ""));
  }

  std::int32_t OutputGuard(const Operation& operation, const void* output) const {
    const std::int32_t status = sys_.State().CheckInitialized();
    if (status != 0 || output != nullptr) return status;
    return sys_.Report(kErrNullPointer, operation, "val");
  }

  // The list as the instrument gives it now, or the list value when its reply carries no list.
  std::int32_t ReadList(std::string* list) {
    CachedValue<std::string>& value = sys_.State().*kRow.list_value;
    *list = value.value;
    std::int32_t status = sys_.State().CheckInitialized();
    if (status != 0) return status;
    // The reply is read whatever the send gave.
    std::optional<std::string> text;
    status = sys_.Query(kRow.list, &text);
    if (status >= 0) {
      value.Confirm();
      if (text) *list = std::move(*text);
    }
    return status;
  }

  SystemAccess sys_;
  std::vector<std::unique_ptr<Item>> items_;
};

// The base of a collection class: its interface, the item set and the sub-driver's access for the
// collection's own properties.
template <typename Interface, typename Item, const auto& kRow>
class Collection : public Interface {
 public:
  Collection(LibSession& session, ImpSystemState& state) : sys_(session, state), items_(sys_) {}

  // The refresh and clearing of the items, which the system root runs.
  std::int32_t RefreshList() { return items_.RefreshList(); }
  std::int32_t ClearItems() { return items_.ClearItems(); }
  std::size_t size() const { return items_.size(); }

 protected:
  SystemAccess sys_;
  NamedItems<Item, kRow> items_;
};

// The base of the arm and trigger stages: the sub-driver's access and the stage's two
// collections, which the system root owns and hands over after building the stage.
template <typename Interface, typename SourceSet, typename AlarmSet>
class Stage : public Interface {
 public:
  Stage(LibSession& session, ImpSystemState& state) : sys_(session, state) {}

  void SetCollections(SourceSet* sources, AlarmSet* alarms) {
    sources_ = sources;
    alarms_ = alarms;
  }
  SourceSet* Sources() const { return sources_; }
  AlarmSet* Alarms() const { return alarms_; }

 protected:
  SystemAccess sys_;

 private:
  SourceSet* sources_ = nullptr;
  AlarmSet* alarms_ = nullptr;
};

// The base of an item that keeps its values in the record at its index of the state's list
// `kRecords`.
template <typename Interface, typename ItemRecord,
          std::vector<ItemRecord> ImpSystemState::*kRecords>
class NamedItem : public Interface {
 public:
  NamedItem(LibSession& session, ImpSystemState& state, std::string name, std::int32_t index)
      : name_(std::move(name)), index_(index), sys_(session, state) {}

  const std::string& Name() const { return name_; }
  std::int32_t Index() const { return index_; }

 protected:
  ItemRecord& Record() const { return (sys_.State().*kRecords)[static_cast<std::size_t>(index_)]; }

  std::string name_;
  std::int32_t index_;
  SystemAccess sys_;
};

}  // namespace lxi
