// The library session: the context that one library top object and its sub-drivers share. It
// owns the settings of the last initialise, the error manager, the connection manager and the
// two logs; each of them may keep a reference back to the session.
#pragma once

#include "libzelk/session/driver_log.h"
#include "libzelk/session/session_state.h"

class LibSession {
 public:
  // Throws ZELKException kErrOutOfMemory when its parts cannot be created.
  LibSession();
  ~LibSession();
  // Its parts refer back to it: a session stays where it was made.
  LibSession(const LibSession&) = delete;
  LibSession& operator=(const LibSession&) = delete;

  bool GetSimulate() const { return simulate_; }
  bool GetDebugPrint() const { return debug_print_; }
  void SetDebugPrint(bool on) { debug_print_ = on; }

  // Whether simulation was on when the last inherent initialise connected; its close decides
  // by this whether there is anything to disconnect.
  bool GetSimulateAtInit() const { return simulate_at_init_; }
  void SetSimulateAtInit(bool on) { simulate_at_init_ = on; }

  SessionState& GetState() { return state_; }
  const SessionState& GetState() const { return state_; }
  DriverLog& GetDriverLog() { return driver_log_; }
  SelfTestLog& GetSelfTestLog() { return self_test_log_; }

 private:
  // The parts, in the order they are created (and destroyed in reverse).
  SessionState state_;
  // The error manager and then the connection manager take their place here, after the state
  // that they read and before the logs.
  DriverLog driver_log_;
  SelfTestLog self_test_log_;

  bool simulate_ = false;
  bool simulate_at_init_ = false;
  bool debug_print_ = false;
};
