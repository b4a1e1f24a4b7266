// The library call bridge: how a COM body reaches one operation of the scanner library.
//
// A body converts its COM arguments, calls the operation, writes the results back and turns a
// library exception into the call's HRESULT with error information. The generated bodies
// (gen_bodies.h) and the hand-written ones all go through Bridge:
//
//   HRESULT IZELKScanner_get_List(BSTR* val) {
//     return com::Bridge<com::kStatusIgnored>(
//         Self(), [&](auto&&... a) { return Self()->Library()->List.Get(a...); }, com::Convert(val));
//   }
//
// Convert(x) adapts one COM argument: an [in] BSTR reaches the library as narrow text cut at its
// first NUL (a null BSTR is ""), a VARIANT_BOOL as bool (any non-zero value is true), longs,
// doubles and enumerations unchanged. An output gets a local of the library's type and is written
// through the caller's pointer only once the operation has returned normally: text as a new BSTR
// (never null), bool as VARIANT_TRUE/VARIANT_FALSE, a sequence of doubles as a new VT_R8 vector.
// Handed(p) passes the caller's own pointer, which the library then writes itself.
//
// A ZELKException from the operation goes to the owner's HandleLibraryError (the driver's, for
// items their parent's), which reports it; the outputs are then left as the wrapper set them.
// Any other exception passes on to the wrapper's barrier.
#pragma once

#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "driver/framework/gen_messages.h"
#include "libzelk/session/zelk_exception.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"

class CNode;

namespace com {

// ---- Conversions ---------------------------------------------------------------------------

// The characters of an [in] BSTR up to its first NUL as narrow text; null gives "".
std::string NarrowFromBstr(BSTR text);
// A new BSTR of the text, never null: running out of memory throws std::bad_alloc.
BSTR NewBstr(const std::string& text);
// A new one-dimensional VT_R8 array (lower bound 0) holding the values; throws std::bad_alloc
// when it cannot be made.
SAFEARRAY* NewDoubleArray(std::span<const double> values);

template <class Com, class = void>
struct Converted;

template <>
struct Converted<BSTR> {
  explicit Converted(BSTR in) : value(NarrowFromBstr(in)) {}
  const std::string& Lib() const { return value; }
  void Commit() {}
  std::string value;
};

template <>
struct Converted<VARIANT_BOOL> {
  explicit Converted(VARIANT_BOOL in) : value(in != 0) {}
  bool Lib() const { return value; }
  void Commit() {}
  bool value;
};

// LONG, double and enumerations reach the library as they are (enumerations as 32-bit values).
template <class V>
struct Converted<V, std::enable_if_t<std::is_arithmetic_v<V> || std::is_enum_v<V>>> {
  using Lib_t = std::conditional_t<std::is_enum_v<V>, std::int32_t, V>;
  explicit Converted(V in) : value(static_cast<Lib_t>(in)) {}
  Lib_t Lib() const { return value; }
  void Commit() {}
  Lib_t value;
};

template <>
struct Converted<BSTR*> {
  explicit Converted(BSTR* out) : out(out) {}
  std::string* Lib() { return &value; }
  void Commit() { *out = NewBstr(value); }
  BSTR* out;
  std::string value;
};

template <>
struct Converted<VARIANT_BOOL*> {
  explicit Converted(VARIANT_BOOL* out) : out(out) {}
  bool* Lib() { return &value; }
  void Commit() { *out = ToVariantBool(value); }
  VARIANT_BOOL* out;
  bool value = false;
};

template <class V>
struct Converted<V*, std::enable_if_t<std::is_arithmetic_v<V> || std::is_enum_v<V>>> {
  using Lib_t = std::conditional_t<std::is_enum_v<V>, std::int32_t, V>;
  explicit Converted(V* out) : out(out) {}
  Lib_t* Lib() { return &value; }
  void Commit() { *out = static_cast<V>(value); }
  V* out;
  Lib_t value{};
};

// An [in,out] array of doubles: the array held on entry is neither read nor freed here; a new one
// takes its place once the operation has returned normally. (Read, written by hand, frees the
// arrays it replaces.)
template <>
struct Converted<SAFEARRAY**> {
  explicit Converted(SAFEARRAY** out) : out(out) {}
  std::vector<double>* Lib() { return &value; }
  void Commit() { *out = NewDoubleArray(value); }
  SAFEARRAY** out;
  std::vector<double> value;
};

template <class Com>
Converted<Com> Convert(Com value) {
  return Converted<Com>(value);
}

// The caller's own output, handed to the library (an enumeration as its 32-bit value).
template <class V>
struct HandedOut {
  auto Lib() const {
    if constexpr (std::is_enum_v<V>) {
      static_assert(sizeof(V) == sizeof(std::int32_t));
      return reinterpret_cast<std::int32_t*>(out);
    } else {
      return out;
    }
  }
  void Commit() {}
  V* out;
};

template <class V>
HandedOut<V> Handed(V* out) {
  return HandedOut<V>{out};
}

// ---- The call ------------------------------------------------------------------------------

// What a body does with the status of an operation that returned normally (0 or a warning): it
// keeps it in the result record or ignores it; either way the call gives S_OK.
enum StatusUse { kStatusIgnored, kStatusStored };

// Runs `call` with the library form of each argument, then writes the outputs; a ZELKException
// goes to owner->HandleLibraryError.
template <StatusUse kUse = kStatusIgnored, class Owner, class Call, class... Args>
HRESULT Bridge(Owner* owner, Call&& call, Args&&... args) {
  ZELKException record;
  try {
    [[maybe_unused]] const std::int32_t status = call(args.Lib()...);
    (args.Commit(), ...);
    if constexpr (kUse == kStatusStored) record = ZELKException(status, std::string());
  } catch (const ZELKException& e) {
    record = e;
  }
  return owner->HandleLibraryError(record);
}

// An operation that returns the member's result itself (a bool answer, say) instead of a status:
// the bridge hands the result's library form first, the operation's arguments after it.
//
//   Bridge(owner, ResultReturned([&](auto&&... a) { return config->Exists(a...); }),
//          Convert(val), Convert(name));
template <class Call>
auto ResultReturned(Call&& call) {
  return [call = std::forward<Call>(call)](auto* result, auto&&... args) -> std::int32_t {
    *result = call(std::forward<decltype(args)>(args)...);
    return 0;
  };
}

// ---- Translation ---------------------------------------------------------------------------

// One row of the library-error table: a library code that keeps its value as the HRESULT and
// shows the message of `message` with the first `inserts` parameters of the exception. The rows
// come from the status rows of codegen/members/statuses.py (driver/framework/gen_messages.h).
using LibraryErrorRow = ::LibraryErrorRow;

// The table, in the order it is searched.
std::span<const LibraryErrorRow> LibraryErrorTable();

// The HRESULT of a result record, reported through `node`'s error reporter: S_OK for 0 and for
// warnings the table does not list (no error information), a listed code (a warning too) with its
// message and inserts, any other with message 0x31 carrying the library's own text.
HRESULT TranslateLibraryError(CNode* node, const ZELKException& record);

}  // namespace com
