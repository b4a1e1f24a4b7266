// The driver's collections and items over a scripted switch facade whose channel names a test
// chooses: name resolution on a built tree (trimming, letter case, "!!", virtual names from the
// configuration store, one-item collections), the index rules, the tree build's listing
// failures, and the items' life past Close and past their driver.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/com/rep_cap_items.h"
#include "driver/com/server.h"
#include "driver/com/zelk_scanner.h"
#include "platform/com/errorinfo.h"
#include "tests/com/fake_scanner.h"
#include "tests/com/sim_driver.h"
#include "tests/support/config_store_fake.h"

namespace {

using com_test::FakeLibrary;
using com_test::FakeScanner;
using com_test::kNotConnected;

// The hex literals exceed 0x7FFFFFFF and are therefore unsigned, so each needs the cast to become
// a negative, failing HRESULT.
constexpr HRESULT kUnknownPhysical = static_cast<HRESULT>(0x80047067);
constexpr HRESULT kInvalidValue = static_cast<HRESULT>(0x80047010);
constexpr HRESULT kUnknownName = static_cast<HRESULT>(0x80047065);

// What the scripted channels list and answer.
struct ChannelScript {
  std::vector<std::string> names;  // listed, in order
  // Since an empty list falls back to names, a script that should find no channel at all must list
  // some other name here.
  std::vector<std::string> known;  // found by get_Item (the listed ones when empty)
  std::optional<ZELKException> count_failure;
  // The index is 1-based, as get_Name receives it: {3, e} lets the first two names through and
  // throws on the third.
  std::optional<std::pair<int, ZELKException>> name_failure;  // index, exception
  // Filled by ScriptChannel's flag methods alone; counting, naming and get_Item leave no entry.
  std::vector<std::string> calls;                             // "<name> <operation>"
};

// MakeScript takes no arguments, so the scripted objects reach their script and library through
// these two globals. SetUp resets both, which keeps one test's names and failures out of the next.
ChannelScript script;
FakeLibrary library;

// Takes the code unsigned so that tests can write it as plain hex; the exception itself stores it
// as a signed 32-bit value.
ZELKException Raised(std::uint32_t code, std::string text = {}) {
  return ZELKException(static_cast<std::int32_t>(code), std::move(text));
}

class ScriptChannel : public LibScannerSwitchChannel {
 public:
  explicit ScriptChannel(std::string name) : name_(std::move(name)) {}
  std::int32_t put_IsConfigurationChannel(bool v) override { return Note("put_Config", v); }
  std::int32_t get_IsConfigurationChannel(bool* v) override { return Get("get_Config", v); }
  std::int32_t put_IsSourceChannel(bool v) override { return Note("put_Source", v); }
  std::int32_t get_IsSourceChannel(bool* v) override { return Get("get_Source", v); }

 private:
  // op + 4 skips the "put_" or "get_" prefix, so "put_Source" and "get_Source" share the flag
  // "Source". An operation name passed here must start with a prefix of exactly four characters.
  std::int32_t Note(const char* op, bool v) {
    script.calls.push_back(name_ + " " + op + (v ? " true" : " false"));
    flags_[op + 4] = v;
    return 0;
  }
  // A flag that was never put reads as false, because the map lookup creates a missing entry with
  // that value.
  std::int32_t Get(const char* op, bool* v) {
    script.calls.push_back(name_ + " " + op);
    *v = flags_[op + 4];
    return 0;
  }
  std::string name_;
  std::map<std::string, bool> flags_;
};

class ScriptChannels : public LibScannerSwitchChannels {
 public:
  // The match is exact, with no trimming or case folding, so a caller must pass the name as it was
  // listed. An unknown name throws instead of returning null.
  LibScannerSwitchChannel* get_Item(const std::string& name) override {
    const auto& known = script.known.empty() ? script.names : script.known;
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      throw Raised(0x80047065, "Unknown name in selector.");
    }
    // Channels are made on first use and stay owned by the map, so the returned pointer lasts as
    // long as this object. A name dropped from known and later restored gets its old channel back,
    // flags included.
    auto& channel = channels_[name];
    if (!channel) channel = std::make_unique<ScriptChannel>(name);
    return channel.get();
  }
  // Index 1 is names[0]. Index 0 would wrap to a huge value after the subtraction, and at() would
  // then throw std::out_of_range. A scripted failure is checked first, so it may sit on any index.
  std::int32_t get_Name(std::int32_t index, std::string* val) override {
    if (script.name_failure && script.name_failure->first == index) {
      throw script.name_failure->second;
    }
    *val = script.names.at(static_cast<std::size_t>(index) - 1);
    return 0;
  }
  std::int32_t get_Count(std::int32_t* val) override {
    if (script.count_failure) throw *script.count_failure;
    *val = static_cast<std::int32_t>(script.names.size());
    return 0;
  }

 private:
  std::map<std::string, std::unique_ptr<ScriptChannel>> channels_;
};

class ScriptSwitch : public LibScannerSwitch {
 public:
  // The base class exposes its collection as a pointer; it refers to a member, so it stays valid
  // exactly as long as this switch.
  ScriptSwitch() { Channels = &channels_; }
  std::int32_t ExternalConnection(const std::string&, const std::string&) override { return 0; }
  std::int32_t AddPathLevelExcludeList(const std::string&, const std::string&) override {
    return 0;
  }
  std::int32_t RemovePathLevelExcludeList(const std::string&) override { return 0; }

 private:
  ScriptChannels channels_;
};

class ScriptScanner : public FakeScanner {
 public:
  ScriptScanner() : FakeScanner(&library) { Switch = &switch_; }

 private:
  ScriptSwitch switch_;
};

// Hands out a new object that nothing here keeps, so the receiver has to delete it; the checks
// that library.alive drops to 0 rely on that.
LibScanner* MakeScript() { return new ScriptScanner; }

using com_test::TakeDescription;

// COM guarantees that asking one object for IUnknown yields the same pointer through any of its
// interfaces. Other interface pointers to one object may differ, so tests compare these results
// instead. Null gives null.
ComPtr<IUnknown> Identity(IUnknown* p) {
  ComPtr<IUnknown> unknown;
  if (p != nullptr) {
    EXPECT_EQ(p->QueryInterface(IUnknown::kIid, unknown.PutVoid()), S_OK);
  }
  return unknown;
}

class Collections : public ::testing::Test {
 protected:
  void SetUp() override {
    com::EnterServerClasses();
    script = {};
    library = {};
    // The factory is replaced before the driver exists, and the previous one is kept for TearDown
    // to put back.
    previous_ = com::SetLibraryFactory(&MakeScript);
    ASSERT_EQ(ComObject<ZELKScanner>::CreateInstance(driver.Put()), S_OK);
    ASSERT_EQ(driver->QueryInterface(IZELKScannerSwitchChannels::kIid, channels.PutVoid()), S_OK);
  }
  // Close has to come before the last release, because a connected driver and its items hold each
  // other alive. Its result is ignored since many tests have closed already, and driver may be
  // null when a test released it or SetUp failed.
  void TearDown() override {
    channels.Reset();
    if (driver.Get() != nullptr) (void)Driver()->Close();
    driver.Reset();
    com::SetLibraryFactory(previous_);
  }

  // Returns a counted reference that goes at the end of the calling statement when used as a
  // temporary, so it does not disturb later reference counts.
  ComPtr<IIviDriver> Driver() {
    ComPtr<IIviDriver> d;
    EXPECT_EQ(driver->QueryInterface(IIviDriver::kIid, d.PutVoid()), S_OK);
    return d;
  }
  // The resource is either a descriptor, as in the default, or a session name such as "Bench",
  // which needs a registered store. The two flags decline the identity query and the reset.
  HRESULT Init(const std::string& resource = "TCPIP::127.0.31.2::INSTR") {
    Bstr r(resource), o("");
    return Driver()->Initialize(r.Get(), VARIANT_FALSE, VARIANT_FALSE, o.Get());
  }
  // The item the driver built at `index` (0-based), by its COM identity.
  ComPtr<IUnknown> Built(std::size_t index) {
    const auto& items = driver->ChildNodes().at("ZELKScannerSwitchChannel");
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(items.at(index)->QueryInterface(IUnknown::kIid, unknown.PutVoid()), S_OK);
    return unknown;
  }
  ComPtr<IZELKScannerSwitchChannel> Item(const std::string& name, HRESULT expected = S_OK) {
    Bstr text(name);
    ComPtr<IZELKScannerSwitchChannel> item;
    EXPECT_EQ(channels->get_Item(text.Get(), item.Put()), expected) << "'" << name << "'";
    return item;
  }
  LONG Count() {
    // Starts at -1, which no real count can be, so a call that succeeds without writing its result
    // shows up.
    LONG count = -1;
    EXPECT_EQ(channels->get_Count(&count), S_OK);
    return count;
  }

  ComPtr<ComObject<ZELKScanner>> driver;
  ComPtr<IZELKScannerSwitchChannels> channels;
  // A configuration store whose session "Bench" names the virtual channel "Mine" for CH2.
  testing_support::StoreContents store = [] {
    testing_support::StoreContents contents;
    testing_support::StoreSession session;
    session.descriptor = "TCPIP::127.0.31.2::INSTR";
    session.virtual_names = {{"Mine", "CH2", {}}};
    contents.sessions["Bench"] = session;
    return contents;
  }();

 private:
  com::LibraryFactory previous_ = nullptr;
};

TEST_F(Collections, NamesResolveTrimmedThroughVirtualNamesAndWithoutRegardToCase) {
  // Must be in place before Init("Bench"), and stays registered until the end of the test.
  testing_support::RegisteredStore registered(store);

  constexpr int kNone = -1;
  struct Case {
    std::string name;
    int index;  // of the built item, kNone: message 0x24
  };
  // In the first tree "CH2" and "ch2" differ only in case, and each spelling yields index 1: the
  // earlier listed item wins. "x!!CH1" yields 0, so the text before "!!" is not checked. An empty
  // or blank name yields the item only in a collection of exactly one.
  struct Tree {
    std::vector<std::string> names;
    std::vector<Case> cases;
    HRESULT null_name;  // a null BSTR is the empty name
  } trees[] = {
      // clang-format off
      {{"CH1", "CH2", "ch2"},
       {{"CH1", 0}, {" \tCH1 \r\n", 0}, {"ch1", 0}, {"CH2", 1}, {"ch2", 1}, {"Ch2", 1},
        {"x!!CH1", 0}, {"SwitchChannel!!ch1", 0}, {"Mine", 1}, {"  mINE ", 1}, {"", kNone},
        {"   ", kNone}, {"CH3", kNone}, {"CH1 CH2", kNone}, {"!!", kNone}},
       kUnknownPhysical},
      {{"only"}, {{"", 0}, {" \t ", 0}, {"ONLY", 0}, {"other", kNone}}, S_OK},
      {{}, {{"", kNone}, {"CH1", kNone}}, kUnknownPhysical},
      // clang-format on
  };
  // One driver serves all the trees. The names are set before Init because the items are built
  // while connecting, and Close ends each round so that the next one builds afresh.
  for (const Tree& tree : trees) {
    SCOPED_TRACE(tree.names.size());
    script.names = tree.names;
    ASSERT_EQ(Init("Bench"), S_OK) << TakeDescription();
    EXPECT_EQ(Count(), static_cast<LONG>(tree.names.size()));
    for (const Case& c : tree.cases) {
      SCOPED_TRACE("'" + c.name + "'");
      ComPtr<IZELKScannerSwitchChannel> item =
          Item(c.name, c.index == kNone ? kUnknownPhysical : S_OK);
      if (c.index == kNone) {
        EXPECT_EQ(item.Get(), nullptr);
        EXPECT_EQ(TakeDescription(), "ZELKScanner: Unknown physical repeated capability selector.");
      } else {
        // Compares identities, so a second object with the same name would not pass.
        EXPECT_EQ(Identity(item.Get()).Get(), Built(static_cast<std::size_t>(c.index)).Get());
      }
    }
    ComPtr<IZELKScannerSwitchChannel> item;
    EXPECT_EQ(channels->get_Item(nullptr, item.Put()), tree.null_name);
    ASSERT_EQ(Driver()->Close(), S_OK);
  }
  EXPECT_TRUE(script.calls.empty()) << "resolving a name asks the library nothing";
}

TEST_F(Collections, NamesByIndexShowVirtualNamesAndRefuseIndexesOutOfRange) {
  testing_support::RegisteredStore registered(store);
  script.names = {"CH1", "CH2"};
  ASSERT_EQ(Init("Bench"), S_OK) << TakeDescription();

  // CH2 has a virtual name in the store and is shown under it; CH1 has none and keeps its physical
  // name.
  const std::pair<LONG, std::string> names[] = {{1, "CH1"}, {2, "Mine"}};
  for (const auto& [index, name] : names) {
    Bstr text;
    EXPECT_EQ(channels->get_Name(index, text.Put()), S_OK);
    EXPECT_EQ(text.Utf8(), name);
  }
  // Covers both edges of the 1-based range 1..2, a negative value and the smallest LONG, from
  // which subtracting 1 would overflow.
  for (LONG index : {0, -1, 3, static_cast<LONG>(0x80000000)}) {
    SCOPED_TRACE(index);
    Bstr text;
    EXPECT_EQ(channels->get_Name(index, text.Put()), kInvalidValue);
    EXPECT_EQ(text.Get(), nullptr);
    EXPECT_EQ(TakeDescription(), "ZELKScanner: Invalid value '" + std::to_string(index) +
                                     "' for method 'get_Name', parameter 'Index'.");
  }
}

// Listing the switch channels ends quietly only when the switch part is not in use; any other
// failure, while counting or naming, fails Initialize and leaves no item and no reference
// behind.
TEST_F(Collections, ListingFailuresFailInitializeUnlessNoSwitchIsInUse) {
  // Both baselines are taken before the first connection, while the fixture already holds its own
  // references; each round must return to exactly these numbers.
  const ULONG references = driver->RefCount();
  const long module_locks = com::ModuleLockCount();
  struct Case {
    const char* name;
    std::optional<ZELKException> count_failure;
    std::optional<std::pair<int, ZELKException>> name_failure;
    HRESULT hr;
    LONG count;  // after a successful Initialize
  } cases[] = {
      {"count: no switch in use", Raised(0x8004701D), {}, S_OK, 0},
      {"third name: no switch in use", {}, {{3, Raised(0x8004701D)}}, S_OK, 2},
      {"count refused by the instrument",
       Raised(0x80038004, "Busy."),
       {},
       MakeHresult(0x80044001),
       0},
      {"second name: out of memory", {}, {{2, Raised(0x80047056)}}, MakeHresult(0x80047056), 0},
      {"first name: unknown", {}, {{1, Raised(0x80047065)}}, kUnknownName, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Four names are listed so that a failure on the third leaves two items already built. With
    // 0x8004701D those two stay and Count is 2; a failure with another code on the second name has
    // to discard the first item.
    script.names = {"CH1", "CH2", "CH3", "CH4"};
    // Both failures are assigned every round, which also clears the one left by the previous case.
    script.count_failure = c.count_failure;
    script.name_failure = c.name_failure;
    ASSERT_EQ(Init(), c.hr) << TakeDescription();
    if (SUCCEEDED(c.hr)) {
      EXPECT_EQ(Count(), c.count);
      ASSERT_EQ(Driver()->Close(), S_OK);
    } else {
      LONG count = -1;
      // After a failed Initialize the collection answers as not connected, rather than reporting
      // zero items.
      EXPECT_EQ(channels->get_Count(&count), kNotConnected);
    }
    EXPECT_EQ(driver->RefCount(), references);
    EXPECT_EQ(com::ModuleLockCount(), module_locks) << "every item made is gone";
  }
}

TEST_F(Collections, AnItemAsksTheLibraryByNameOnEveryCall) {
  script.names = {"CH1", "CH2"};
  ASSERT_EQ(Init(), S_OK) << TakeDescription();
  ComPtr<IZELKScannerSwitchChannel> first = Item("ch1");
  ComPtr<IZELKScannerSwitchChannel> again = Item("CH1");
  EXPECT_EQ(first.Get(), again.Get());

  // The characteristics are the same object, reached without the library.
  ComPtr<IZELKScannerSwitchChannelCharacteristics> characteristics;
  ASSERT_EQ(first->get_Characteristics(characteristics.Put()), S_OK);
  EXPECT_EQ(Identity(characteristics.Get()).Get(), Identity(first.Get()).Get());
  EXPECT_TRUE(script.calls.empty());

  // VARIANT_BOOL 1 is true; a flag reads back as -1.
  EXPECT_EQ(first->put_IsSourceChannel(1), S_OK);
  VARIANT_BOOL on = VARIANT_FALSE;
  EXPECT_EQ(first->get_IsSourceChannel(&on), S_OK);
  EXPECT_EQ(on, VARIANT_TRUE);
  // The item was looked up as "ch1", yet the library is asked for the listed name "CH1".
  EXPECT_EQ(script.calls, (std::vector<std::string>{"CH1 put_Source true", "CH1 get_Source"}));

  // A name the library no longer knows fails with message 0x22 naming the item interface; the
  // item stays and answers again once the name is known.
  script.known = {"CH2"};
  EXPECT_EQ(first->put_IsConfigurationChannel(VARIANT_TRUE), kUnknownName);
  ComPtr<IErrorInfo> info;
  // GetErrorInfo also clears the thread's error object, so the interface id and the description
  // are both read from this one.
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  GUID iid{};
  info->GetGUID(&iid);
  EXPECT_EQ(iid, IZELKScannerSwitchChannel::kIid);
  Bstr text;
  info->GetDescription(text.Put());
  EXPECT_EQ(text.Utf8(), "ZELKScanner: Unknown name in selector.");
  script.known = {};
  EXPECT_EQ(first->put_IsConfigurationChannel(VARIANT_TRUE), S_OK);

  ComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(first->QueryInterface(ISupportErrorInfo::kIid, support.PutVoid()), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IZELKScannerSwitchChannel::kIid), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IZELKScannerSwitchChannelCharacteristics::kIid),
            S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IUnknown::kIid), S_FALSE);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IZELKScannerEvent::kIid), S_FALSE);
}

// The source of the calling thread's error information, taken ("" when there is none).
std::string TakeSource() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) != S_OK) return "";
  Bstr source;
  info->GetSource(source.Put());
  return source.Utf8();
}

// Close detaches the items: held on, they answer 0x8004701D, also once their driver is gone,
// with the same error source as the driver's own errors, and a new Initialize builds new ones.
TEST_F(Collections, ItemsHeldPastCloseAndPastTheirDriverAreDetached) {
  script.names = {"CH1"};
  ASSERT_EQ(Init(), S_OK);
  ComPtr<IZELKScannerSwitchChannel> old = Item("CH1");
  ComPtr<IZELKScannerSwitchChannelCharacteristics> characteristics;
  ASSERT_EQ(old->get_Characteristics(characteristics.Put()), S_OK);
  ASSERT_EQ(Driver()->Close(), S_OK);
  LONG count = 0;
  ASSERT_EQ(channels->get_Count(&count), kNotConnected);
  const std::string driver_source = TakeSource();
  ASSERT_EQ(driver_source, "ZELKScanner.ZELKScanner.1");

  // Run twice, once with the driver still there and once after it is gone. The values are preset
  // so that an unwanted write would show.
  auto detached = [&] {
    VARIANT_BOOL on = VARIANT_TRUE;
    EXPECT_EQ(old->get_IsSourceChannel(&on), kNotConnected);
    EXPECT_EQ(on, VARIANT_TRUE) << "nothing written";
    // Taking the source removes the first error, so the description below can only come from the
    // get_DCVoltageMax call.
    EXPECT_EQ(TakeSource(), driver_source);
    double volts = 7.0;
    EXPECT_EQ(characteristics->get_DCVoltageMax(&volts), kNotConnected);
    EXPECT_EQ(TakeDescription(),
              "ZELKScanner: A connection to the instrument has not been established.");
  };
  detached();

  ASSERT_EQ(Init(), S_OK);
  // The old item is still held, so its address cannot be reused and the comparison does prove that
  // a new object was built.
  EXPECT_NE(Identity(Item("CH1").Get()).Get(), Identity(old.Get()).Get());
  ASSERT_EQ(Driver()->Close(), S_OK);

  // The collection pointer is an interface of the driver, so it has to go as well before the
  // driver can be destroyed.
  channels.Reset();
  driver.Reset();
  EXPECT_EQ(library.alive, 0) << "the driver went with its last reference";
  detached();
  EXPECT_TRUE(script.calls.empty());
}

// Released without Close, a driver and its items keep each other alive until Close.
TEST_F(Collections, ADriverReleasedWithoutCloseLivesOnWithItsItems) {
  script.names = {"CH1"};
  ASSERT_EQ(Init(), S_OK);
  // A plain pointer without a reference; it stays valid after the releases below only because the
  // connected items keep the driver alive.
  ComObject<ZELKScanner>* raw = driver.Get();
  ComPtr<IZELKScannerSwitchChannel> item = Item("CH1");
  channels.Reset();
  driver.Reset();
  EXPECT_EQ(library.alive, 1);
  EXPECT_EQ(item->put_IsSourceChannel(VARIANT_TRUE), S_OK);

  driver = raw;  // the test's own way back to it
  // Close breaks the mutual hold, so the Reset that follows destroys the driver even though item
  // is still held.
  ASSERT_EQ(Driver()->Close(), S_OK);
  driver.Reset();
  EXPECT_EQ(library.alive, 0);
}

}  // namespace
