// The library session: the context that one library top object and its sub-drivers share. It
// owns the settings of the last initialise, the error manager, the connection manager and the
// two logs; each of them may keep a reference back to the session.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libzelk/session/connection_manager.h"
#include "libzelk/session/driver_log.h"
#include "libzelk/session/error_manager.h"
#include "libzelk/session/option_string.h"
#include "libzelk/session/session_state.h"

class LibSession {
 public:
  // Throws ZELKException kErrOutOfMemory when its parts cannot be created.
  LibSession();
  // Disconnects every slot, then closes both logs (writing what they hold).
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

  // Turns simulation on or off and the connections with it. Once the option string has turned
  // simulation on it stays on: turning it off then fails with kErrSimulationLocked.
  [[nodiscard]] std::int32_t SetSimulate(bool on);

  // Reads the resource string and the option string of an initialise (ParseOptionString) and
  // acts on them: opens the logs they name, selects the slot records to connect and then takes
  // the settings. The slots are those the DriverSetup key "slots" names or, without it, the
  // modules of the library type that discovery finds in the listed mainframes (the default slot 1
  // when simulating with `use_default_slot`). Returns the status for ErrorManager::Check (a
  // warning of the discovery's answers when nothing failed). On failure the records are empty, the
  // settings stay as they were and the logs that this call opened are closed again.
  [[nodiscard]] std::int32_t ParseOptions(std::int32_t library_type, std::string_view resource,
                                          std::string_view option_string,
                                          std::vector<SlotRecord>* slots, bool use_default_slot);

  SessionState& GetState() { return state_; }
  const SessionState& GetState() const { return state_; }
  ErrorManager& GetErrorManager() { return error_manager_; }
  const ErrorManager& GetErrorManager() const { return error_manager_; }
  ConnectionManager& GetConnectionManager() { return connection_manager_; }
  const ConnectionManager& GetConnectionManager() const { return connection_manager_; }
  DriverLog& GetDriverLog() { return driver_log_; }
  SelfTestLog& GetSelfTestLog() { return self_test_log_; }

 private:
  // The steps of ParseOptions after the parse. Each returns a status (its failures reported).
  [[nodiscard]] std::int32_t OpenLogs(const session::InitOptions& options);
  // The slot records: the named slots, or discovery in the mainframes, or the default slot.
  [[nodiscard]] std::int32_t SelectSlots(const session::InitOptions& options,
                                         std::int32_t library_type, bool use_default_slot,
                                         std::vector<SlotRecord>* slots);
  // A failure that the parse met, once the steps before its stage have run; else kSuccess.
  [[nodiscard]] std::int32_t ReportFailureAt(const session::OptionFailure& failure,
                                             session::OptionStage stage);
  // Takes the settings of a successful parse.
  void Commit(const session::InitOptions& options, std::string_view resource,
              std::int32_t library_type, const std::vector<SlotRecord>& slots);

  // The parts are created in this order and destroyed in reverse: the connection manager goes
  // first, while the error manager, the logs and the settings it may use are still there, and
  // the logs close last but for the settings.
  SessionState state_;
  DriverLog driver_log_;
  SelfTestLog self_test_log_;
  ErrorManager error_manager_;
  ConnectionManager connection_manager_;

  bool simulate_ = false;
  bool simulate_at_init_ = false;
  bool debug_print_ = false;
};
