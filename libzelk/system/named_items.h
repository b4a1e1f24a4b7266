// The named-item collection of the system sub-driver, written once. The instrument reports each
// of its sets (route destinations, sources and alarms, I/O ports, LXI events, arm and trigger
// sources and alarms) as one comma-separated list of names. A collection reads the list when the
// sub-driver comes up and builds one item per name, with a value record in the state at the same
// position; the items live until ClearItems. Count and the list text are asked of the instrument
// on every call, while Item and Name work on the items built by the refresh, without traffic.
// Adding and removing members is refused: the instrument defines its sets.
//
// A collection is NamedItems<Traits>; the traits row holds what differs between collections:
//   1. kList, ListValue: the list request and the state's list value with the default list;
//   2. Item, Record, Records, NewRecord: the item class, its record, the state's record list and
//      how a new record starts;
//   3. kClass, kListGetter, kRemoveAll: the trace names of the collection and its operations;
//   4. kItemArgument, kAddArgument: the trace arguments under which Item, and Add and Remove,
//      trace the name asked for;
//   5. kUpperCase: whether Item upper-cases the name asked for before comparing;
//   6. (none: every Count and list getter refuses a missing output the same way);
//   7. kDisableAll, Disable: the request that turns every member off, if any, and the record
//      value that it resets;
//   8. the collection's further properties and the order of its operations: its own Imp class,
//      which forwards to a NamedItems member.
//
// Item classes are built from (session, state, name, index) and answer Name().
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libzelk/system/list_helpers.h"
#include "libzelk/system/system_access.h"

namespace lxi {

template <typename Traits>
class NamedItems {
 public:
  using Item = typename Traits::Item;
  using Record = typename Traits::Record;

  explicit NamedItems(const SystemAccess& access) : sys_(access) {}
  ~NamedItems() { ClearItems(); }
  NamedItems(const NamedItems&) = delete;
  NamedItems& operator=(const NamedItems&) = delete;

  // Reads the list and appends one item and one record per name; after a failed read the
  // default list's items are built all the same. Items already there stay. No trace line.
  std::int32_t RefreshList() {
    std::string list;
    const std::int32_t status = ReadList(&list);
    std::vector<Record>& records = Traits::Records(sys_.State());
    const bool simulating = sys_.Simulating();
    std::int32_t index = 0;
    for (std::string& name : SplitCommaList(std::move(list))) {
      items_.push_back(
          std::make_unique<Item>(sys_.Session(), sys_.State(), std::move(name), index++));
      records.push_back(Traits::NewRecord(simulating));
    }
    return sys_.Check(status);
  }

  // Deletes the items and their records, last first. No trace line, no check.
  std::int32_t ClearItems() {
    std::vector<Record>& records = Traits::Records(sys_.State());
    while (!items_.empty()) {
      items_.pop_back();
      if (!records.empty()) records.pop_back();
    }
    return kSuccess;
  }

  // The number of names in the instrument's list now.
  std::int32_t get_Count(std::int32_t* val) {
    sys_.TraceMember(Traits::kClass, "get_Count");
    std::int32_t status = OutputGuard("get_Count", val);
    std::string list;
    if (status == 0) status = ReadList(&list);
    if (status >= 0) *val = CountListItems(list);
    return sys_.Check(status);
  }

  // The instrument's list now; the default list when the read fails.
  std::int32_t get_List(std::string* val) {
    sys_.TraceMember(Traits::kClass, Traits::kListGetter);
    std::int32_t status = OutputGuard(Traits::kListGetter, val);
    std::string list = Traits::ListValue(sys_.State()).value;
    if (status == 0) status = ReadList(&list);
    if (val != nullptr) *val = std::move(list);
    return sys_.Check(status);
  }

  // The item of that name; when names repeat, the last one. Throws kErrUnknownName.
  Item* get_Item(std::string name) {
    sys_.TraceMember(Traits::kClass, "get_Item", {sys_.Arg(Traits::kItemArgument, name)});
    if (Traits::kUpperCase) name = ToUpperCopy(std::move(name));
    Item* found = nullptr;
    for (const auto& item : items_) {
      if (item->Name() == name) found = item.get();
    }
    // Throws: the item is the result.
    if (found == nullptr) (void)sys_.Check(kErrUnknownName);
    return found;
  }

  // The name of the item at the 1-based index. Throws kErrUnknownName.
  std::string get_Name(std::int32_t index) {
    sys_.TraceMember(Traits::kClass, "get_Name", {sys_.Arg("index", index)});
    if (index < 1 || static_cast<std::size_t>(index) > items_.size()) {
      (void)sys_.Check(kErrUnknownName);  // throws: the name is the result
      return {};
    }
    return items_[static_cast<std::size_t>(index) - 1]->Name();
  }

  // Add, Remove and the remove-all operation: refused with kErrMethodNotSupported. The name is
  // traced under `argument`.
  std::int32_t Refuse(const char* operation, const std::string* name,
                      const char* argument = Traits::kAddArgument) {
    sys_.TraceMember(Traits::kClass, operation,
                     {name != nullptr ? sys_.Arg(argument, *name) : std::nullopt});
    return sys_.Check(sys_.Report(kErrMethodNotSupported, Operation(operation), ""));
  }

  // Turns every member off on the instrument; the records show it whatever the instrument says.
  std::int32_t DisableAll() {
    sys_.TraceMember(Traits::kClass, "DisableAll");
    const std::int32_t status = sys_.Command(Traits::kDisableAll);
    for (Record& record : Traits::Records(sys_.State())) Traits::Disable(record);
    return sys_.Check(status);
  }

  std::size_t size() const { return items_.size(); }

 private:
  session::OperationName Operation(const char* operation) const {
    return {Traits::kClass, operation};
  }

  std::int32_t OutputGuard(const char* operation, const void* output) const {
    const std::int32_t status = sys_.State().CheckInitialized();
    if (status != 0 || output != nullptr) return status;
    return sys_.Report(kErrNullPointer, Operation(operation), "val");
  }

  // The list as the instrument gives it now, or the list value when its reply carries no list.
  std::int32_t ReadList(std::string* list) {
    CachedValue<std::string>& value = Traits::ListValue(sys_.State());
    *list = value.value;
    std::int32_t status = sys_.State().CheckInitialized();
    if (status != 0) return status;
    // The reply is read whatever the send gave.
    std::optional<std::string> text;
    status = sys_.Query(Traits::kList, &text);
    if (status >= 0) {
      value.Confirm();
      if (text) *list = std::move(*text);
    }
    return status;
  }

  SystemAccess sys_;
  std::vector<std::unique_ptr<Item>> items_;
};

}  // namespace lxi
