// The ten attribute exports: each looks the id up in the attribute table and calls the callback of
// its own type. Unknown ids, a type other than the attribute's, and a missing getter or setter are
// told on whatever handle was passed, without looking the session up.
#include <algorithm>

#include "driver/ivic/ZELKScanner.h"
#include "driver/ivic/attributes.h"
#include "driver/ivic/gen_attribute_table.h"

namespace {

using ivic::AttributeEntry;

ViStatus AttributeError(ViSession vi, ViStatus status) {
  // The text is looked up from the status, and what SetSessionError returns becomes the export's
  // own result.
  return ivic::SetSessionError(vi, status, ivic::GetIviCErrorMessage(status).data());
}

const AttributeEntry* FindAttribute(ViAttr id) {
  // The binary search needs kAttributes in ascending id order; a row out of place may not be
  // found. It stops at the first id not below the one asked for, so with rows 10, 20 and 30 a
  // search for 25 lands on 30, and the comparison below turns that into null.
  auto found = std::ranges::lower_bound(ivic::kAttributes, id, {}, &AttributeEntry::id);
  return found != std::end(ivic::kAttributes) && found->id == id ? &*found : nullptr;
}

// The callback of `id` for an export of `type` (the field of that type in entry.get or entry.set),
// or the dispatch failure.
template <class Callback>
ViStatus Find(ViSession vi, ViAttr id, int type, bool get, Callback* callback,
              Callback ivic::Getter::*getter_field, Callback ivic::Setter::*setter_field) {
  const AttributeEntry* entry = FindAttribute(id);
  if (entry == nullptr) return AttributeError(vi, ZELKSCANNER_ERROR_INVALID_ATTRIBUTE);
  // The type is checked before the callback, so writing a read-only attribute through an export of
  // the wrong type reports the type, not the missing setter.
  if (entry->type != type) return AttributeError(vi, ZELKSCANNER_ERROR_TYPES_DO_NOT_MATCH);
  *callback = get ? entry->get.*getter_field : entry->set.*setter_field;
  // An entry's unset callbacks are null, which is how a read-only attribute shows itself: its
  // setter has no field filled in.
  if (*callback != nullptr) return VI_SUCCESS;
  return AttributeError(
      vi, get ? ZELKSCANNER_ERROR_ATTR_NOT_READABLE : ZELKSCANNER_ERROR_ATTR_NOT_WRITABLE);
}

// Callback is deduced from the field passed in, and args must complete its signature: one pointer
// for the fixed-size types, a buffer size and a buffer for strings.
template <class Callback, class... Args>
ViStatus Get(ViSession vi, ViConstString selector, ViAttr id, int type,
             Callback ivic::Getter::*field, Args... args) {
  Callback callback = nullptr;
  // The setter field goes unused for a get, so null is passed. Callback is named explicitly
  // because it cannot be deduced from nullptr.
  ViStatus status = Find<Callback>(vi, id, type, true, &callback, field, nullptr);
  // Only a callback that was found receives the session and selector; its status is returned
  // unchanged, warnings included.
  return status != VI_SUCCESS ? status : callback(vi, selector, args...);
}

template <class Callback, class Value>
ViStatus Set(ViSession vi, ViConstString selector, ViAttr id, int type,
             Callback ivic::Setter::*field, Value value) {
  Callback callback = nullptr;
  // The mirror image of Get: the false makes Find read entry.set, and the getter field is the one
  // left null.
  ViStatus status = Find<Callback>(vi, id, type, false, &callback, nullptr, field);
  return status != VI_SUCCESS ? status : callback(vi, selector, value);
}

// No attribute of this driver has the ViSession type: a known id is the wrong accessor.
ViStatus SessionAccessor(ViSession vi, ViAttr id) {
  // Both outcomes are errors, so the lookup serves only to tell an unknown id from a known one of
  // another type.
  return AttributeError(vi, FindAttribute(id) == nullptr ? ZELKSCANNER_ERROR_INVALID_ATTRIBUTE
                                                         : ZELKSCANNER_ERROR_TYPES_DO_NOT_MATCH);
}

}  // namespace

extern "C" {

ViStatus ZELKScanner_GetAttributeViInt32(ViSession Vi, ViConstString RepCapIdentifier,
                                         ViAttr AttributeId, ViInt32* AttributeValue) {
  // The type code and the field must name the same type. If they differed, the type check would
  // pass for an attribute whose callback sits in another field, and it would be reported as not
  // readable.
  return Get(Vi, RepCapIdentifier, AttributeId, ivic::kViInt32, &ivic::Getter::int32,
             AttributeValue);
}

ViStatus ZELKScanner_GetAttributeViReal64(ViSession Vi, ViConstString RepCapIdentifier,
                                          ViAttr AttributeId, ViReal64* AttributeValue) {
  // Id 1150101, given as a kViReal64 row in attributes.h, is found here and its real64 getter
  // called; asked for through the ViInt32 export, the same id gives the type mismatch error.
  return Get(Vi, RepCapIdentifier, AttributeId, ivic::kViReal64, &ivic::Getter::real64,
             AttributeValue);
}

ViStatus ZELKScanner_GetAttributeViBoolean(ViSession Vi, ViConstString RepCapIdentifier,
                                           ViAttr AttributeId, ViBoolean* AttributeValue) {
  return Get(Vi, RepCapIdentifier, AttributeId, ivic::kViBoolean, &ivic::Getter::boolean,
             AttributeValue);
}

ViStatus ZELKScanner_GetAttributeViSession(ViSession Vi, ViConstString /*RepCapIdentifier*/,
                                           ViAttr AttributeId, ViSession* /*AttributeValue*/) {
  // The output pointer is not touched, so the caller's variable keeps its value.
  return SessionAccessor(Vi, AttributeId);
}

ViStatus ZELKScanner_GetAttributeViString(ViSession Vi, ViConstString RepCapIdentifier,
                                          ViAttr AttributeId, ViInt32 BufferSize,
                                          ViChar AttributeValue[]) {
  // The size goes before the buffer, as GetString expects. Both are passed on unchecked, and the
  // callback applies the string-buffer rule.
  return Get(Vi, RepCapIdentifier, AttributeId, ivic::kViString, &ivic::Getter::string, BufferSize,
             AttributeValue);
}

ViStatus ZELKScanner_SetAttributeViInt32(ViSession Vi, ViConstString RepCapIdentifier,
                                         ViAttr AttributeId, ViInt32 AttributeValue) {
  return Set(Vi, RepCapIdentifier, AttributeId, ivic::kViInt32, &ivic::Setter::int32,
             AttributeValue);
}

ViStatus ZELKScanner_SetAttributeViReal64(ViSession Vi, ViConstString RepCapIdentifier,
                                          ViAttr AttributeId, ViReal64 AttributeValue) {
  return Set(Vi, RepCapIdentifier, AttributeId, ivic::kViReal64, &ivic::Setter::real64,
             AttributeValue);
}

ViStatus ZELKScanner_SetAttributeViBoolean(ViSession Vi, ViConstString RepCapIdentifier,
                                           ViAttr AttributeId, ViBoolean AttributeValue) {
  return Set(Vi, RepCapIdentifier, AttributeId, ivic::kViBoolean, &ivic::Setter::boolean,
             AttributeValue);
}

ViStatus ZELKScanner_SetAttributeViSession(ViSession Vi, ViConstString /*RepCapIdentifier*/,
                                           ViAttr AttributeId, ViSession /*AttributeValue*/) {
  return SessionAccessor(Vi, AttributeId);
}

ViStatus ZELKScanner_SetAttributeViString(ViSession Vi, ViConstString RepCapIdentifier,
                                          ViAttr AttributeId, ViConstString AttributeValue) {
  // The pointer is handed on without a copy, so the text has to stay valid until the call returns.
  return Set(Vi, RepCapIdentifier, AttributeId, ivic::kViString, &ivic::Setter::string,
             AttributeValue);
}

}  // extern "C"
