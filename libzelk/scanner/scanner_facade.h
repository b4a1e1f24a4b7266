// What the scanner's facades share: the base that holds the session and the scanner state, and
// the forwarders, one row per operation. A facade class has a private
// `Target()` that finds, at the moment of the call, the sub-driver object that serves it (through
// the scanner state, never a kept pointer); a row defines the facade's operation as the call of
// the operation of the same name on that object, with the caller's arguments, its status and its
// exceptions passed back unchanged:
//
//   ZELK_FORWARD(ImpScannerDmmAC, ConfigureBandwidth, (double MinFreq, double MaxFreq),
//                (MinFreq, MaxFreq))
//   ZELK_FORWARD_PROPERTY(ImpScannerDmmAC, FrequencyMax, double)   // get_ and put_
//   ZELK_FORWARD_GET(ImpScannerDmmAdvanced, ApertureTime, double)   // read only
//
// The _COPIED forms read into a value of their own and copy it to the caller's output only when
// the status is not negative, for the enumerated settings whose output must never carry what a
// failing reply held.
#pragma once

#include <cstdint>
#include <memory>

#include "libzelk/scanner/lib_scanner_facade.h"
#include "libzelk/session/lib_session.h"

class ImpScannerState;

namespace scanner {

// What every facade of the scanner holds: the session and the scanner state, neither owned.
template <typename Lib>
class Facade : public Lib {
 public:
  Facade(LibSession* session, ImpScannerState* state) : session_(session), state_(state) {}

 protected:
  LibSession* session_;
  ImpScannerState* state_;
};

// Runs `get` on a value of its own (on null when `val` is null, so that the target reports the
// missing output) and copies the value out when the status is not negative.
template <typename Value, typename Get>
std::int32_t GetCopied(Value* val, Get get) {
  Value value{};
  const std::int32_t status = get(val == nullptr ? nullptr : &value);
  if (status >= 0 && val != nullptr) *val = value;
  return status;
}

}  // namespace scanner

#define ZELK_FORWARD(Class, Operation, Parameters, Arguments) \
  std::int32_t Class::Operation Parameters { return Target().Operation Arguments; }

#define ZELK_FORWARD_GET(Class, Name, Type) ZELK_FORWARD(Class, get_##Name, (Type * val), (val))
#define ZELK_FORWARD_PUT(Class, Name, Type) ZELK_FORWARD(Class, put_##Name, (Type val), (val))
#define ZELK_FORWARD_PROPERTY(Class, Name, Type) \
  ZELK_FORWARD_GET(Class, Name, Type)            \
  ZELK_FORWARD_PUT(Class, Name, Type)

#define ZELK_FORWARD_GET_COPIED(Class, Name, Type)                                            \
  std::int32_t Class::get_##Name(Type* val) {                                                 \
    return ::scanner::GetCopied(val, [this](Type* out) { return Target().get_##Name(out); }); \
  }
#define ZELK_FORWARD_PROPERTY_COPIED(Class, Name, Type) \
  ZELK_FORWARD_GET_COPIED(Class, Name, Type)            \
  ZELK_FORWARD_PUT(Class, Name, Type)

// The forwarders of a facade class, one per row.
#define ZELK_FORWARD_ROW_METHOD(Class, Ret, Name, Params, Args) \
  Ret Class::Name Params { return Target().Name Args; }
#define ZELK_FORWARD_ROW_RO(Class, Name, Type, Form) ZELK_FORWARD_ROW_GET_##Form(Class, Name, Type)
#define ZELK_FORWARD_ROW_RW(Class, Name, Type, Form) \
  ZELK_FORWARD_ROW_GET_##Form(Class, Name, Type)     \
      ZELK_FORWARD(Class, put_##Name, (ZELK_ROW_INPUT(Type) val), (val))
#define ZELK_FORWARD_ROW_PUT_FIRST ZELK_FORWARD_ROW_RW
#define ZELK_FORWARD_ROW_GET_PLAIN ZELK_FORWARD_GET
#define ZELK_FORWARD_ROW_GET_COPIED ZELK_FORWARD_GET_COPIED

// A facade class without children: its overrides and the sub-driver object its calls go to.
// clang-format off
#define ZELK_SCANNER_FACADE(Class, Lib, Rows, TargetType) \
  class Class final : public ::scanner::Facade<Lib> {     \
   public:                                                \
    using Facade::Facade;                                 \
    Rows(ZELK_SCANNER, (ZELK_ROW_OVERRIDE, Class))        \
                                                          \
   private:                                               \
    TargetType& Target() const;                           \
  };
// clang-format on

// A facade class whose children (a children list of three columns, session/facade_rows.h) it
// makes itself: each child's implementation on the same session and state, in the order of the
// list, owned and deleted in the reverse order.
#define ZELK_SCANNER_OWN_CHILD(Type, Name, Implementation) \
  std::unique_ptr<Implementation> own##Name##_;
#define ZELK_SCANNER_MAKE_CHILD(Type, Name, Implementation)        \
  own##Name##_ = std::make_unique<Implementation>(session, state); \
  Name = own##Name##_.get();
// clang-format off
#define ZELK_SCANNER_PARENT_FACADE(Class, Lib, Rows, TargetType, Children) \
  class Class final : public ::scanner::Facade<Lib> {                       \
   public:                                                                  \
    Class(LibSession* session, ImpScannerState* state)                      \
        : Facade(session, state) {                                          \
      Children(ZELK_SCANNER_MAKE_CHILD)                                     \
    }                                                                       \
    Rows(ZELK_SCANNER, (ZELK_ROW_OVERRIDE, Class))                          \
                                                                            \
   private:                                                                 \
    TargetType& Target() const;                                             \
    Children(ZELK_SCANNER_OWN_CHILD)                                        \
  };
// clang-format on
