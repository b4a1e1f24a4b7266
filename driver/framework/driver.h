// The driver root: the IVI inherent state of one driver object and the node operations every
// other node forwards to it.
//
// The driver COM class derives from _Driver<Class>, fills driverInfo in its FinalConstruct and
// overrides the operations through which the framework reaches the instrument library:
// CreateImplementation, ReleaseImplementation, OpenSession, CloseSession,
// QueryInstrumentIdentity and GetPhysicalRepCapNames.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "driver/framework/node.h"
#include "driver/framework/trace_manager.h"
#include "platform/com/system.h"
#include "platform/ivi/config_server.h"
#include "platform/ivi/ivi_driver.h"

// Converts enumeration values to command strings and back for an I/O session.
class IEnumFormatter {
 public:
  virtual HRESULT EnumValueToCommand(const std::string& type_name, LONG value,
                                     std::string* command) = 0;
  virtual HRESULT EnumCommandToValue(const std::string& type_name, const std::string& command,
                                     LONG* value) = 0;
  virtual LONG GetEnumResponseLength(const std::string& type_name) = 0;

 protected:
  ~IEnumFormatter() = default;
};

struct DriverInfo {
  std::string softwareModuleName;
  std::string identifier;
  std::string vendor;
  std::string description;
  std::string revision;
  std::string groupCapabilities;
  std::string supportedInstrumentModels;
  std::string defaultModel;
  LONG specificationMinorVersion = 0;
  LONG specificationMajorVersion = 0;
  bool interchangeCheckSupported = false;
  LONG selfTestTimeout = 30000;
  LONG disableTimeout = 30000;
  LONG resetTimeout = 30000;
  LONG coercionRecordLimit = 0;
};

// Coercion records, oldest first, at most `capacity` of them (the oldest goes first).
class CCoercionList {
 public:
  explicit CCoercionList(std::size_t capacity) : capacity_(capacity) {}
  void Add(std::string record);
  // Removes and returns the oldest record; false when there is none.
  bool Next(std::string* record);
  std::size_t Size() const { return records_.size(); }

 private:
  std::size_t capacity_;
  std::deque<std::string> records_;
};

class CDriver : public CNode, public IEnumFormatter {
 public:
  CDriver();
  ~CDriver() override;

  // ---- Node operations answered by the root ----
  HRESULT FinalConstruct() override;
  void FinalRelease() override;
  CDriver* GetDriver() override { return this; }
  CNode* GetRootNode() override { return this; }
  CTraceManager* GetTraceManager() override { return traceManager.get(); }
  // This framework's drivers talk to their instruments through their own library: no I/O
  // session, reported as message 0x2D "IO not available".
  IFormattedIoSession* GetIoSession(HRESULT* result) override;
  std::string GetModel() override { return initialized ? instrumentModel : std::string(); }
  std::string GetResourceDescriptor() override { return resourceDescriptor; }
  std::string GetOptionValue(const std::string& name) override;
  std::string GetDriverSetupValue(const std::string& name) override;
  bool GetInitialSettingBool(const std::string& name, bool* value) override;
  bool GetInitialSettingReal(const std::string& name, double* value) override;
  bool GetInitialSettingInt(const std::string& name, LONG* value) override;
  bool GetInitialSettingString(const std::string& name, std::string* value) override;
  bool GetInitialSetting(const std::string& name, VARIANT* value) override;
  std::string GetPhysicalName(const std::string& virtual_name) override;
  using CNode::GetVirtualName;
  std::string GetVirtualName(const std::string& physical_name) override;
  std::string GetQualifiedPhysicalName(const std::string& rep_cap,
                                       const std::string& physical_name) override;
  bool IsInitialized() override { return initialized; }
  bool GetCache() override { return cache; }
  bool GetInterchangeCheck() override { return interchangeCheck; }
  bool GetQueryInstrumentStatus() override { return queryInstrumentStatus; }
  bool GetRangeCheck() override { return rangeCheck; }
  bool GetRecordCoercions() override { return recordCoercions; }
  bool GetSimulate() override { return simulate; }
  CCoercionList* GetCoercionList() override { return coercionList.get(); }
  const CCallContext* GetCallContext() override;
  HRESULT PollInstrumentErrors() override;

  // ---- The root's own operations ----
  virtual HRESULT CreateImplementation() { return S_OK; }
  virtual void ReleaseImplementation() {}
  virtual HRESULT Close();
  virtual HRESULT get_Revision(BSTR* val);
  virtual HRESULT get_DriverSetup(BSTR* val);
  virtual HRESULT LockObject();
  virtual HRESULT UnlockObject();
  virtual HRESULT get_Cache(VARIANT_BOOL* val);
  virtual HRESULT put_Cache(VARIANT_BOOL val);
  virtual HRESULT get_InterchangeCheck(VARIANT_BOOL* val);
  virtual HRESULT get_QueryInstrumentStatus(VARIANT_BOOL* val);
  virtual HRESULT put_QueryInstrumentStatus(VARIANT_BOOL val);
  virtual HRESULT get_RangeCheck(VARIANT_BOOL* val);
  virtual HRESULT put_RangeCheck(VARIANT_BOOL val);
  virtual HRESULT get_RecordCoercions(VARIANT_BOOL* val);
  virtual HRESULT put_RecordCoercions(VARIANT_BOOL val);
  virtual HRESULT get_Simulate(VARIANT_BOOL* val);
  virtual HRESULT put_Simulate(VARIANT_BOOL val);
  virtual HRESULT InvalidateAllAttributes();
  virtual HRESULT QueryInstrumentIdentity();
  virtual HRESULT OpenSession();
  virtual HRESULT ClearStatus();
  virtual HRESULT CloseSession();
  virtual HRESULT ApplyInitialOperationSettings();
  std::string GetSerialNumber() const { return serialNumber; }
  const std::string& GetInstrumentManufacturer() const { return instrumentManufacturer; }
  const std::string& GetFirmwareRevision() const { return firmwareRevision; }
  const std::string& GetIdentityResponse() const { return identityResponse; }
  void SetQueryInstrumentStatusFlag(bool on) { queryInstrumentStatus = on; }
  // The Reset and IdQuery of the last Initialize. The scanner's driver class always passes Reset
  // false (its library makes the reset), so nothing here asks IsResetRequested; it stays one of
  // the root's accessors for a driver class that lets the root reset.
  bool IsResetRequested() const { return resetRequested; }
  bool IsIdQueryRequested() const { return idQueryRequested; }

  // ---- Initialize (initialize.cpp) ----
  virtual HRESULT Initialize(BSTR resource_name, VARIANT_BOOL id_query, VARIANT_BOOL reset,
                             BSTR option_string);
  // The configuration from the store, when there is one, and the option string. A failure of the
  // store returns at once; after the option string, failed or not, the flags become the initial
  // ones and a simulated session gets the default model.
  HRESULT LoadConfiguration(const std::string& resource_name, const std::string& option_string);
  // The configuration and the flags back to their defaults before a new Initialize.
  void ResetConfiguration(const std::string& option_string);
  // From a driver session of the store (the resource name is a logical name).
  HRESULT LoadSessionConfiguration(IIviDriverSession* session);
  // From the store's software module of this driver (the resource name is a resource descriptor).
  HRESULT LoadModuleConfiguration(IIviConfigStore* store);
  // The default model under simulation and the initial flags; returns `hr`.
  HRESULT EndConfiguration(HRESULT hr);
  HRESULT ExtractDriverSetup(const std::string& option_string);
  HRESULT ProcessInitOption(const std::string& name, const std::string& value);
  HRESULT ProcessDriverSetup(const std::string& text);
  HRESULT ProcessDriverSetupOption(const std::string& name, const std::string& value);
  HRESULT OpenTrace();

  // ---- Configuration store (config_store.cpp) ----
  HRESULT LoadDriverConfiguration(IIviDriverSession* session);
  HRESULT LoadVirtualNames(IIviDriverSession* session);
  HRESULT LoadSessionInitialSettings(IIviDriverSession* session);
  HRESULT LoadModuleInitialSettings(IIviSoftwareModule* module);
  HRESULT LoadConfigurableInitialSettings(IIviStructure* settings);
  HRESULT LoadPhysicalNames(IIviSoftwareModule* module);

  // ---- Inherent defaults (defaults.cpp) ----
  virtual HRESULT get_Initialized(VARIANT_BOOL* val);
  virtual HRESULT get_Description(BSTR* val);
  virtual HRESULT get_Vendor(BSTR* val);
  virtual HRESULT get_GroupCapabilities(BSTR* val);
  virtual HRESULT get_Identifier(BSTR* val);
  virtual HRESULT get_InstrumentFirmwareRevision(BSTR* val);
  virtual HRESULT get_InstrumentManufacturer(BSTR* val);
  virtual HRESULT get_InstrumentModel(BSTR* val);
  virtual HRESULT get_SpecificationMajorVersion(LONG* val);
  virtual HRESULT get_SpecificationMinorVersion(LONG* val);
  virtual HRESULT get_SupportedInstrumentModels(BSTR* val);
  virtual HRESULT get_LogicalName(BSTR* val);
  virtual HRESULT get_IoResourceDescriptor(BSTR* val);
  virtual HRESULT put_InterchangeCheck(VARIANT_BOOL val);
  virtual HRESULT ClearInterchangeWarnings();
  virtual HRESULT GetNextInterchangeWarning(BSTR* val);
  virtual HRESULT ResetInterchangeCheck();
  virtual HRESULT AttachToExistingCSession();
  virtual HRESULT get_NativeCHandle(LONG* val);
  virtual HRESULT GetNextCoercionRecord(BSTR* val);
  virtual HRESULT Disable();
  virtual HRESULT Reset();
  virtual HRESULT ResetWithDefaults();
  virtual HRESULT ErrorQuery(LONG* code, BSTR* message);
  virtual HRESULT SelfTest(LONG* result, BSTR* message);

  // Builds the item tree and initialises every node.
  HRESULT SetUpNodeTree();
  // The initial setting "model", when it is a text, becomes the instrument model.
  void ApplyInitialModelSetting();

  // ---- IEnumFormatter ----
  HRESULT EnumValueToCommand(const std::string& type_name, LONG value, std::string* command) override;
  HRESULT EnumCommandToValue(const std::string& type_name, const std::string& command,
                             LONG* value) override;
  LONG GetEnumResponseLength(const std::string& type_name) override;

  // ---- Call contexts (see call_context.h) ----
  void PushContext(const CCallContext* context);
  void PopContext();

  DriverInfo driverInfo;

 protected:
  // The flags in the order Cache, InterchangeCheck, QueryInstrumentStatus, RangeCheck,
  // RecordCoercions, Simulate.
  struct Flags {
    bool cache = true, interchangeCheck = false, queryInstrumentStatus = false, rangeCheck = true,
         recordCoercions = false, simulate = false;
  };
  HRESULT NullOut(const char* method);
  HRESULT TextOut(const std::string& text, BSTR* val, const char* method);
  HRESULT GetFlag(bool flag, VARIANT_BOOL* val, const char* method);

  bool cache = false;
  bool interchangeCheck = false;
  bool queryInstrumentStatus = false;
  bool rangeCheck = false;
  bool recordCoercions = false;
  bool simulate = false;
  Flags initialFlags;
  bool resetRequested = false;
  bool idQueryRequested = false;
  bool initialized = false;
  std::string optionString;
  std::string logicalName;
  std::string resourceDescriptor;
  std::string driverSetup;
  std::string instrumentManufacturer;
  std::string instrumentModel;
  std::string serialNumber;
  std::string firmwareRevision;
  std::string identityResponse;
  std::unordered_map<std::string, std::string> optionValues;
  std::unordered_map<std::string, std::string> driverSetupValues;
  std::unordered_map<std::string, Variant> initialSettings;
  std::unordered_map<std::string, std::string> virtualToPhysical;
  std::unordered_map<std::string, std::string> physicalToVirtual;
  std::set<std::string> publishedPhysicalNames;
  std::unique_ptr<CCoercionList> coercionList;
  std::unique_ptr<CTraceManager> traceManager;
  // The active calls of all threads, each thread's innermost last. Kept as one list, whose room
  // stays once made, so that a call pushes and pops its context without allocating.
  std::vector<std::pair<std::thread::id, const CCallContext*>> callContexts;
  CRITICAL_SECTION callContextLock;
  bool callContextLockReady = false;
};

// The template layer of the driver COM class T: the driver object's own lock, held by every COM
// method of the driver for the whole call (re-entrant: a body may call wrappers of its own
// object on the same thread).
template <class T>
class _Driver : public CDriver, public ISupportErrorInfo {
 public:
  _Driver() { lockReady = InitializeCriticalSectionAndSpinCount(&objectLock, 0) != 0; }
  ~_Driver() override {
    if (lockReady) DeleteCriticalSection(&objectLock);
  }
  HRESULT FinalConstruct() override {
    if (!lockReady) return E_OUTOFMEMORY;
    return CDriver::FinalConstruct();
  }
  HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }
  HRESULT InitializeNode() override { return S_OK; }
  HRESULT CloseNode() override { return S_OK; }
  CRITICAL_SECTION* ObjectLock() { return &objectLock; }

 protected:
  CRITICAL_SECTION objectLock;
  bool lockReady = false;
};

// The configuration store, run and deserialized from its default or master location; a failure
// when there is none (no store class is registered on these machines).
HRESULT OpenConfigStore(IIviConfigStore** out);
// The driver session of a logical or session name; S_OK with null when there is none.
HRESULT FindDriverSession(IIviConfigStore* store, BSTR name, IIviDriverSession** out);
// A software module by name; S_OK with null when there is none.
HRESULT FindSoftwareModule(IIviSoftwareModule** out, IIviConfigStore* store, BSTR name);

// Lower-case copy (ASCII letters), the key form of the framework's name maps.
std::string LowerCase(std::string text);
// Copy without white space at either end.
std::string Trim(const std::string& text);
