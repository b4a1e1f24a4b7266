/*
 * Finds an interface of an object by scanning its class's table, for both object templates.
 */
#include "platform/com/unknown.h"

HRESULT QueryInterfaceFromTable(void* object, std::span<const InterfaceEntry> table, REFIID iid,
                                void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (table.empty()) return E_NOINTERFACE;
  const InterfaceEntry* found = nullptr;
  if (iid == IID_IUnknown) {
    found = &table.front();
  } else {
    for (const InterfaceEntry& entry : table) {
      if (entry.iid == iid) {
        found = &entry;
        break;
      }
    }
  }
  if (found == nullptr) return E_NOINTERFACE;
  // The cast yields the address of that interface within the object; AddRef goes through it, so an
  // aggregated object counts on its outer one.
  IUnknown* unknown = found->cast(object);
  unknown->AddRef();
  *out = unknown;
  return S_OK;
}
