/*
 * Ties the driver's repeated-capability items to the library's collections, in two directions.
 * When the tree is built, a row of kRows supplies a factory and a lister that reads the names 1 to
 * count from one collection. Later an item reaches its library object through GetLibraryItem,
 * which looks up the item's own name in that same collection. The lookups pass the links of the
 * path through Linked, while the listers test for null themselves and list nothing. kRows feeds
 * the row view, the search by class name and the null-ended framework table, so these cannot drift
 * apart.
 */
#include "driver/com/rep_cap_items.h"

#include "driver/com/zelk_scanner.h"

// ---- Shared item helpers ----

namespace com {

// The cast gives null both for a null driver and for a node of another class, so callers must be
// ready for an empty pointer.
std::shared_ptr<CountedLock> DriverLockOf(CNode* driver) {
  auto* scanner = dynamic_cast<ZELKScanner*>(driver);
  return scanner != nullptr ? scanner->SharedLock() : nullptr;
}

HRESULT ReportThroughDriver(CNode* driver, const ZELKException& record) {
  auto* scanner = dynamic_cast<ZELKScanner*>(driver);
  // Without a scanner nobody can take the record, so it is dropped and only the not-connected code
  // goes back.
  if (scanner == nullptr) return MessageHresult(kMsgNotConnected);
  return scanner->HandleLibraryError(record);
}

LibScanner* LibraryOf(CNode* driver) {
  auto* scanner = dynamic_cast<ZELKScanner*>(driver);
  // A node that is no scanner and a scanner without a library both arrive at Linked as null, so
  // the two cases end the same way.
  return Linked(scanner != nullptr ? scanner->Library() : nullptr);
}

}  // namespace com

// ---- The item classes ----

std::span<const InterfaceEntry> ZELKScannerSwitchChannel::InterfaceTable() {
  return JoinTable(com::kZELKScannerSwitchChannelRows<ZELKScannerSwitchChannel>);
}

// The name is looked up anew on each call and no pointer is kept here. Switch goes through Linked
// before Channels is read from it.
LibScannerSwitchChannel* ZELKScannerSwitchChannel::GetLibraryItem() {
  LibScannerSwitchChannels* channels = com::Linked(com::Linked(Library()->Switch)->Channels);
  return com::InvokeItemLookup(channels->Item, GetName());
}

std::span<const InterfaceEntry> ZELKScannerEvent::InterfaceTable() {
  return JoinTable(com::kZELKScannerEventRows<ZELKScannerEvent>);
}

LibScannerSystemEvent* ZELKScannerEvent::GetLibraryItem() {
  return com::InvokeItemLookup(com::Linked(com::Linked(Library()->System)->Events)->Item,
                               GetName());
}

std::span<const InterfaceEntry> ZELKScannerTriggerAlarm::InterfaceTable() {
  return JoinTable(com::kZELKScannerTriggerAlarmRows<ZELKScannerTriggerAlarm>);
}

// Trigger goes through Linked before Alarms is read, and Alarms before Item. The trigger source
// lookup differs only in its last link.
LibScannerSystemTriggerAlarm* ZELKScannerTriggerAlarm::GetLibraryItem() {
  LibScannerSystemTrigger* trigger = com::Linked(com::Linked(Library()->System)->Trigger);
  return com::InvokeItemLookup(com::Linked(trigger->Alarms)->Item, GetName());
}

std::span<const InterfaceEntry> ZELKScannerTriggerSource::InterfaceTable() {
  return JoinTable(com::kZELKScannerTriggerSourceRows<ZELKScannerTriggerSource>);
}

LibScannerSystemTriggerSource* ZELKScannerTriggerSource::GetLibraryItem() {
  LibScannerSystemTrigger* trigger = com::Linked(com::Linked(Library()->System)->Trigger);
  return com::InvokeItemLookup(com::Linked(trigger->Sources)->Item, GetName());
}

std::span<const InterfaceEntry> ZELKScannerArmAlarm::InterfaceTable() {
  return JoinTable(com::kZELKScannerArmAlarmRows<ZELKScannerArmAlarm>);
}

// Same walk as for the trigger alarms, but through Arm; TriggerAlarms and ArmAlarms are separate
// collections, so the same name may occur in both.
LibScannerSystemArmAlarm* ZELKScannerArmAlarm::GetLibraryItem() {
  LibScannerSystemArm* arm = com::Linked(com::Linked(Library()->System)->Arm);
  return com::InvokeItemLookup(com::Linked(arm->Alarms)->Item, GetName());
}

std::span<const InterfaceEntry> ZELKScannerArmSource::InterfaceTable() {
  return JoinTable(com::kZELKScannerArmSourceRows<ZELKScannerArmSource>);
}

LibScannerSystemArmSource* ZELKScannerArmSource::GetLibraryItem() {
  LibScannerSystemArm* arm = com::Linked(com::Linked(Library()->System)->Arm);
  return com::InvokeItemLookup(com::Linked(arm->Sources)->Item, GetName());
}

// ---- The class table ----

namespace com {
namespace {

template <class T>
CNode* Create() {
  // The result is handed on as the CNode base, since a row's create pointer has one type for all
  // classes. A failed creation becomes null and its HRESULT is lost.
  ComObject<T>* item = nullptr;
  if (FAILED(ComObject<T>::CreateInstance(&item))) return nullptr;
  return item;
}

// The collection a row lists, or null when the library object has none.
LibScannerSwitchChannels* Channels(LibScanner* l) {
  // These finders are template arguments of List, so each must be a plain function that takes the
  // library and returns a collection pointer.
  return l->Switch != nullptr ? l->Switch->Channels : nullptr;
}
LibScannerSystemEvents* Events(LibScanner* l) {
  return l->System != nullptr ? l->System->Events : nullptr;
}
LibScannerSystemTriggerAlarms* TriggerAlarms(LibScanner* l) {
  // The tests run from the outside in and stop at the first null, so Trigger is read only when
  // System exists.
  return l->System != nullptr && l->System->Trigger != nullptr ? l->System->Trigger->Alarms
                                                               : nullptr;
}
LibScannerSystemTriggerSources* TriggerSources(LibScanner* l) {
  return l->System != nullptr && l->System->Trigger != nullptr ? l->System->Trigger->Sources
                                                               : nullptr;
}
LibScannerSystemArmAlarms* ArmAlarms(LibScanner* l) {
  return l->System != nullptr && l->System->Arm != nullptr ? l->System->Arm->Alarms : nullptr;
}
LibScannerSystemArmSources* ArmSources(LibScanner* l) {
  return l->System != nullptr && l->System->Arm != nullptr ? l->System->Arm->Sources : nullptr;
}

// The name at a 1-based index: the switch channels hand it through an output, the system
// collections return it.
std::string NameAt(LibScannerSwitchChannels* channels, std::int32_t index) {
  // Starts empty, so a call that returns without setting the output yields an empty name.
  std::string name;
  (void)channels->get_Name(index, &name);  // a failure is raised, a warning is no failure
  return name;
}
// For LibScannerSwitchChannels* the plain overload above is preferred over this template, so the
// template serves the other five collections.
template <class Collection>
std::string NameAt(Collection* collection, std::int32_t index) {
  return collection->get_Name(index);
}

// Lists names 1 to count of the collection `Of` finds; a library object without it lists none.
template <auto Of>
void List(LibScanner* library, std::vector<std::string>* names) {
  auto* collection = Of(library);
  if (collection == nullptr) return;
  // Zero before the call, so that a call which leaves the count alone lists nothing.
  std::int32_t count = 0;
  (void)collection->get_Count(&count);  // a failure is raised, a warning is no failure
  // With a count of 3 this reads the indexes 1, 2 and 3. If a name raises, those appended before
  // it stay in the vector.
  for (std::int32_t index = 1; index <= count; ++index) {
    names->push_back(NameAt(collection, index));
  }
}

// The row keeps the address of item_iid, not a copy, so the argument must outlive the table; the
// static kIid members do.
template <class T, auto Of>
constexpr RepCapRow Row(const IID& item_iid, bool quiet_when_unused = false) {
  return {T::kClassName, T::kRepCapName, &item_iid, &Create<T>, &List<Of>, quiet_when_unused};
}

// The order here is the order of the class table below. Only the switch channels set the quiet
// flag.
const RepCapRow kRows[] = {
    Row<ZELKScannerSwitchChannel, &Channels>(IZELKScannerSwitchChannel::kIid, true),
    Row<ZELKScannerEvent, &Events>(IZELKScannerEvent::kIid),
    Row<ZELKScannerTriggerAlarm, &TriggerAlarms>(IZELKScannerTriggerAlarm::kIid),
    Row<ZELKScannerTriggerSource, &TriggerSources>(IZELKScannerTriggerSource::kIid),
    Row<ZELKScannerArmAlarm, &ArmAlarms>(IZELKScannerArmAlarm::kIid),
    Row<ZELKScannerArmSource, &ArmSources>(IZELKScannerArmSource::kIid),
};

}  // namespace

std::span<const RepCapRow> RepCapRows() { return kRows; }

// Compares the characters, case included. The result points into kRows and so needs no release.
const RepCapRow* FindRepCapRow(std::string_view class_name) {
  for (const RepCapRow& row : kRows) {
    if (class_name == row.className) return &row;
  }
  return nullptr;
}

const RepCapClassEntry* const* RepCapClassTable() {
  // No class has built-in names: every item comes from the library's lists. Made once and never
  // destroyed: a session may be closed after this library's objects of static duration are gone.
  // Both vectors stay reachable from here, so a leak check sees them held, not lost.
  static const std::vector<RepCapClassEntry>* const entries = [] {
    auto* made = new std::vector<RepCapClassEntry>;
    for (const RepCapRow& row : kRows) made->push_back({row.className, nullptr, row.create});
    return made;
  }();
  static const std::vector<const RepCapClassEntry*>* const table = [] {
    auto* made = new std::vector<const RepCapClassEntry*>;
    // Takes addresses inside the entries vector, which is why that vector is filled completely
    // first: a later push_back could move its elements.
    for (const RepCapClassEntry& entry : *entries) made->push_back(&entry);
    // Readers stop at this null instead of a count: six rows give seven pointers.
    made->push_back(nullptr);
    return made;
  }();
  return table->data();
}

}  // namespace com

// The header passes extern to these same macros, here the argument is empty. A class added there
// needs its line here as well.
ZELK_ZELKSCANNERSWITCHCHANNEL_ENTRIES(, ZELKScannerSwitchChannel)
ZELK_ZELKSCANNEREVENT_ENTRIES(, ZELKScannerEvent)
ZELK_ZELKSCANNERTRIGGERALARM_ENTRIES(, ZELKScannerTriggerAlarm)
ZELK_ZELKSCANNERTRIGGERSOURCE_ENTRIES(, ZELKScannerTriggerSource)
ZELK_ZELKSCANNERARMALARM_ENTRIES(, ZELKScannerArmAlarm)
ZELK_ZELKSCANNERARMSOURCE_ENTRIES(, ZELKScannerArmSource)
