/*
 * Builds, walks and takes down the tree of driver nodes, and gives the nodes their error reports
 * and settings. BuildNodeTree creates the items named by each class table and links them to root
 * and parent with counted references, while the parent's list holds a reference to each item.
 * These references form cycles, so TearDownNodeTree has to run before the objects can go away.
 * Reports go to the error reporter or, without one, shrink to a plain HRESULT. A CRepCap keeps
 * almost no state of its own and asks the root, answering with a neutral value when it has none.
 */
#include "driver/framework/node.h"

#include "driver/framework/driver.h"
#include "driver/framework/enum_tables.h"

CNode::CNode() = default;

// Destroying a node deletes its attribute caches and lists; the items of childNodes are
// released by TearDownNodeTree, not here.
CNode::~CNode() = default;

// The root goes first because its test also looks at parent: with the parent cleared beforehand,
// the root's reference would never be given back. Each pointer is cleared before its Release, so
// code run by that Release does not find a stale link.
void CNode::FinalRelease() {
  if (root != nullptr && parent != nullptr) {
    CNode* old = root;
    root = nullptr;
    old->Release();
  }
  if (parent != nullptr) {
    CNode* old = parent;
    parent = nullptr;
    old->Release();
  }
}

// The root node does not count a reference to itself, which would keep it alive for good. IsRoot
// is asked once before and once after the change, so that the release and the new reference are
// each decided for the link they concern.
void CNode::SetRoot(CNode* node) {
  if (node == root) return;
  if (root != nullptr && !IsRoot()) root->Release();
  root = node;
  if (node != nullptr && !IsRoot()) node->AddRef();
}

void CNode::SetParent(CNode* node) {
  // Setting the same parent again must not touch the count, or a rebuild would drop a reference
  // that is still in use.
  if (node == parent) return;
  if (parent != nullptr) parent->Release();
  parent = node;
  if (node != nullptr) node->AddRef();
}

// ---- Model queries ----

bool CNode::DoIsModelSupported() {
  // Before initialization the model is not settled, so the answer is false and not an error.
  if (!IsInitialized()) return false;
  return GetModelTable().modelMap.count(GetModel()) != 0;
}

bool CNode::DoIsModelInFamily(const std::string& family) {
  if (!IsInitialized()) return false;
  return DoIsModelOfFamily(GetModel(), family);
}

bool CNode::DoIsModel(const std::string& model) {
  if (!IsInitialized()) return false;
  return GetModel() == model;
}

bool CNode::DoIsModelOfFamily(const std::string& model, const std::string& family) {
  const auto& families = GetModelTable().familyMap;
  // The lookup uses find, so an unknown family yields false without adding an entry to the table.
  auto it = families.find(family);
  return it != families.end() && it->second.count(model) != 0;
}

// By default a class has no names beyond its built-in ones. An override gets the list with the
// built-in names already in it and appends to it.
HRESULT CNode::GetPhysicalRepCapNames(const std::string&, std::vector<std::string>*) { return S_OK; }

// ---- Reports ----

HRESULT CNode::ReportError(int id, Inserts inserts) {
  IErrorReporter* reporter = GetErrorReporter();
  // Without a reporter only the code made from the message id survives; the inserts are lost.
  if (reporter == nullptr) return MessageHresult(id);
  return reporter->ReportErrorV(id, std::span<const std::string>(inserts.begin(), inserts.size()));
}

HRESULT CNode::ReportErrorWithText(int id, const std::string& extra, Inserts inserts) {
  IErrorReporter* reporter = GetErrorReporter();
  if (reporter == nullptr) return MessageHresult(id);
  return reporter->ReportErrorExV(id, extra,
                                  std::span<const std::string>(inserts.begin(), inserts.size()));
}

HRESULT CNode::ReportInvalidValue(const std::string& method, const std::string& parameter,
                                  BYTE value) {
  // The formatted text selects the std::string overload below, so this one needs no reporter test.
  return ReportInvalidValue(method, parameter, FormatC("%d", value));
}

HRESULT CNode::ReportInvalidValue(const std::string& method, const std::string& parameter,
                                  SHORT value) {
  return ReportInvalidValue(method, parameter, FormatC("%d", value));
}

HRESULT CNode::ReportInvalidValue(const std::string& method, const std::string& parameter,
                                  LONG value) {
  IErrorReporter* reporter = GetErrorReporter();
  if (reporter == nullptr) return MessageHresult(kMsgInvalidValue);
  // The number goes to the reporter unformatted, along with the format to show it in.
  return reporter->ReportInvalidValue(method, parameter, value, "%d", "");
}

HRESULT CNode::ReportInvalidValue(const std::string& method, const std::string& parameter,
                                  float value) {
  return ReportInvalidValue(method, parameter, static_cast<double>(value));
}

HRESULT CNode::ReportInvalidValue(const std::string& method, const std::string& parameter,
                                  double value) {
  IErrorReporter* reporter = GetErrorReporter();
  if (reporter == nullptr) return MessageHresult(kMsgInvalidValue);
  return reporter->ReportInvalidValue(method, parameter, value, "%.15g", "");
}

HRESULT CNode::ReportInvalidValue(const std::string& method, const std::string& parameter,
                                  const std::string& value) {
  IErrorReporter* reporter = GetErrorReporter();
  if (reporter == nullptr) return MessageHresult(kMsgInvalidValue);
  return reporter->ReportInvalidValue(method, parameter, value, "");
}

HRESULT CNode::ReportInvalidValue(const std::string& method, const std::string& parameter,
                                  std::u16string_view value) {
  return ReportInvalidValue(method, parameter, Utf8FromUtf16(value));
}

// The reporter takes the thread's current error information itself and puts its description
// into the message's insert.
HRESULT CNode::ReportIoError() {
  IErrorReporter* reporter = GetErrorReporter();
  return reporter == nullptr ? MessageHresult(kMsgIoError) : reporter->ReportIoError("");
}

HRESULT CNode::ReportIoTimeoutError() {
  IErrorReporter* reporter = GetErrorReporter();
  return reporter == nullptr ? MessageHresult(kMsgIoTimeoutError) : reporter->ReportIoTimeoutError("");
}

// ---- Walks ----

void CNode::NotifyReset() {
  // The node comes before its items, so an item's OnReset can count on its parent being reset
  // already.
  OnReset();
  for (auto& [name, items] : childNodes) {
    for (CNode* item : items) item->NotifyReset();
  }
}

void CNode::InvalidateNodeAttributes() {
  for (auto& cache : attributeCaches) cache->Invalidate();
  for (auto& [name, items] : childNodes) {
    for (CNode* item : items) item->InvalidateNodeAttributes();
  }
}

// Goes from the top down: an item is initialized before its own children. The node it is called on
// is not initialized here. The first failure stops the walk, and items already done stay
// initialized.
HRESULT CNode::InitializeChildNodes() {
  for (auto& [name, items] : childNodes) {
    for (CNode* item : items) {
      HRESULT hr = item->InitializeNode();
      if (FAILED(hr)) return hr;
      hr = item->InitializeChildNodes();
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

// The reverse of InitializeChildNodes: children close before the item that holds them, so they can
// still use it while closing.
HRESULT CNode::CloseChildNodes() {
  for (auto& [name, items] : childNodes) {
    for (CNode* item : items) {
      HRESULT hr = item->CloseChildNodes();
      if (FAILED(hr)) return hr;
      hr = item->CloseNode();
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

namespace {

void ReleaseItems(std::vector<CNode*>& items) {
  // The list is emptied before the first Release, so code that runs while an item is destroyed
  // does not meet released pointers in it.
  std::vector<CNode*> gone;
  gone.swap(items);
  for (CNode* item : gone) item->Release();
}

}  // namespace

HRESULT CNode::BuildNodeTree(CNode* root_node, CNode* parent_node) {
  // The links come first because OnReset and the name lookup below may already ask the root for
  // settings.
  SetRoot(root_node);
  SetParent(parent_node);
  OnReset();
  HRESULT hr = S_OK;
  const RepCapClassEntry* const* table = GetRepCapClassTable();
  // The table ends at a null entry and may itself be null, which means that the node has no child
  // classes.
  for (; table != nullptr && *table != nullptr && SUCCEEDED(hr); ++table) {
    const RepCapClassEntry& row = **table;
    std::vector<std::string> names;
    if (row.builtInNames != nullptr) {
      if (const char* const* builtin = row.builtInNames()) {
        // The built-in list ends at a null pointer or at an empty string, whichever comes first.
        for (; *builtin != nullptr && **builtin != '\0'; ++builtin) names.emplace_back(*builtin);
      }
    }
    // These names follow the built-in ones, so with two built-in names and one physical name the
    // physical item gets index 2.
    hr = GetPhysicalRepCapNames(row.className, &names);
    if (FAILED(hr)) return hr;

    // A rebuild releases the class's old items before the new list takes their place.
    auto [entry, inserted] = childNodes.try_emplace(row.className);
    if (!inserted) ReleaseItems(entry->second);
    std::vector<CNode*>& items = entry->second;
    for (const std::string& name : names) {
      // A class without a create function is treated like a failed allocation.
      CNode* item = row.create == nullptr ? nullptr : row.create();
      if (item == nullptr) {
        hr = ReportError(kMsgOutOfMemory, {});
        break;
      }
      items.push_back(item);  // the creation's reference is the list's
      // Only repeated capabilities carry a name and an index. The item is already in the list, so
      // the index is the size less one, counting from 0. Both are set before the item builds its
      // own children.
      if (auto* rep_cap = dynamic_cast<CRepCap*>(item)) {
        rep_cap->SetName(name);
        rep_cap->SetIndex(static_cast<LONG>(items.size() - 1));
      }
      // Every level passes on the same root, with this node as the parent. A failed item stays in
      // the list, where TearDownNodeTree finds it; the caller has to run that, as nothing is
      // undone here.
      hr = item->BuildNodeTree(root, this);
      if (FAILED(hr)) break;
    }
  }
  return hr;
}

HRESULT CNode::TearDownNodeTree() {
  HRESULT hr = S_OK;
  const RepCapClassEntry* const* table = GetRepCapClassTable();
  for (; table != nullptr && *table != nullptr && SUCCEEDED(hr); ++table) {
    auto it = childNodes.find((*table)->className);
    // A class can be absent when a build stopped before reaching it, so this is no error.
    if (it == childNodes.end()) continue;
    std::vector<CNode*> items;
    // The items leave childNodes before they are taken down, so a walk started meanwhile does not
    // reach a half-dismantled item.
    items.swap(it->second);
    childNodes.erase(it);
    std::size_t i = 0;
    for (; i < items.size(); ++i) {
      // The item first drops its own children and its links to root and parent, which breaks the
      // cycle; the Release after it gives up the list's reference, also when the teardown failed.
      hr = items[i]->TearDownNodeTree();
      items[i]->Release();
      if (FAILED(hr)) {
        ++i;
        break;
      }
    }
    for (; i < items.size(); ++i) items[i]->Release();  // nothing is left behind unreleased
  }
  // The links are dropped last because the work above may still need the root, for instance for an
  // error report.
  SetRoot(nullptr);
  SetParent(nullptr);
  return hr;
}

bool CNode::ConvertResponse(const IEnumCommandConverter& converter, const std::string& text,
                            LONG* value) {
  // The value goes through a local, so *value is left untouched when the text matches no command.
  // The model is passed along because the same text can be looked up per model.
  std::int32_t v = 0;
  std::string model = GetModel();
  if (!converter.CommandToValue(model, text, &v)) return false;
  *value = v;
  return true;
}

// ---- CRepCap ----

namespace {

// A node outside a tree has no driver, so callers must be ready for null.
CDriver* DriverOf(CNode* root) { return root == nullptr ? nullptr : root->GetDriver(); }

}  // namespace

CDriver* CRepCap::GetDriver() { return DriverOf(root); }

CTraceManager* CRepCap::GetTraceManager() { return root ? root->GetTraceManager() : nullptr; }

IFormattedIoSession* CRepCap::GetIoSession(HRESULT* result) {
  if (root != nullptr) return root->GetIoSession(result);
  // The caller may pass null when the reason does not matter. Without a root there is normally no
  // reporter either, so the result is then the bare code for the message.
  if (result != nullptr) *result = ReportErrorWithText(kMsgIoError, "", {"IO not available"});
  return nullptr;
}

// Null here makes the report methods of CNode fall back to plain HRESULTs, so they can be called
// on a detached item.
IErrorReporter* CRepCap::GetErrorReporter() { return root ? root->GetErrorReporter() : nullptr; }

std::string CRepCap::GetModel() { return root ? root->GetModel() : std::string(); }

std::string CRepCap::GetResourceDescriptor() {
  return root ? root->GetResourceDescriptor() : std::string();
}

std::string CRepCap::GetOptionValue(const std::string& n) {
  return root ? root->GetOptionValue(n) : std::string();
}

std::string CRepCap::GetDriverSetupValue(const std::string& n) {
  return root ? root->GetDriverSetupValue(n) : std::string();
}

// False means that there is no such setting. Without a root *v is not written, so the caller's
// default survives; the other typed forms below do the same.
bool CRepCap::GetInitialSettingBool(const std::string& n, bool* v) {
  return root ? root->GetInitialSettingBool(n, v) : false;
}

bool CRepCap::GetInitialSettingReal(const std::string& n, double* v) {
  return root ? root->GetInitialSettingReal(n, v) : false;
}

bool CRepCap::GetInitialSettingInt(const std::string& n, LONG* v) {
  return root ? root->GetInitialSettingInt(n, v) : false;
}

bool CRepCap::GetInitialSettingString(const std::string& n, std::string* v) {
  return root ? root->GetInitialSettingString(n, v) : false;
}

bool CRepCap::GetInitialSetting(const std::string& n, VARIANT* v) {
  return root ? root->GetInitialSetting(n, v) : false;
}

std::string CRepCap::GetPhysicalName(const std::string& virtual_name) {
  return root ? root->GetPhysicalName(virtual_name) : std::string();
}

std::string CRepCap::GetVirtualName(const std::string& physical_name) {
  return root ? root->GetVirtualName(physical_name) : std::string();
}

std::string CRepCap::GetQualifiedPhysicalName(const std::string& rep_cap,
                                              const std::string& physical_name) {
  return root ? root->GetQualifiedPhysicalName(rep_cap, physical_name) : std::string();
}

// All six flags read false on a detached item, even those that a driver turns on by default.
bool CRepCap::GetCache() { return root ? root->GetCache() : false; }
bool CRepCap::GetInterchangeCheck() { return root ? root->GetInterchangeCheck() : false; }
bool CRepCap::GetQueryInstrumentStatus() { return root ? root->GetQueryInstrumentStatus() : false; }
bool CRepCap::GetRangeCheck() { return root ? root->GetRangeCheck() : false; }
bool CRepCap::GetRecordCoercions() { return root ? root->GetRecordCoercions() : false; }
bool CRepCap::GetSimulate() { return root ? root->GetSimulate() : false; }

// A table holding just the end marker makes the build and teardown loops finish at once; a class
// with nested items has to supply its own.
const RepCapClassEntry* const* CRepCap::GetRepCapClassTable() {
  static const RepCapClassEntry* const kEmpty[] = {nullptr};
  return kEmpty;
}

CCoercionList* CRepCap::GetCoercionList() { return root ? root->GetCoercionList() : nullptr; }

std::string CRepCap::GetFullName() {
  // Built on first use and then kept, so parent, root and name have to be in place before the
  // first call. With class name "Channel" and virtual name "A" the result is "Channel[A]"; a child
  // of class "Marker" named "1" becomes "Channel[A].Marker[1]".
  if (fullName.empty()) {
    std::string prefix = parent != nullptr ? parent->GetFullName() : std::string();
    if (!prefix.empty()) prefix += ".";
    fullName = prefix + GetClassName() + "[" + GetVirtualName(name) + "]";
  }
  return fullName;
}

// With no root there is no instrument to ask, which counts as no error.
HRESULT CRepCap::PollInstrumentErrors() { return root ? root->PollInstrumentErrors() : S_OK; }

const CCallContext* CRepCap::GetCallContext() {
  // Both links are required, so an item that was never built into a tree or has been taken down
  // reports no context.
  return parent != nullptr && root != nullptr ? root->GetCallContext() : nullptr;
}
