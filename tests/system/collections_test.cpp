// The named-item collections, one suite over the route destinations, sources and alarms: the
// list read on every Count and list call, the items built by the refresh, names looked up in
// upper case, refused changes, and what survives a failure. Then one table over all nine
// collections: the trace line of each operation and the operation a refusal names.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "libzelk/system/arm.h"
#include "libzelk/system/events.h"
#include "libzelk/system/io_ports.h"
#include "libzelk/system/routing.h"
#include "libzelk/system/trigger.h"
#include "tests/support/thrown.h"
#include "tests/system/system_fixture.h"

namespace system_test {
namespace {

using namespace lxi;
using testing_support::Thrown;

// The primary template has no definition, so a collection type without a specialisation below
// fails to compile instead of running with wrong expectations. Each specialisation supplies the
// concrete item class, the request code that reads its list, and the two list lengths the tests
// expect.
template <typename C>
struct Kind;
template <>
struct Kind<ImpSystemInstrumentSpecificRouteDestinations> {
  using Item = ImpSystemInstrumentSpecificRouteDestination;
  static constexpr std::uint32_t kList = sim::system_code::kRouteDestinationList;
  static constexpr std::int32_t kDefaultCount = 16;
  static constexpr std::int32_t kInstrumentCount = 22;  // with BPL0-BPL5
};
template <>
struct Kind<ImpSystemInstrumentSpecificRouteSources> {
  using Item = ImpSystemInstrumentSpecificRouteSource;
  static constexpr std::uint32_t kList = sim::system_code::kRouteSourceList;
  static constexpr std::int32_t kDefaultCount = 16;
  static constexpr std::int32_t kInstrumentCount = 22;
};
template <>
struct Kind<ImpSystemInstrumentSpecificRouteAlarms> {
  using Item = ImpSystemInstrumentSpecificRouteAlarm;
  static constexpr std::uint32_t kList = sim::system_code::kRouteAlarmList;
  // The value 1 also picks the expected names: the tests below compare the count with 1 to expect
  // ALARM0 instead of the LXI and LAN names. Changing it, or giving another collection a count of
  // 1, changes those expectations too.
  static constexpr std::int32_t kDefaultCount = 1;
  static constexpr std::int32_t kInstrumentCount = 1;
};

template <typename C>
class CollectionTest : public SystemTest {
 protected:
  using K = Kind<C>;
  // Declared in the derived fixture, so the session and state of the base exist before the
  // collection is built on them. GoogleTest makes a new fixture per test, so items refreshed in
  // one test do not reach the next.
  C collection{session_, state_};

  std::int32_t Count() {
    // Starts at -1 so that a call that returns 0 without writing its output cannot pass for an
    // empty list, whose count is 0. The check is an EXPECT because GoogleTest's ASSERT macros need
    // a function returning void.
    std::int32_t count = -1;
    EXPECT_EQ(collection.Count.Get(&count), 0);
    return count;
  }
  std::string List() {
    std::string list;
    EXPECT_EQ(collection.List.Get(&list), 0);
    return list;
  }
  // The index of the item found by that name, or -1 when the lookup throws kErrUnknownName.
  std::int32_t IndexOf(const std::string& name) {
    typename C::ItemInterface* item = nullptr;
    if (Thrown([&] { item = collection.Item.Get(name); }) == kErrUnknownName) return -1;
    // The lookup hands out the interface type, and the cast reaches the concrete item's Index().
    // That index counts from 0 while Name.Get counts from 1, so the item named by Name.Get(1) has
    // index 0.
    return static_cast<typename K::Item*>(item)->Index();
  }
  std::vector<std::string> Names(std::int32_t n) {
    std::vector<std::string> names;
    for (std::int32_t i = 1; i <= n; ++i) names.push_back(collection.Name.Get(i));
    return names;
  }
};

using Collections =
    ::testing::Types<ImpSystemInstrumentSpecificRouteDestinations,
                     ImpSystemInstrumentSpecificRouteSources, ImpSystemInstrumentSpecificRouteAlarms>;
// Each TYPED_TEST below is run once for each of the three types, so its expectations must hold for
// all of them or be chosen through Kind.
TYPED_TEST_SUITE(CollectionTest, Collections);

TYPED_TEST(CollectionTest, TheInstrumentsListOnEveryCallAndItsItemsFromTheRefresh) {
  EXPECT_EQ(this->collection.RefreshList(), 0);
  EXPECT_EQ(this->Count(), TestFixture::K::kInstrumentCount);
  // Two requests, each with the list code and no payload: one from RefreshList and one from Count.
  // If Count answered from the refreshed items there would be only one.
  EXPECT_EQ(this->Received(), std::vector<Sent>(2, Sent{TestFixture::K::kList, {}}));
  const std::string first = this->collection.Name.Get(1);
  EXPECT_EQ(first, TestFixture::K::kInstrumentCount == 1 ? "ALARM0" : "LXI0");

  // The instrument's list changes: Count and the list follow, the items stay as refreshed.
  this->SetList(TestFixture::K::kList, "NEW0, NEW1,NEW2");
  EXPECT_EQ(this->Count(), 3);
  // The text comes back exactly as the instrument wrote it, including the space after the first
  // comma. Trimming applies to the items, not to List.
  EXPECT_EQ(this->List(), "NEW0, NEW1,NEW2");
  // The new name is on the instrument but not among the items, because no refresh has run since
  // SetList. Count already says 3 while the items are still those of the first list.
  EXPECT_EQ(this->IndexOf("new0"), -1);
  EXPECT_EQ(this->collection.Name.Get(1), first);
  EXPECT_EQ(this->IndexOf(first), 0);
  // Names always returns as many entries as it was asked for, so what this really proves is that
  // no index from 1 to the old count throws, although the instrument now lists only three names.
  EXPECT_EQ(this->Names(TestFixture::K::kInstrumentCount).size(),
            static_cast<std::size_t>(TestFixture::K::kInstrumentCount));
}

TYPED_TEST(CollectionTest, ListTextsAsTheInstrumentMayWriteThem) {
  struct Case {
    const char* list;
    std::int32_t count;
    std::vector<std::string> names;                       // the items, by index
    std::vector<std::pair<const char*, std::int32_t>> lookups;  // name asked for, index found
  };
  // Blank text gives no items, but a comma always separates two, so ",LXI2," gives three with
  // empty names at both ends. Names are trimmed of spaces and tabs and keep their case. Only the
  // name asked for is put in upper case: "bpl1" finds BPL1 at index 2, while "bpl0" becomes BPL0
  // and cannot match the item stored as bpl0. Where a name occurs twice the later item wins, so
  // "a" on "A,B,A" finds index 2 and the empty name on ",LXI2," also finds 2.
  const Case cases[] = {
      {"", 0, {}, {{"", -1}, {"LXI0", -1}}},
      {" ", 0, {}, {{" ", -1}}},
      {"LXI0, bpl0 ,\tBPL1", 3, {"LXI0", "bpl0", "BPL1"},
       {{"lxi0", 0}, {"bpl1", 2}, {"bpl0", -1}, {"BPL0", -1}}},
      {",LXI2,", 3, {"", "LXI2", ""}, {{"", 2}, {"Lxi2", 1}}},
      {"A,B,A", 3, {"A", "B", "A"}, {{"a", 2}, {"b", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("list \"") + c.list + "\"");
    // A new collection for each case keeps the items of the previous list out of this one. The
    // list must be set before RefreshList, which is what turns it into items.
    TypeParam collection(this->session_, this->state_);
    this->SetList(TestFixture::K::kList, c.list);
    EXPECT_EQ(collection.RefreshList(), 0);
    std::int32_t count = -1;
    collection.get_Count(&count);
    EXPECT_EQ(count, c.count);
    std::vector<std::string> names;
    for (std::size_t i = 1; i <= c.names.size(); ++i) {
      names.push_back(collection.get_Name(static_cast<std::int32_t>(i)));
    }
    EXPECT_EQ(names, c.names);
    for (const auto& lookup : c.lookups) {
      const auto& name = lookup.first;  // named, not bound: the lambda below captures it
      const auto index = lookup.second;
      typename TypeParam::ItemInterface* item = nullptr;
      // Thrown gives 0 when the call does not throw, so one value covers both the found and the
      // refused lookups.
      const std::int32_t code = Thrown([&] { item = collection.get_Item(name); });
      if (index < 0) {
        EXPECT_EQ(code, kErrUnknownName) << name;
      } else {
        // ASSERT rather than EXPECT, because after a failed lookup the item is still null and the
        // next line would dereference it. A failure here ends the test for this type, including
        // the remaining cases.
        ASSERT_EQ(code, 0) << name;
        EXPECT_EQ(static_cast<typename TestFixture::K::Item*>(item)->Index(), index) << name;
      }
    }
  }
}

TYPED_TEST(CollectionTest, IndexesOutsideTheItems) {
  this->collection.RefreshList();
  const std::int32_t n = TestFixture::K::kInstrumentCount;
  // Valid indexes run from 1 to n, so with 22 items 0 and 23 are the nearest refused ones. The
  // extremes catch index arithmetic done before the range check: taking 1 from INT_MIN would
  // overflow.
  for (std::int32_t index : {0, -1, n + 1, INT_MIN, INT_MAX}) {
    EXPECT_EQ(Thrown([&] { this->collection.get_Name(index); }), kErrUnknownName) << index;
  }
}

TYPED_TEST(CollectionTest, MembersCannotBeAddedOrRemoved) {
  this->collection.RefreshList();
  // Drops the refresh's list read from the record, so the check at the end sees only what Add,
  // Remove and the lookups send, which must be nothing.
  this->Forget();
  ZELKException e;
  EXPECT_EQ(Thrown([&] { this->collection.Add("LXI9"); }, &e), kErrMethodNotSupported);
  EXPECT_NE(e.GetMessage().find("::Add"), std::string::npos) << e.GetMessage();
  // Removes a name that does exist, so the refusal cannot be put down to an unknown name. The
  // lookup that follows shows the item is still in place.
  EXPECT_EQ(Thrown([&] { this->collection.Remove(this->collection.get_Name(1)); }),
            kErrMethodNotSupported);
  EXPECT_EQ(this->IndexOf(this->collection.get_Name(1)), 0);
  EXPECT_TRUE(this->Received().empty());
}

TYPED_TEST(CollectionTest, NotInitialisedTheDefaultListStands) {
  this->state_.SetInitialized(false);
  std::int32_t count = -7;
  EXPECT_EQ(Thrown([&] { this->collection.get_Count(&count); }), kErrNotInitialized);
  // A refused get_Count leaves the caller's variable alone. List.Get below differs: it throws the
  // same code, yet its output holds the default list instead of "unset".
  EXPECT_EQ(count, -7);
  std::string list = "unset";
  EXPECT_EQ(Thrown([&] { (void)this->collection.List.Get(&list); }), kErrNotInitialized);
  EXPECT_EQ(list, TestFixture::K::kDefaultCount == 1 ? "ALARM0" : kLxiLanNames);
  EXPECT_EQ(Thrown([&] { this->collection.RefreshList(); }), kErrNotInitialized);
  // The refused refresh leaves the default items usable by name. The last of the 16 is LAN7, and
  // the alarms have just ALARM0.
  EXPECT_EQ(this->Names(TestFixture::K::kDefaultCount).back(),
            TestFixture::K::kDefaultCount == 1 ? "ALARM0" : "LAN7");
  // A missing output: the state check comes first.
  EXPECT_EQ(Thrown([&] { this->collection.get_Count(nullptr); }), kErrNotInitialized);
  EXPECT_TRUE(this->Received().empty());
}

TYPED_TEST(CollectionTest, MissingOutputsAreRefusedWithoutAsking) {
  ZELKException e;
  // The session is initialised here, so the null check is the one that answers. It comes before
  // the list is read, which is why no request may have been received at the end.
  EXPECT_EQ(Thrown([&] { this->collection.get_Count(nullptr); }, &e), kErrNullPointer);
  EXPECT_NE(e.GetMessage().find("::get_Count, parameter val"), std::string::npos);
  EXPECT_EQ(Thrown([&] { (void)this->collection.List.Get(nullptr); }), kErrNullPointer);
  EXPECT_TRUE(this->Received().empty());
}

TYPED_TEST(CollectionTest, ReplyWithoutAListGivesTheDefaultList) {
  // Three faults for three reads: Count, List and RefreshList each ask for the list once. A reply
  // that succeeds but carries no list counts as success, so all three return 0 and fall back to
  // the default.
  this->sim().Inject(sim::Fault(sim::FaultKind::kNoPayload).OnCode(TestFixture::K::kList).Times(3));
  EXPECT_EQ(this->Count(), TestFixture::K::kDefaultCount);
  EXPECT_EQ(this->List(), TestFixture::K::kDefaultCount == 1 ? "ALARM0" : kLxiLanNames);
  EXPECT_EQ(this->collection.RefreshList(), 0);
  EXPECT_EQ(this->Names(TestFixture::K::kDefaultCount).size(),
            static_cast<std::size_t>(TestFixture::K::kDefaultCount));
}

TYPED_TEST(CollectionTest, ARefusedListReadStillBuildsTheDefaultItems) {
  // The literal does not fit a signed 32-bit integer, hence the cast, which makes it a negative
  // status. RefreshList must throw that same value, but only after the default items have been put
  // in place.
  this->Answer(TestFixture::K::kList, static_cast<std::int32_t>(0x80038001));
  EXPECT_EQ(Thrown([&] { this->collection.RefreshList(); }), static_cast<std::int32_t>(0x80038001));
  EXPECT_EQ(this->Names(TestFixture::K::kDefaultCount).front(),
            TestFixture::K::kDefaultCount == 1 ? "ALARM0" : "LXI0");
}

// What a collection's operations trace: its class, its list getter and remove-all operation (if
// any), the arguments under which Item, Add and Remove trace the name, whether it has DisableAll.
struct TraceRow {
  const char* collection;
  const char* list_getter;
  const char* remove_all;
  const char* item_argument;
  const char* add_argument;
  const char* remove_argument;
  bool disable_all;
};

// Calls every operation of the collection once, each refusal caught; the remove-all refusal's
// message goes to `refusal`.
template <typename C>
void CallEveryOperation(C& collection, std::type_identity_t<std::int32_t (C::*)()> remove_all,
                        std::string* refusal) {
  // Count and List are called without Thrown because they should succeed here. The unknown name
  // and index 0 that follow are refused on purpose: a refused call must be traced as well.
  std::int32_t count = 0;
  std::string list;
  (void)collection.Count.Get(&count);
  (void)collection.List.Get(&list);
  (void)Thrown([&] { (void)collection.Item.Get("nosuch"); });
  (void)Thrown([&] { (void)collection.Name.Get(0); });
  // The requires test lets one template serve collections with and without Add. Where Add does not
  // exist the block is discarded at compile time, and the row for that collection has null
  // argument names to match.
  if constexpr (requires { collection.Add(std::string()); }) {
    (void)Thrown([&] { (void)collection.Add("X"); });
    (void)Thrown([&] { (void)collection.Remove("Y"); });
  }
  // Null means the collection has no remove-all operation, as for the I/O ports. The parameter's
  // type_identity_t keeps it out of template deduction, so C comes from the collection alone and a
  // plain nullptr is accepted.
  if (remove_all != nullptr) {
    ZELKException e;
    (void)Thrown([&] { (void)(collection.*remove_all)(); }, &e);
    *refusal = e.GetMessage();
  }
  if constexpr (requires { collection.DisableAll(); }) (void)collection.DisableAll();
}

using CollectionTraceTest = SystemTest;

// Marks each traced call in the text, and is counted below to find calls that no row expects.
constexpr std::string_view kTraced = "Function call:";

TEST_F(CollectionTraceTest, EveryOperationTracesUnderItsCollectionAndRefusalsNameIt) {
  ImpSystemArmAlarms armAlarms(session_, state_);
  ImpSystemArmSources armSources(session_, state_);
  ImpSystemTriggerAlarms triggerAlarms(session_, state_);
  ImpSystemTriggerSources triggerSources(session_, state_);
  ImpSystemEvents events(session_, state_);
  ImpSystemInstrumentSpecificIOPorts ioPorts(session_, state_);
  // The three route collections are reached through this object's members instead of being built
  // here. It and the collections above must outlive the cases, whose lambdas hold them by
  // reference.
  ImpSystemInstrumentSpecificRouting routing(session_, state_);
  struct Case {
    TraceRow row;
    std::function<void(std::string*)> calls;
  };
  // The argument names are not uniform and are checked literally: the trigger alarms trace
  // "AlarmName" for Add but "alarm" for Item and Remove. A new collection needs a row here whose
  // null and false entries match what CallEveryOperation can call on it.
  const std::vector<Case> cases = {
      {{"ImpSystemArmAlarms", "get_ListOfArmAlarms", "RemoveAllCustomArmAlarms", "alarm", "alarm",
        "alarm", true},
       [&](std::string* r) {
         CallEveryOperation(armAlarms, &ImpSystemArmAlarms::RemoveAllCustomArmAlarms, r);
       }},
      {{"ImpSystemArmSources", "get_ListOfArmSources", "RemoveAllCustomArmSources", "source",
        "source", "source", true},
       [&](std::string* r) {
         CallEveryOperation(armSources, &ImpSystemArmSources::RemoveAllCustomArmSources, r);
       }},
      {{"ImpSystemTriggerAlarms", "get_ListOfTriggerAlarms", "RemoveAllTriggerAlarms", "alarm",
        "AlarmName", "alarm", true},
       [&](std::string* r) {
         CallEveryOperation(triggerAlarms, &ImpSystemTriggerAlarms::RemoveAllTriggerAlarms, r);
       }},
      {{"ImpSystemTriggerSources", "get_ListOfTriggerSources", "RemoveAllCustomTriggerSources",
        "source", "source", "source", false},
       [&](std::string* r) {
         CallEveryOperation(triggerSources, &ImpSystemTriggerSources::RemoveAllCustomTriggerSources,
                            r);
       }},
      {{"ImpSystemEvents", "get_ListOfEvents", "RemoveAllCustomEvents", "event", "event", "event",
        true},
       [&](std::string* r) {
         CallEveryOperation(events, &ImpSystemEvents::RemoveAllCustomEvents, r);
       }},
      {{"ImpSystemInstrumentSpecificIOPorts", "get_ListOfIOPorts", nullptr, "source", nullptr,
        nullptr, false},
       [&](std::string* r) { CallEveryOperation(ioPorts, nullptr, r); }},
      {{"ImpSystemInstrumentSpecificRouteDestinations", "get_ListOfRouteDestinations",
        "RemoveAllCustomRouteDestinations", "destination", "name", "name", true},
       [&](std::string* r) {
         CallEveryOperation(
             *routing.routeDestinations,
             &ImpSystemInstrumentSpecificRouteDestinations::RemoveAllCustomRouteDestinations, r);
       }},
      {{"ImpSystemInstrumentSpecificRouteSources", "get_ListOfRouteSources",
        "RemoveAllCustomRouteSources", "source", "name", "name", false},
       [&](std::string* r) {
         CallEveryOperation(*routing.routeSources,
                            &ImpSystemInstrumentSpecificRouteSources::RemoveAllCustomRouteSources,
                            r);
       }},
      {{"ImpSystemInstrumentSpecificRouteAlarms", "get_ListOfRouteAlarms",
        "RemoveAllCustomRouteAlarms", "alarm", "name", "name", true},
       [&](std::string* r) {
         CallEveryOperation(*routing.routeAlarms,
                            &ImpSystemInstrumentSpecificRouteAlarms::RemoveAllCustomRouteAlarms, r);
       }},
  };
  for (const Case& c : cases) {
    const TraceRow& row = c.row;
    const std::string name = row.collection;
    std::string refusal;
    const std::string text = TraceOf(session_, "zelk-collection-trace-" + harness_.address(),
                                     [&] { c.calls(&refusal); });
    // Each expected text runs from the class name to the line end, so an additional argument after
    // the known ones would break the match. Operations without arguments still have the four
    // separating spaces.
    std::vector<std::string> lines = {
        name + "::get_Count    \n",
        name + "::" + row.list_getter + "    \n",
        name + "::get_Item    " + row.item_argument + " = nosuch\n",
        name + "::get_Name    index = 0\n",
    };
    if (row.add_argument != nullptr) {
      lines.push_back(name + "::Add    " + row.add_argument + " = X\n");
      lines.push_back(name + "::Remove    " + row.remove_argument + " = Y\n");
    }
    if (row.remove_all != nullptr) {
      lines.push_back(name + "::" + row.remove_all + "    \n");
      // The message must name this collection's own operation, so a refusal raised under a shared
      // or borrowed name fails.
      EXPECT_NE(refusal.find(name + "::" + row.remove_all), std::string::npos) << refusal;
    }
    if (row.disable_all) lines.push_back(name + "::DisableAll    \n");
    for (const std::string& line : lines) {
      EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
    }
    // Nothing else is traced: one line per operation called.
    std::size_t traced = 0;
    for (std::size_t at = text.find(kTraced); at != std::string::npos;
         at = text.find(kTraced, at + 1)) {
      ++traced;
    }
    // The arm alarms give 4 + 2 + 1 + 1 = 8 lines, the trigger sources 7 without DisableAll, and
    // the I/O ports 4. An operation that traces a second call inside itself, or a DisableAll the
    // row denies, makes the count too high.
    EXPECT_EQ(traced, lines.size()) << text;
  }
}

}  // namespace
}  // namespace system_test
