// A driver class for the framework tests: a driver object and two item classes over the
// template layers, overrides that do what the test scripts, and hand-written COM wrappers for
// the members the tests call (the put_ members and Reset, reached through QueryInterface).
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/framework/driver.h"
#include "driver/framework/method_trace.h"
#include "platform/com/classes.h"
#include "platform/com/errorinfo.h"

namespace framework_test {

// The whole of a file ("" when it cannot be read).
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that could not be opened gives no characters, so the result is an empty string. Binary
  // mode keeps the line ends as they are on disk.
  text << in.rdbuf();
  return text.str();
}

inline constexpr CLSID kTestDriverClass = MakeGuid("{5E1C0A00-7E57-4D00-8000-00000000D001}");

// Inline, so all source files of the test program share one counter. It counts items of every
// class together, which is why tests compare it with a starting value.
inline std::atomic<int> live_items{0};

// An item class; Tag names it.
template <const char* Name>
class TestItem : public _RepCap<TestItem<Name>> {
 public:
  // Counting in the constructor and destructor follows the object itself and not its references,
  // so an item kept alive by a forgotten reference shows up as a difference.
  TestItem() { ++live_items; }
  ~TestItem() override { --live_items; }

  // The table is static because the returned span only points at it.
  static std::span<const InterfaceEntry> InterfaceTable() {
    static constexpr InterfaceEntry table[] = {InterfaceEntry::Of<TestItem, ISupportErrorInfo>()};
    return table;
  }
  std::string GetClassName() override { return Name; }

  // Creates an item with one reference; null when the script says creation fails.
  static CNode* Create() {
    // The request to fail is used up by the creation it refuses, so the next one succeeds again.
    if (fail_next_creation) {
      fail_next_creation = false;
      return nullptr;
    }
    // The plain pointer carries the new item's one reference to the caller, who has to release it.
    // A failed creation gives null, just as the scripted failure does.
    ComObject<TestItem>* item = nullptr;
    if (FAILED(ComObject<TestItem>::CreateInstance(&item))) return nullptr;
    return item;
  }

  // A wrapped item method: runs `body` under the item's lock with its context pushed on the
  // driver's stack.
  HRESULT Call(const CCallContext& context, const std::function<HRESULT()>& body) {
    // The barrier lies outside the scope object: if the body throws, the context is popped and the
    // lock released before the exception is turned into a result code.
    return ExceptionBarrier([&]() -> HRESULT {
      CallScope scope(this->ObjectLock(), this->GetDriver(), context);
      return body();
    });
  }

  // Each instantiation has its own flag, so setting it on TestChannel does not affect TestEvent.
  static inline bool fail_next_creation = false;
};

// Named arrays because a string literal cannot be a template argument. The same text is the class
// name of the item, its key in `names` and in the child map, and the front part of full names such
// as "TestChannel[CH1]".
inline constexpr char kChannelClass[] = "TestChannel";
inline constexpr char kEventClass[] = "TestEvent";
using TestChannel = TestItem<kChannelClass>;
using TestEvent = TestItem<kEventClass>;

// A driver whose behaviour is set through public fields. The base class does the real work, while
// the overrides log that they ran and return what the script says. Tests reach protected state
// through the small setters, and they run code as a client would through Call, which adds the
// lock, the context, the trace and the exception barrier.
class TestDriver : public _Driver<TestDriver>, public IIviDriverOperation, public IIviDriverUtility {
 public:
  static std::span<const InterfaceEntry> InterfaceTable() {
    static constexpr InterfaceEntry table[] = {
        InterfaceEntry::Of<TestDriver, IIviDriverOperation>(),
        InterfaceEntry::Of<TestDriver, IIviDriverUtility>(),
        InterfaceEntry::Of<TestDriver, ISupportErrorInfo>(),
    };
    return table;
  }

  // ---- Script ----
  HRESULT create_result = S_OK;
  HRESULT names_result = S_OK;           // GetPhysicalRepCapNames
  HRESULT reset_result = S_OK;           // the Reset body
  std::map<std::string, std::vector<std::string>> names;  // class -> physical names
  std::vector<std::string> log;          // the overrides and wrapper bodies that ran
  std::function<HRESULT()> reset_body;   // replaces the Reset body when set

  // The driver information and the error reporter are set up before the base version runs, so they
  // are already there if it needs them. The reporter keeps this driver's address but is owned by
  // the driver, so it does not outlive it.
  HRESULT FinalConstruct() override {
    driverInfo.softwareModuleName = "ZELKScanner";
    driverInfo.identifier = "ZELKScanner";
    driverInfo.revision = "3.13.0.0";
    driverInfo.defaultModel = "kq5417-dmm";
    driverInfo.coercionRecordLimit = 3;
    reporter_ = std::make_unique<CZELKScannerErrorReporter>(kTestDriverClass, this);
    return _Driver<TestDriver>::FinalConstruct();
  }
  // Logged before the scripted result is returned, so a failing creation still appears in the log.
  HRESULT CreateImplementation() override {
    log.push_back("CreateImplementation");
    return create_result;
  }
  void ReleaseImplementation() override { log.push_back("ReleaseImplementation"); }
  HRESULT OpenSession() override {
    log.push_back("OpenSession");
    return S_OK;
  }
  HRESULT CloseSession() override {
    log.push_back("CloseSession");
    return S_OK;
  }
  // No I/O session: the library polls the instrument's status itself.
  HRESULT ClearStatus() override { return S_OK; }
  // Leaves the identity fields alone, so the model stays what it was before the query, such as one
  // given through SetModel.
  HRESULT QueryInstrumentIdentity() override {
    log.push_back("QueryInstrumentIdentity");
    return S_OK;
  }
  HRESULT CloseNode() override {
    log.push_back("CloseNode");
    return S_OK;
  }
  IErrorReporter* GetErrorReporter() override { return reporter_.get(); }
  // A test's session when one is set, else none (as every driver of this framework).
  IFormattedIoSession* io_session = nullptr;
  // With a test session set, *result is not written, so a caller has to give it a starting value.
  // Without one, the base version supplies the error.
  IFormattedIoSession* GetIoSession(HRESULT* result) override {
    if (io_session != nullptr) return io_session;
    return CDriver::GetIoSession(result);
  }
  std::string GetClassName() override { return "ZELKScanner"; }
  // The table ends with a null pointer, which is how its reader finds the end, so new classes go
  // before it. The order matters: channels are built first, and a failure there leaves the events
  // unbuilt. Everything is static because the caller receives only a pointer.
  const RepCapClassEntry* const* GetRepCapClassTable() override {
    static const RepCapClassEntry channel{kChannelClass, nullptr, &TestChannel::Create};
    static const RepCapClassEntry event{kEventClass, nullptr, &TestEvent::Create};
    static const RepCapClassEntry* const table[] = {&channel, &event, nullptr};
    return table;
  }
  // Appends to the output rather than replacing it. A class that is not in the script is not an
  // error: it succeeds and adds no names, which leads to an empty list of items.
  HRESULT GetPhysicalRepCapNames(const std::string& class_name,
                                 std::vector<std::string>* out) override {
    if (FAILED(names_result)) return names_result;
    auto it = names.find(class_name);
    if (it != names.end()) out->insert(out->end(), it->second.begin(), it->second.end());
    return S_OK;
  }
  void OnReset() override { log.push_back("OnReset"); }

  // ---- Test access to the root's state ----
  // What Initialize will do around the tree: mark initialised and build the items.
  HRESULT Open(bool simulate_at_start = false) {
    // Sets both the value remembered from initialisation and the current one, so that they agree
    // at the start and a later change of the current value can be told from the initial one.
    initialFlags.simulate = simulate_at_start;
    simulate = simulate_at_start;
    // Set before the build and kept if the build fails, which lets a test call Close to free a
    // partly built tree.
    initialized = true;
    return SetUpNodeTree();
  }
  void SetModel(std::string model) { instrumentModel = std::move(model); }
  void SetResourceDescriptor(std::string resource) { resourceDescriptor = std::move(resource); }
  void SetInitialized(bool on) { initialized = on; }
  // The two maps are separate directions of one relation and are filled together. The keys are
  // lower-cased for lookup, while the values keep their spelling. Mapping "Other" to "CH2" after
  // "Alias" replaces the entry for "ch2" in the second map, but the first map still holds "alias".
  void MapVirtual(const std::string& virtual_name, const std::string& physical_name) {
    virtualToPhysical[LowerCase(virtual_name)] = physical_name;
    physicalToVirtual[LowerCase(physical_name)] = virtual_name;
  }
  void Publish(const std::string& qualified) { publishedPhysicalNames.insert(qualified); }
  // Makes a copy, so the caller keeps ownership of the value passed in. An entry that does not
  // exist yet is created; an existing one is overwritten.
  void SetInitialSetting(const std::string& name, const VARIANT& value) {
    VariantCopy(initialSettings[LowerCase(name)].Get(), &value);
  }
  // Changes only the remembered initial values. The current settings stay as they are until
  // something applies these.
  void SetInitialFlags(bool cache_on, bool simulate_on) {
    initialFlags.cache = cache_on;
    initialFlags.simulate = simulate_on;
  }
  // Stores the text alone; the parsed driverSetupValues are not updated from it.
  void SetDriverSetupText(std::string text) { driverSetup = std::move(text); }
  void AddPrefix(std::string prefix) { commandPrefixes.push_back(std::move(prefix)); }
  std::size_t ChildCount(const std::string& class_name) const {
    auto it = childNodes.find(class_name);
    // An unknown class and a class with an empty list both give 0. Look at the map itself to tell
    // them apart.
    return it == childNodes.end() ? 0 : it->second.size();
  }
  // An unknown class or an index past the end throws std::out_of_range. The pointer comes without
  // a reference of its own, so add one before keeping it past a rebuild or Close.
  CNode* Child(const std::string& class_name, std::size_t index) const {
    return childNodes.at(class_name).at(index);
  }

  // ---- A wrapped driver method: lock, context, optional initialised check, barrier ----
  HRESULT Call(const CCallContext& context, bool init_check, const std::function<HRESULT()>& body) {
    return ExceptionBarrier([&]() -> HRESULT {
      CallScope scope(ObjectLock(), GetDriver(), context);
      // Checked under the lock, so the state cannot change between the check and the body by
      // another caller using that lock. A refused call returns before the trace object exists and
      // so is not traced by it.
      if (init_check && !IsInitialized()) return ReportErrorWithText(kMsgNotConnected, "", {});
      // Declared outside the inner block because the trace holds its address and must not outlive
      // it.
      HRESULT hr = 0;
      {
        // The inner block ends the trace object after the body has stored its result in hr and
        // before hr is returned.
        CMethodTrace trace(GetTraceManager(), context.InterfaceName.c_str(),
                           context.MethodName.c_str(), &hr, {});
        // The trace object can write to hr while it is being constructed, so the body is skipped
        // if that has already produced a failure.
        if (hr >= 0) hr = body();
      }
      return hr;
    });
  }

  // ---- IIviDriverOperation ----
#define ZELK_TEST_PUT(Member)                                                              \
  HRESULT Member(VARIANT_BOOL val) override {                                              \
    static const CCallContext context(IIviDriverOperation::kIid, "IIviDriverOperation",    \
                                      #Member);                                            \
    return Call(context, true, [&] {                                                       \
      log.push_back(#Member);                                                              \
      return CDriver::Member(val);                                                         \
    });                                                                                    \
  }
  // Each line below makes one setter. Its name is used for the context and for the log, so
  // put_Cache logs "put_Cache". The log entry is written inside the wrapped body, so a call
  // refused for lack of initialisation leaves none.
  ZELK_TEST_PUT(put_Cache)
  ZELK_TEST_PUT(put_QueryInstrumentStatus)
  ZELK_TEST_PUT(put_RangeCheck)
  ZELK_TEST_PUT(put_RecordCoercions)
  ZELK_TEST_PUT(put_Simulate)
#undef ZELK_TEST_PUT
  HRESULT put_InterchangeCheck(VARIANT_BOOL val) override {
    static const CCallContext context(IIviDriverOperation::kIid, "IIviDriverOperation",
                                      "put_InterchangeCheck");
    // Any nonzero value is refused and the message names the value, the parameter and the method.
    // Switching the check off succeeds without changing anything, since it is never on.
    return Call(context, true, [&] {
      log.push_back("put_InterchangeCheck");
      return val != 0 ? ReportErrorWithText(kMsgEnumValueNotSupported, "",
                                            {"VARIANT_TRUE", "val", "put_InterchangeCheck"})
                      : S_OK;
    });
  }
  // The getters and the other plain forwards go straight to the base class: this layer adds no
  // lock, context, trace or initialised check to them.
  HRESULT get_Cache(VARIANT_BOOL* val) override { return CDriver::get_Cache(val); }
  HRESULT get_InterchangeCheck(VARIANT_BOOL* val) override { return CDriver::get_InterchangeCheck(val); }
  HRESULT get_QueryInstrumentStatus(VARIANT_BOOL* val) override {
    return CDriver::get_QueryInstrumentStatus(val);
  }
  HRESULT get_RangeCheck(VARIANT_BOOL* val) override { return CDriver::get_RangeCheck(val); }
  HRESULT get_RecordCoercions(VARIANT_BOOL* val) override { return CDriver::get_RecordCoercions(val); }
  HRESULT get_Simulate(VARIANT_BOOL* val) override { return CDriver::get_Simulate(val); }
  HRESULT get_DriverSetup(BSTR* val) override { return CDriver::get_DriverSetup(val); }
  HRESULT InvalidateAllAttributes() override { return CDriver::InvalidateAllAttributes(); }
  HRESULT get_LogicalName(BSTR* val) override { return CDriver::get_LogicalName(val); }
  HRESULT get_IoResourceDescriptor(BSTR* val) override { return CDriver::get_IoResourceDescriptor(val); }
  HRESULT ClearInterchangeWarnings() override { return CDriver::ClearInterchangeWarnings(); }
  HRESULT GetNextInterchangeWarning(BSTR* val) override { return CDriver::GetNextInterchangeWarning(val); }
  HRESULT ResetInterchangeCheck() override { return CDriver::ResetInterchangeCheck(); }
  HRESULT GetNextCoercionRecord(BSTR* val) override { return CDriver::GetNextCoercionRecord(val); }

  // ---- IIviDriverUtility ----
  HRESULT Reset() override {
    static const CCallContext context(IIviDriverUtility::kIid, "IIviDriverUtility", "Reset");
    return Call(context, true, [&] {
      log.push_back("Reset");
      return reset_body ? reset_body() : reset_result;
    });
  }
  HRESULT ResetWithDefaults() override {
    static const CCallContext context(IIviDriverUtility::kIid, "IIviDriverUtility",
                                      "ResetWithDefaults");
    return Call(context, true, [&] {
      // Calls the wrapped Reset from inside a wrapped call, so the same thread takes the object
      // lock twice and two contexts are stacked. Only "Reset" is logged. If it fails, its error is
      // returned and the initial settings are not applied.
      HRESULT hr = Reset();
      return FAILED(hr) ? hr : ApplyInitialOperationSettings();
    });
  }
  HRESULT Disable() override { return CDriver::Disable(); }
  HRESULT SelfTest(LONG* result, BSTR* message) override { return CDriver::SelfTest(result, message); }
  HRESULT ErrorQuery(LONG* code, BSTR* message) override { return CDriver::ErrorQuery(code, message); }
  HRESULT LockObject() override { return CDriver::LockObject(); }
  HRESULT UnlockObject() override { return CDriver::UnlockObject(); }

 private:
  // Built in FinalConstruct; GetErrorReporter hands out a plain pointer to it that is valid as
  // long as the driver is.
  std::unique_ptr<CZELKScannerErrorReporter> reporter_;
};

// Takes the calling thread's error information: its description ("<none>" when there is none)
// and, when asked, its interface id.
inline std::string TakeDescription(GUID* guid = nullptr) {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) != S_OK) return "<none>";
  Bstr text;
  info->GetDescription(text.Put());
  if (guid != nullptr) info->GetGUID(guid);
  return text.Utf8();
}

// Creates a driver object with one reference.
inline ComPtr<ComObject<TestDriver>> NewDriver() {
  ComPtr<ComObject<TestDriver>> driver;
  // The result is not returned: if creation fails, the caller sees it as an empty pointer.
  ComObject<TestDriver>::CreateInstance(driver.Put());
  return driver;
}

}  // namespace framework_test
