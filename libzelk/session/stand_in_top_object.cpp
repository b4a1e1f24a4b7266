/*
 * Gives the inherent life cycle an instrument part that starts without work and, on close, clears
 * the session's settings before disconnecting.
 */
#include "libzelk/session/stand_in_top_object.h"

StandInTopObject::StandInTopObject(std::int32_t library_type, LibSession* session)
    : ImpInherent(session),
      state_(library_type),
      utility(&GetSession(), &state_),
      identity(&GetSession(), &state_),
      driver_operation(&GetSession(), &state_) {
  // The base is constructed before `state_`, so it receives the pointer only here.
  SetState(&state_);
}

StandInTopObject::~StandInTopObject() {
  // A destructor has nobody to report the close to.
  if (state_.CheckInitialized() == kSuccess) (void)CloseInstrument();
}

std::int32_t StandInTopObject::InitializeInstrument(bool /*reset*/) { return kSuccess; }

std::int32_t StandInTopObject::CloseInstrument() {
  GetSession().GetState().Clear();
  return GetSession().GetConnectionManager().Disconnect();
}
