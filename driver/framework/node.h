// The node tree of the driver object model.
//
// Every COM object of the driver is a node. The driver root (CDriver) holds the driver-wide
// state and answers the node operations itself; repeated-capability items (CRepCap) forward
// them to their root and give neutral answers once the root link is gone (after Close). Items
// are built by BuildNodeTree from the driver's class table and the physical names the driver
// class lists, and torn down again by TearDownNodeTree:
//
//   driver (root: itself, parent: none)
//     "ZELKScannerSwitchChannel": [item "CH1", item "CH2", ...]   each item: root and parent
//     "ZELKScannerEvent":         [...]                            link the driver, counted
//
// While the tree exists the references form a cycle (lists -> items -> root); Close breaks it.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "driver/framework/call_context.h"
#include "driver/framework/error_reporter.h"
#include "platform/com/errorinfo.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

class CDriver;
class CNode;
class CTraceManager;
class CCoercionList;
class IFormattedIoSession;
class IEnumCommandConverter;

// Polls the instrument's error status after a command.
class IInstrErrorPoller {
 public:
  virtual HRESULT PollInstrumentErrors() = 0;

 protected:
  ~IInstrErrorPoller() = default;
};

// One row of a repeated-capability class table.
struct RepCapClassEntry {
  std::string className;
  // The class's built-in physical names, ended by an empty text (null: none).
  const char* const* (*builtInNames)();
  // A new item object with one reference, or null.
  CNode* (*create)();
};

// Something an attribute cache registers to be invalidated.
class IAttributeCache {
 public:
  virtual ~IAttributeCache() = default;
  virtual void Invalidate() = 0;
};

// Element-type codes of the formatted I/O session.
enum IoElementType : int {
  kIoUInt8 = 0,
  kIoInt16 = 1,
  kIoInt32 = 2,
  kIoReal32 = 4,
  kIoReal64 = 5,
  kIoText = 6,
};

class CNode : public IInstrErrorPoller, public ICallContextProvider {
 public:
  CNode();
  virtual ~CNode();
  CNode(const CNode&) = delete;
  CNode& operator=(const CNode&) = delete;

  // Supplied by the COM object classes.
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

  virtual HRESULT FinalConstruct() { return S_OK; }
  virtual void FinalRelease();
  virtual HRESULT InitializeNode() = 0;
  virtual HRESULT CloseNode() = 0;
  virtual CDriver* GetDriver() = 0;
  virtual CNode* GetRootNode() = 0;
  virtual void OnReset() {}
  virtual void SetRoot(CNode* node);
  virtual void SetParent(CNode* node);
  virtual bool IsRoot() const { return root == this; }
  virtual CTraceManager* GetTraceManager() = 0;
  // The formatted I/O session, or null with an error HRESULT in `result`.
  virtual IFormattedIoSession* GetIoSession(HRESULT* result) = 0;
  virtual IErrorReporter* GetErrorReporter() = 0;
  virtual std::string GetClassName() = 0;
  virtual std::string GetModel() = 0;
  virtual std::string GetResourceDescriptor() = 0;
  virtual std::string GetOptionValue(const std::string& name) = 0;
  virtual std::string GetDriverSetupValue(const std::string& name) = 0;
  virtual bool GetInitialSettingBool(const std::string& name, bool* value) = 0;
  virtual bool GetInitialSettingReal(const std::string& name, double* value) = 0;
  virtual bool GetInitialSettingInt(const std::string& name, LONG* value) = 0;
  virtual bool GetInitialSettingString(const std::string& name, std::string* value) = 0;
  virtual bool GetInitialSetting(const std::string& name, VARIANT* value) = 0;
  virtual std::string GetPhysicalName(const std::string& virtual_name) = 0;
  virtual std::string GetVirtualName(const std::string& physical_name) = 0;
  // The virtual name of a physical name of a repeated capability; answers as the one-argument
  // form (the store fills no other map).
  std::string GetVirtualName(const std::string& /*rep_cap*/, const std::string& physical_name) {
    return GetVirtualName(physical_name);
  }
  virtual std::string GetQualifiedPhysicalName(const std::string& rep_cap,
                                               const std::string& physical_name) = 0;
  virtual bool IsInitialized() = 0;
  virtual bool GetCache() = 0;
  virtual bool GetInterchangeCheck() = 0;
  virtual bool GetQueryInstrumentStatus() = 0;
  virtual bool GetRangeCheck() = 0;
  virtual bool GetRecordCoercions() = 0;
  virtual bool GetSimulate() = 0;
  virtual bool IsModelSupported() { return DoIsModelSupported(); }
  virtual bool DoIsModelSupported();
  virtual bool IsModelInFamily(const std::string& family) { return DoIsModelInFamily(family); }
  virtual bool DoIsModelInFamily(const std::string& family);
  virtual bool IsModel(const std::string& model) { return DoIsModel(model); }
  virtual bool DoIsModel(const std::string& model);
  virtual bool IsModelOfFamily(const std::string& model, const std::string& family) {
    return DoIsModelOfFamily(model, family);
  }
  virtual bool DoIsModelOfFamily(const std::string& model, const std::string& family);
  // Appends the physical names of a repeated-capability class.
  virtual HRESULT GetPhysicalRepCapNames(const std::string& class_name,
                                         std::vector<std::string>* names);
  // The class table, ended by a null row.
  virtual const RepCapClassEntry* const* GetRepCapClassTable() = 0;
  virtual CCoercionList* GetCoercionList() = 0;
  virtual std::string GetFullName() { return std::string(); }

  // ---- Reports (through the driver's error reporter) ----
  HRESULT ReportError(int id, Inserts inserts);
  HRESULT ReportErrorWithText(int id, const std::string& extra, Inserts inserts);
  HRESULT ReportInvalidValue(const std::string& method, const std::string& parameter, BYTE value);
  HRESULT ReportInvalidValue(const std::string& method, const std::string& parameter, SHORT value);
  HRESULT ReportInvalidValue(const std::string& method, const std::string& parameter, LONG value);
  HRESULT ReportInvalidValue(const std::string& method, const std::string& parameter, float value);
  HRESULT ReportInvalidValue(const std::string& method, const std::string& parameter, double value);
  HRESULT ReportInvalidValue(const std::string& method, const std::string& parameter,
                             const std::string& value);
  HRESULT ReportInvalidValue(const std::string& method, const std::string& parameter,
                             std::u16string_view value);
  HRESULT ReportIoError();
  HRESULT ReportIoTimeoutError();

  // ---- Formatted instrument I/O (node_io.cpp) ----
  // Node-format operations: the node's write format (first command prefix) and read format.
  HRESULT NodePrintf(std::span<const VARIANT> args);
  HRESULT NodeWriteString();
  HRESULT NodePrintfEx(std::span<const VARIANT> args);
  HRESULT NodeWriteStringEx();
  HRESULT NodeQueryf(std::span<const VARIANT> args, std::span<VARIANT> outputs, LONG timeout);
  // Session passthroughs.
  HRESULT IoClear();
  HRESULT IoReadStatusByte(LONG* status);
  HRESULT IoSetTimeout(LONG milliseconds);
  HRESULT IoGetTimeout(LONG* milliseconds);
  // Node-format reads: the node's write format, then one read.
  HRESULT NodeReadString(std::string* text, LONG timeout);
  HRESULT NodeReadStringEx(std::string* text, LONG timeout);
  HRESULT NodeReadNumber(IoElementType type, VARIANT* value, LONG timeout);
  // Reads a boolean answer (through the VARIANT_BOOL converter).
  HRESULT ReadVariantBool(VARIANT_BOOL* value, LONG option);
  // Formatted writes, each flushed after a successful write.
  HRESULT Printf(const char* format, std::span<const VARIANT> args);
  HRESULT PrintfEx(const char* format, std::span<const VARIANT> args);
  HRESULT FormatValue(const std::string& text, LONG count, const void* value, LONG last);
  // Typed writes.
  HRESULT WriteNumber(IoElementType type, const VARIANT& value, LONG timeout);
  // Formatted queries: write, flush, read with the session's own time-out.
  HRESULT QueryString(const char* format, std::span<const VARIANT> args, std::string* text);
  HRESULT QueryNumber(IoElementType type, const char* format, std::span<const VARIANT> args,
                      VARIANT* value);
  // Direct forwards.
  HRESULT WriteString(const std::string& text, bool flush);
  HRESULT WriteArray(IoElementType type, SAFEARRAY* values);
  HRESULT ReadStringRaw(std::string* text, bool keep_termination);
  HRESULT WriteVariant(const VARIANT& value, bool flush);
  // Reads and array transfers.
  HRESULT ReadReal64Variant(VARIANT* value);
  HRESULT ReadArray(VARTYPE vt, SAFEARRAY** values);        // text not accepted
  HRESULT ReadArrayOrText(VARTYPE vt, SAFEARRAY** values);  // text accepted
  HRESULT ReadArrayVariant(VARTYPE vt, VARIANT* values);
  HRESULT WriteArrayVariant(IoElementType type, const VARIANT& values);
  // Settings.
  HRESULT IoFlushWrite(bool send_end, LONG timeout);
  HRESULT IoSetNumberFormat(LONG mode);

  // ---- Non-virtual helpers ----
  CNode* GetRoot() const { return root; }
  CNode* GetParent() const { return parent; }
  void NotifyReset();
  void InvalidateNodeAttributes();
  HRESULT InitializeChildNodes();
  HRESULT CloseChildNodes();
  HRESULT BuildNodeTree(CNode* root_node, CNode* parent_node);
  HRESULT TearDownNodeTree();
  void RegisterAttributeCache(std::unique_ptr<IAttributeCache> cache) {
    attributeCaches.push_back(std::move(cache));
  }
  const std::unordered_map<std::string, std::vector<CNode*>>& ChildNodes() const { return childNodes; }

 protected:
  // Converts an instrument answer with a converter for the node's model.
  bool ConvertResponse(const IEnumCommandConverter& converter, const std::string& text,
                       LONG* value);

  CNode* root = nullptr;
  CNode* parent = nullptr;
  // Class name -> the items of that class, each counted once.
  std::unordered_map<std::string, std::vector<CNode*>> childNodes;
  std::vector<std::string> commandPrefixes;
  std::vector<std::string> commandSuffixes;
  std::vector<std::unique_ptr<IAttributeCache>> attributeCaches;

  friend class CRepCap;
};

// A repeated-capability item: forwards to its root, neutral answers without one.
class CRepCap : public CNode {
 public:
  HRESULT InitializeNode() override { return S_OK; }
  HRESULT CloseNode() override { return S_OK; }
  CDriver* GetDriver() override;
  CNode* GetRootNode() override { return root; }
  CTraceManager* GetTraceManager() override;
  IFormattedIoSession* GetIoSession(HRESULT* result) override;
  IErrorReporter* GetErrorReporter() override;
  std::string GetModel() override;
  std::string GetResourceDescriptor() override;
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
  bool IsInitialized() override { return parent != nullptr; }
  bool GetCache() override;
  bool GetInterchangeCheck() override;
  bool GetQueryInstrumentStatus() override;
  bool GetRangeCheck() override;
  bool GetRecordCoercions() override;
  bool GetSimulate() override;
  const RepCapClassEntry* const* GetRepCapClassTable() override;
  CCoercionList* GetCoercionList() override;
  std::string GetFullName() override;
  HRESULT PollInstrumentErrors() override;
  const CCallContext* GetCallContext() override;

  const std::string& GetName() const { return name; }
  void SetName(std::string n) { name = std::move(n); }
  // The item's 0-based position in its class's list.
  LONG GetIndex() const { return index; }
  void SetIndex(LONG i) { index = i; }

 protected:
  std::string name;
  LONG index = -1;
  std::string fullName;
};

// The template layer of an item COM class T: the item's own lock, held by every COM method of
// the item for the whole call.
template <class T>
class _RepCap : public CRepCap, public ISupportErrorInfo {
 public:
  _RepCap() { lockReady = InitializeCriticalSectionAndSpinCount(&objectLock, 0) != 0; }
  ~_RepCap() override {
    if (lockReady) DeleteCriticalSection(&objectLock);
  }
  HRESULT FinalConstruct() override { return lockReady ? S_OK : E_OUTOFMEMORY; }
  HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }
  CRITICAL_SECTION* ObjectLock() { return &objectLock; }

 protected:
  CRITICAL_SECTION objectLock;
  bool lockReady = false;
};
