// What the scanner's facades share: the base that holds the session and the scanner state, and
// the copy of a get's value out on success. A facade class has a private `Target()` that finds, at
// the moment of the call, the sub-driver object that serves it (through the scanner state, never
// a kept pointer); its forwarders, written from the member table (codegen/members/), define
// each operation as the call of the operation of the same name on that object, with the caller's
// arguments, its status and its exceptions passed back unchanged:
//
//   std::int32_t ImpScannerDmmAC::get_FrequencyMax(double* val) {
//     return Target().get_FrequencyMax(val);
//   }
//
// The forwarder of an enumerated setting's get (GetCopied) reads into a value of its own and
// copies it to the caller's output only when the status is not negative: its output must never
// carry what a failing reply held.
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
