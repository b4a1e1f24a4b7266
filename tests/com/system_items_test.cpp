// The LXI system bodies, the collections and the items of the driver object over the real
// scanner library against a simulated mainframe: the tree build's list requests, a refused list,
// and one table of members with what they send, what reads back and how they fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "sim/handlers.h"
#include "tests/com/sim_driver.h"

namespace {

namespace code = sim::system_code;

using com_test::TakeDescription;

// Drives one driver object against a simulated mainframe and judges it from both ends: what a
// client reads back through the COM interfaces, and what the system module was sent. Tests call
// Init, which keeps the start-up requests in the record, then reach interfaces through Get and
// named items through ItemOf. Sent and the driver's Received read the simulator's record, so a
// check that nothing was sent first needs that record emptied. The long table test runs its rows
// on a single connection, so later rows see the state that earlier ones left.
class SystemItems : public ::testing::Test {
 protected:
  // Closes while the fixture's simulator is still alive, even when an assertion ended the test
  // early. The SimDriver destructor closes once more afterwards, so the result is ignored in both
  // places.
  void TearDown() override { (void)Get<IIviDriver>()->Close(); }

  template <class I>
  ComPtr<I> Get() {
    return d.As<I>();
  }
  // Initialize with the requests it sends kept for the test.
  HRESULT Init(const std::string& options = "") {
    // The wrapper's own Initialize clears the request record before it returns, which would lose
    // the list requests that the first test examines. That is why the resource string is built
    // again here.
    Bstr resource("TCPIP::" + d.harness.address() + "::INSTR"), text(options);
    return Get<IIviDriver>()->Initialize(resource.Get(), VARIANT_FALSE, VARIANT_FALSE, text.Get());
  }
  // The item of that name of a collection interface.
  template <class Collection, class Item>
  ComPtr<Item> ItemOf(const std::string& name) {
    // The lookup uses EXPECT because a fatal assertion needs a function that returns void. A
    // failure is therefore reported with the item's name and the caller goes on.
    ComPtr<Item> item;
    Bstr text(name);
    EXPECT_EQ(Get<Collection>()->get_Item(text.Get(), item.Put()), S_OK) << name;
    return item;
  }
  // The argument bytes of the last request of that code the system module received, in hex.
  std::string Sent(std::uint32_t request) {
    // "none" means that no such request arrived, while an empty string means one arrived without
    // arguments. The text is cleared at every match, so the last request wins. Unlike Received,
    // this leaves the record as it was.
    std::string hex = "none";
    for (const sim::RecordedRequest& r : d.harness.sim().requests()) {
      if (r.node != kSystemNode || r.code != request) continue;
      hex.clear();
      for (std::uint8_t b : r.args) hex += FormatC("%02x", b);
    }
    return hex;
  }

  // Requests are filtered by this node as well as by code, so traffic to the modules in the slots
  // never counts as the system module's.
  static constexpr int kSystemNode = 1;
  // Google Test builds a new fixture for each test, so handlers and settings placed on this
  // mainframe do not carry over into the next test.
  com_test::SimDriver d;
};

TEST_F(SystemItems, InitializeListsEachCollectionInRowOrderAndBuildsItsItems) {
  ASSERT_EQ(Init(), S_OK) << TakeDescription();
  // Used purely as a filter: start-up sends other system requests too, and those are left out of
  // the order comparison.
  const std::set<std::uint32_t> lists = {code::kRouteDestinationList, code::kRouteAlarmList,
                                         code::kRouteSourceList};
  std::vector<std::uint32_t> listed;
  // Received also empties the record, so the emptiness check further down sees just what the
  // collections sent after this point.
  for (const com_test::Sent& sent : d.Received(kSystemNode)) {
    if (lists.count(sent.code) != 0) listed.push_back(sent.code);
  }
  // The library's own start-up lists come first; the tree build then lists its rows in order:
  // events (the destinations), trigger alarms, trigger sources, arm alarms, arm sources.
  const std::vector<std::uint32_t> rows = {code::kRouteDestinationList, code::kRouteAlarmList,
                                           code::kRouteSourceList, code::kRouteAlarmList,
                                           code::kRouteSourceList};
  // This must be fatal. With fewer than five entries, the iterator arithmetic below would step in
  // front of the vector's beginning.
  ASSERT_GE(listed.size(), rows.size());
  EXPECT_EQ(std::vector<std::uint32_t>(listed.end() - static_cast<std::ptrdiff_t>(rows.size()),
                                       listed.end()),
            rows);

  // An expected count of -1 stands for "at least one": the number of channels depends on the
  // modules fitted, while the other collections have fixed sizes.
  struct Count {
    const char* what;
    std::function<HRESULT(LONG*)> count;
    LONG expected;
  } counts[] = {
      {"channels", [&](LONG* n) { return Get<IZELKScannerSwitchChannels>()->get_Count(n); }, -1},
      {"events", [&](LONG* n) { return Get<IZELKScannerEvents>()->get_Count(n); }, 16},
      {"trigger alarms", [&](LONG* n) { return Get<IZELKScannerTriggerAlarms>()->get_Count(n); },
       1},
      {"trigger sources", [&](LONG* n) { return Get<IZELKScannerTriggerSources>()->get_Count(n); },
       18},
      {"arm alarms", [&](LONG* n) { return Get<IZELKScannerArmAlarms>()->get_Count(n); }, 1},
      {"arm sources", [&](LONG* n) { return Get<IZELKScannerArmSources>()->get_Count(n); }, 18},
  };
  for (const Count& c : counts) {
    SCOPED_TRACE(c.what);
    LONG n = 0;
    EXPECT_EQ(c.count(&n), S_OK);
    if (c.expected >= 0) {
      EXPECT_EQ(n, c.expected);
    } else {
      EXPECT_GT(n, 0);
    }
  }
  EXPECT_TRUE(d.Received(kSystemNode).empty()) << "collections answer from the built items";

  Bstr name;
  // There are 18 arm sources and 18 is a valid position, so positions count from one and this is
  // the last name.
  ASSERT_EQ(Get<IZELKScannerArmSources>()->get_Name(18, name.Put()), S_OK);
  EXPECT_EQ(name.Utf8(), "Software");
}

// A refused list fails Initialize and leaves nothing behind; without switch modules in use the
// channel collection is simply empty.
TEST_F(SystemItems, ARefusedListFailsInitializeButNoSwitchLeavesNoChannels) {
  // Both counts are taken before the attempt, because an open driver holds references that a
  // failed Initialize has to give back completely. Comparing with a baseline avoids assuming what
  // the absolute numbers are.
  const ULONG references = d.object->RefCount();
  const long module_locks = com::ModuleLockCount();
  // The handler answers every source-list request, so it does not matter whether the library's
  // start-up or the tree build asks first. It also stays installed on this simulator for the rest
  // of the test.
  d.harness.sim().SetHandler(sim::Scope::kSystem, code::kRouteSourceList,
                             [](sim::Call& call) { call.status = sim::kStatusNotSupported; });
  EXPECT_EQ(Init(), MakeHresult(0x80044001));
  EXPECT_NE(TakeDescription().find("ZELKScanner: "), std::string::npos);
  EXPECT_EQ(d.object->RefCount(), references);
  EXPECT_EQ(com::ModuleLockCount(), module_locks);
  LONG count = -1;
  // This is the "no connection" error, not an empty collection: after a failed Initialize the
  // driver behaves as if it had never been opened.
  EXPECT_EQ(Get<IZELKScannerEvents>()->get_Count(&count), MakeHresult(0x8004701D));

  // A second simulator is needed because the first still refuses the source list. Opening the same
  // driver object on it also shows that the failed attempt left the object usable.
  testing_support::SimHarness fresh;
  Bstr resource("TCPIP::" + fresh.address() + "::INSTR"), options("DriverSetup=Slots=(1,2)");
  ASSERT_EQ(
      Get<IIviDriver>()->Initialize(resource.Get(), VARIANT_FALSE, VARIANT_FALSE, options.Get()),
      S_OK)
      << TakeDescription();
  EXPECT_EQ(Get<IZELKScannerSwitchChannels>()->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Get<IZELKScannerEvents>()->get_Count(&count), S_OK);
  EXPECT_EQ(count, 16);
  // The local simulator is destroyed when the test body ends, before TearDown runs, so the driver
  // has to let go of it here.
  EXPECT_EQ(Get<IIviDriver>()->Close(), S_OK);
}

// One row per member (or short sequence): what it answers, or how it fails.
TEST_F(SystemItems, SystemBodiesAndItemMembersReachTheModule) {
  ASSERT_EQ(Init(), S_OK) << TakeDescription();
  // These interfaces and items are held across the whole test on purpose: the last part calls the
  // same item pointers after Close to see how detached items answer.
  auto system = Get<IZELKScannerSystem>();
  auto arm = Get<IZELKScannerSystemArm>();
  auto trigger = Get<IZELKScannerSystemTrigger>();
  auto log = Get<IZELKScannerEventLog>();
  auto sources = Get<IZELKScannerArmSources>();
  // Item names are found whatever their letter case: "lxi0" and "LXI2" both work, as do "ALARM0"
  // and "alarm0".
  auto event = ItemOf<IZELKScannerEvents, IZELKScannerEvent>("lxi0");
  auto arm_alarm = ItemOf<IZELKScannerArmAlarms, IZELKScannerArmAlarm>("ALARM0");
  auto trigger_alarm = ItemOf<IZELKScannerTriggerAlarms, IZELKScannerTriggerAlarm>("alarm0");
  auto arm_source = ItemOf<IZELKScannerArmSources, IZELKScannerArmSource>("Immediate");
  auto lan = ItemOf<IZELKScannerTriggerSources, IZELKScannerTriggerSource>("LAN1");
  auto lxi = ItemOf<IZELKScannerArmSources, IZELKScannerArmSource>("LXI2");

  const auto number = [](LONG v) { return std::to_string(v); };
  // Prints the raw number, so true has to be exactly VARIANT_TRUE, shown as -1. A plain 1 would
  // show as "1" and fail the row.
  const auto flag = [](VARIANT_BOOL v) { return std::to_string(v); };
  // The shared start of the message. Each row adds the class and method that refused, which shows
  // how deep the call got before it failed.
  const std::string kNotSupported =
      "ZELKScanner: Does not support this class-compliant feature: method '";
  // A row's call fills the text even when it fails, so the HRESULT and the text are both checked.
  // Out values start at something the row does not expect wherever a getter that writes nothing
  // could otherwise pass.
  struct Row {
    const char* what;
    std::function<HRESULT(std::string*)> call;
    HRESULT hr;
    std::string shown;  // the value read back, or the error's text
  } rows[] = {
      {"LXIDomain keeps the low eight bits",
       [&](std::string* out) {
         LONG v = -1;
         // 300 is 0x12C and its low byte is 0x2C, or 44. The request carries the single byte 2c,
         // so the value is cut before it is sent and not by the module.
         HRESULT hr = system->put_LXIDomain(300);
         if (SUCCEEDED(hr)) hr = system->get_LXIDomain(&v);
         *out = number(v) + " sent " + Sent(code::kSetLxiDomain);
         return hr;
       },
       S_OK, "44 sent 2c"},
      {"WiredOrBiasMode keeps the low eight bits",
       [&](std::string* out) {
         LONG v = -1;
         // 0x1FE is 510 and its low byte is 0xFE. Reading back 254 and not -2 shows that the byte
         // is widened as unsigned.
         HRESULT hr = Get<IZELKScannerEvents>()->put_WiredOrBiasMode(0x1FE);
         if (SUCCEEDED(hr)) hr = Get<IZELKScannerEvents>()->get_WiredOrBiasMode(&v);
         *out = number(v) + " sent " + Sent(code::kSetWiredOrBias);
         return hr;
       },
       S_OK, "254 sent fe"},
      {"the inventory: the chassis, then each slot",
       [&](std::string* out) {
         Bstr text;
         HRESULT hr = system->get_SystemInventory(text.Put());
         // The full text is long, so the row keeps the chassis entry up to the first comma and
         // counts the commas. Eight commas separate nine entries: the chassis and its eight slots.
         const std::string inventory = text.Utf8();
         *out = inventory.substr(0, inventory.find(',')) + " +" +
                std::to_string(std::count(inventory.begin(), inventory.end(), ','));
         return hr;
       },
       S_OK, "KQ5417 8-Slot LXI Switching Mainframe:Rev D:KQ17A00412 +8"},
      {"the 1588 time and the clock's state",
       [&](std::string* out) {
         // The clock moves, so the row checks a range and not a value. The starting -1 values lie
         // outside that range and would show as "not now".
         double seconds = -1, fraction = -1;
         VARIANT_BOOL master = VARIANT_FALSE, synchronized = VARIANT_FALSE;
         auto time = Get<IZELKScannerSystemTime>();
         HRESULT hr = time->GetSystemTime(&seconds, &fraction);
         if (SUCCEEDED(hr)) hr = time->get_IsMaster(&master);
         if (SUCCEEDED(hr)) hr = time->get_IsSynchronized(&synchronized);
         *out = std::string(seconds > 1.6e9 && fraction >= 0 && fraction < 1 ? "now" : "not now") +
                " " + flag(master) + " " + flag(synchronized);
         return hr;
       },
       S_OK, "now -1 -1"},
      {"ArmCount 3 reads back 3",
       [&](std::string* out) {
         LONG v = -1;
         HRESULT hr = arm->put_ArmCount(3);
         if (SUCCEEDED(hr)) hr = arm->get_ArmCount(&v);
         *out = number(v);
         return hr;
       },
       S_OK, "3"},
      {"ArmCount 0 reads back 0",
       [&](std::string* out) {
         // The previous row left the count at 3, so reading 0 proves that zero was stored and not
         // ignored or raised to one.
         LONG v = -1;
         HRESULT hr = arm->put_ArmCount(0);
         if (SUCCEEDED(hr)) hr = arm->get_ArmCount(&v);
         *out = number(v);
         return hr;
       },
       S_OK, "0"},
      {"TriggerCount is not supported and stays 0",
       [&](std::string* out) {
         // Starting from 5 shows that the getter writes 0 to its result even though it returns an
         // error.
         LONG v = 5;
         HRESULT hr = trigger->get_TriggerCount(&v);
         *out = number(v) + " " + TakeDescription();
         return hr;
       },
       MakeHresult(0x80047011),
       "0 " + kNotSupported + "ImpScannerSystemTrigger::get_TriggerCount'."},
      {"put_TriggerCount is not supported",
       [&](std::string* out) {
         HRESULT hr = trigger->put_TriggerCount(2);
         *out = TakeDescription();
         return hr;
       },
       MakeHresult(0x80047011), kNotSupported + "ImpScannerSystemTrigger::put_TriggerCount'."},
      {"TriggerSource software reads back Software",
       [&](std::string* out) {
         // The name is accepted in any case but comes back in the library's own spelling, not as
         // the client typed it.
         Bstr in("software"), back;
         HRESULT hr = trigger->put_TriggerSource(in.Get());
         if (SUCCEEDED(hr)) hr = trigger->get_TriggerSource(back.Put());
         *out = back.Utf8();
         return hr;
       },
       S_OK, "Software"},
      {"TriggerSource BPL3 is refused with the library's text",
       [&](std::string* out) {
         Bstr in("BPL3");
         HRESULT hr = trigger->put_TriggerSource(in.Get());
         *out = TakeDescription();
         return hr;
       },
       MakeHresult(0x80044001), "ZELKScanner: The specified event source is not valid."},
      {"event log enabled, cleared, empty",
       [&](std::string* out) {
         VARIANT_BOOL on = VARIANT_FALSE;
         LONG entries = -1;
         Bstr entry;
         // The argument is 1, not VARIANT_TRUE, yet -1 is read back: a nonzero value counts as
         // true and is returned in the standard form. Clear comes before the count so that earlier
         // entries cannot disturb the 0.
         HRESULT hr = log->put_Enabled(1);
         if (SUCCEEDED(hr)) hr = log->get_Enabled(&on);
         if (SUCCEEDED(hr)) hr = log->Clear();
         if (SUCCEEDED(hr)) hr = log->get_EntryCount(&entries);
         // An empty log still succeeds and hands out an allocated empty string. A null BSTR also
         // reads as empty text, so the pointer itself is checked to tell the two apart.
         if (SUCCEEDED(hr)) hr = log->GetNextEntry(entry.Put());
         *out = flag(on) + " " + number(entries) + " '" + entry.Utf8() + "'" +
                (entry.Get() != nullptr ? " new" : " null");
         return hr;
       },
       S_OK, "-1 0 '' new"},
      {"OverflowMode Override",
       [&](std::string* out) {
         ZELKScannerSystemEventLogOverflowEnum mode{};
         HRESULT hr = log->put_OverflowMode(ZELKScannerSystemEventLogOverflowOverride);
         if (SUCCEEDED(hr)) hr = log->get_OverflowMode(&mode);
         *out = number(mode);
         return hr;
       },
       S_OK, "1001"},
      {"OrEnabled true reads back true",
       [&](std::string* out) {
         VARIANT_BOOL on = VARIANT_FALSE;
         HRESULT hr = sources->put_OrEnabled(VARIANT_TRUE);
         if (SUCCEEDED(hr)) hr = sources->get_OrEnabled(&on);
         *out = flag(on);
         return hr;
       },
       S_OK, "-1"},
      {"the four DisableAll",
       [&](std::string* out) {
         HRESULT hr = Get<IZELKScannerEvents>()->DisableAll();
         if (SUCCEEDED(hr)) hr = Get<IZELKScannerTriggerAlarms>()->DisableAll();
         if (SUCCEEDED(hr)) hr = Get<IZELKScannerArmAlarms>()->DisableAll();
         if (SUCCEEDED(hr)) hr = sources->DisableAll();
         *out = "";
         return hr;
       },
       S_OK, ""},
      {"an event takes the scan's list-complete signal",
       [&](std::string* out) {
         Bstr in("ScanListComplete"), back;
         HRESULT hr = event->put_Source(in.Get());
         if (SUCCEEDED(hr)) hr = event->get_Source(back.Put());
         *out = back.Utf8();
         return hr;
       },
       S_OK, "ScanListComplete"},
      {"an event refuses a backplane source and keeps its own",
       [&](std::string* out) {
         // Depends on the row before, which set ScanListComplete. The error text is taken before
         // the source is read back, since a further call could replace it. The HRESULT equals that
         // of the refused trigger source above, so the text alone shows that a different rule
         // refused this one.
         Bstr in("BPL3"), back;
         HRESULT hr = event->put_Source(in.Get());
         *out = TakeDescription();
         (void)event->get_Source(back.Put());
         *out += " / " + back.Utf8();
         return hr;
       },
       MakeHresult(0x80044001),
       "ZELKScanner: Driver error code 0x80074003 : Operations using or properties containing "
       "Backplane Sources (BPLx) are disallowed in the Scanner driver. Use the System driver "
       "instead. / ScanListComplete"},
      {"an event's drive mode",
       [&](std::string* out) {
         ZELKScannerSystemEventDriveModeEnum mode{};
         HRESULT hr = event->put_DriveMode(ZELKScannerSystemEventDriveModeWiredOr);
         if (SUCCEEDED(hr)) hr = event->get_DriveMode(&mode);
         *out = number(mode);
         return hr;
       },
       S_OK, "2"},
      {"arm and trigger alarms of one name share the chassis alarm",
       [&](std::string* out) {
         double period = 0;
         // Written through the arm alarm and read through the trigger alarm. 0.25 is exact in
         // binary, so comparing the printed text is reliable.
         HRESULT hr = arm_alarm->put_Period(0.25);
         if (SUCCEEDED(hr)) hr = trigger_alarm->get_Period(&period);
         *out = std::to_string(period);
         return hr;
       },
       S_OK, std::to_string(0.25)},
      {"a trigger alarm's Configure keeps its Enabled state",
       [&](std::string* out) {
         VARIANT_BOOL on = VARIANT_FALSE;
         LONG repeat = 0;
         HRESULT hr = trigger_alarm->put_Enabled(VARIANT_TRUE);
         // Configure takes no enabled argument, so it has to preserve the state set just before.
         // Its last argument, 4, is read back as the repeat count through the arm alarm, because
         // both items stand for one alarm.
         if (SUCCEEDED(hr)) hr = trigger_alarm->Configure(1.0, 0.5, 2.0, 4);
         if (SUCCEEDED(hr)) hr = trigger_alarm->get_Enabled(&on);
         if (SUCCEEDED(hr)) hr = arm_alarm->get_RepeatCount(&repeat);
         *out = flag(on) + " " + number(repeat);
         return hr;
       },
       S_OK, "-1 4"},
      {"a built-in arm source not in use is not enabled",
       [&](std::string* out) {
         VARIANT_BOOL on = VARIANT_TRUE;
         HRESULT hr = sources->DisableAll();
         if (SUCCEEDED(hr)) hr = arm_source->get_Enabled(&on);
         *out = flag(on);
         return hr;
       },
       S_OK, "0"},
      {"an arm source's Configure enables, then fails on the detection",
       [&](std::string* out) {
         // The row before disabled every arm source, so the -1 at the end comes from this call:
         // the enable is not rolled back when the detection step fails.
         VARIANT_BOOL on = VARIANT_FALSE;
         HRESULT hr = lxi->Configure(VARIANT_TRUE, ZELKScannerSystemArmSourceDetectionHigh);
         *out = TakeDescription();
         (void)lxi->get_Enabled(&on);
         *out += " / " + flag(on);
         return hr;
       },
       MakeHresult(0x80047011), kNotSupported + "ImpScannerSystemArmSource::put_Detection'. / -1"},
      {"a trigger source's Configure is not supported",
       [&](std::string* out) {
         // The message names Configure itself, so this call is refused as a whole. The arm
         // source's Configure above gets as far as its detection setter.
         HRESULT hr = lan->Configure(0.5, ZELKScannerSystemTriggerSourceDetectionFall);
         *out = TakeDescription();
         return hr;
       },
       MakeHresult(0x80047011), kNotSupported + "ImpScannerSystemTriggerSource::Configure'."},
      {"a null filter reaches the source as the empty text",
       [&](std::string* out) {
         Bstr set("abc"), back;
         // A real text is stored first; otherwise an empty answer could simply mean that the
         // filter had never been set.
         HRESULT hr = lan->put_Filter(set.Get());
         if (SUCCEEDED(hr)) hr = lan->put_Filter(nullptr);
         if (SUCCEEDED(hr)) hr = lan->get_Filter(back.Put());
         *out = "'" + back.Utf8() + "'";
         return hr;
       },
       S_OK, "''"},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string shown;
    // The streamed description is evaluated only when the comparison fails, so it does not disturb
    // rows that fetch the error text themselves. The call must precede the next check because it
    // fills the text.
    EXPECT_EQ(row.call(&shown), row.hr) << TakeDescription();
    EXPECT_EQ(shown, row.shown);
  }

  // Closed, the driver leaves every item detached: nothing reaches the module.
  ASSERT_EQ(Get<IIviDriver>()->Close(), S_OK);
  // Whatever Close itself sent is dropped, so the final emptiness check speaks for the detached
  // calls alone.
  d.harness.sim().ClearRequests();
  // One call for each kind of item. The null event id gives the same connection error as the
  // others, so the missing connection is what gets reported, not the argument.
  const std::function<HRESULT()> detached[] = {
      [&] { return event->put_DriveMode(ZELKScannerSystemEventDriveModeOff); },
      [&] { return arm_alarm->put_Enabled(VARIANT_TRUE); },
      [&] { return trigger_alarm->Configure(1.0, 0.0, 1.0, 1); },
      [&] { return arm_source->put_Enabled(VARIANT_TRUE); },
      [&] { return lan->put_EventId(nullptr); },
  };
  for (const auto& call : detached) {
    EXPECT_EQ(call(), MakeHresult(0x8004701D));
    EXPECT_EQ(TakeDescription(),
              "ZELKScanner: A connection to the instrument has not been established.");
  }
  EXPECT_TRUE(d.harness.sim().requests().empty());
}

}  // namespace
