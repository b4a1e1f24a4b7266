// The scanner library object: one library session, the scanner state with the switch, DMM and
// system sub-drivers, the scan handlers and the scan-list engine, and the six facades through
// which the driver reaches the sub-drivers.
//
//   std::unique_ptr<LibScanner> scanner(CreateLibScanner());
//   scanner->Initialize("TCPIP::127.0.0.2::INSTR", false, true, "");
//   scanner->put_List("|3!CH1=VOLTS/|3!CH2=VOLTS");
//   scanner->Close();
//
// Initialize takes the modules of any type that the option string selects (every module the
// mainframes report, without a "slots" list), adds the system modules the list left out,
// connects them recording their types (a slot where discovery found a module must answer one,
// and one where it found the system module the system module's type), brings the sub-drivers up,
// and keys a scan handler by the slot number of each module of the first mainframe that a scan
// list may name: one handler shared by all switch modules (it compiles the DMM measurements they
// route), one for the DMM, one per digital I/O module. So a session that opens holds every module
// it connected and can scan with them (unless its mainframe has no system module). Simulation is
// refused. A failure closes what was opened and leaves the object as after construction, ready
// for another Initialize.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "libzelk/scanner/lib_scanner.h"
#include "libzelk/scanner/scan_execution.h"
#include "libzelk/scanner/scan_list_engine.h"
#include "libzelk/scanner/scanner_dmm.h"
#include "libzelk/scanner/scanner_inherent.h"
#include "libzelk/scanner/scanner_switch.h"
#include "libzelk/scanner/scanner_system.h"
#include "libzelk/scanner/scanner_state.h"
#include "libzelk/scanner/switch_dmm_handlers.h"
#include "libzelk/session/imp_inherent.h"
#include "libzelk/status/status.h"

class ImpScanner : public LibScanner, public ImpInherent {
 public:
  // On a library session of its own; sends nothing. ZELKException kErrOutOfMemory when a part
  // cannot be made (a ZELKException of a part passes unchanged).
  ImpScanner();
  // Closes the instrument part (exceptions swallowed), then deletes the facades and the state.
  ~ImpScanner() override;

  // ---- life cycle ----
  // Closes the instrument part; kErrNotInitialized when the object is not initialised.
  std::int32_t Close() override { return ImpInherent::Close(); }
  std::int32_t InitializeNoOptions(std::string_view resourceName, bool idQuery, bool reset);
  std::int32_t Initialize(std::string_view resourceName, bool idQuery, bool reset) override {
    return InitializeNoOptions(resourceName, idQuery, reset);
  }
  // kErrAlreadyInitialized on an initialised object, after closing it; 0xFFFF401B when the
  // options ask for simulation; 0xFFFF4024 when the mainframes hold no module but system
  // modules; the failure of option parsing, discovery, connection or a sub-driver's start-up.
  std::int32_t Initialize(std::string_view resourceName, bool idQuery, bool reset,
                          std::string_view optionString) override;
  std::int32_t get_Initialized(bool* val) override { return ImpInherent::get_Initialized(val); }

  // Nothing to do: Initialize brings the sub-drivers up itself.
  std::int32_t InitializeInstrument(bool reset) override;
  // Closes the switch and the DMM, clears the settings, closes the driver log, deletes the
  // handlers and the engine and disconnects every slot (0x7FFF4001 when that fails and nothing
  // failed before). Returned, not raised.
  std::int32_t CloseInstrument() override;

  // ---- the scan list (imp_scanner.cpp) and the scan (imp_scanner_scan.cpp) ----
  // get_List: the list text; kErrNullPointer for a null output. put_List replaces the list; a
  // step without "|" (the empty text too) is kErrInvalidValue, after which the list is empty.
  // Clear empties the list, Add appends one list step. The three writers are kErrScanInProgress
  // while a scan runs.
#include "libzelk/scanner/imp_scanner.inc"

  // ---- steps of Initialize and Close ----
  // Walks each address of the table that holds no system record yet (a slot list's records
  // carry no type, so its address is always walked) and adds to `slots` a record for every
  // system module the walk finds there (100 x resource index + slot), unless the table already
  // names that slot; a named slot without a type takes the type of the module the walk met
  // there, which the check of the connected slots then requires (a module, and the system
  // module where the walk met that). Every system record added must answer the system module's
  // type in that check too, before anything is reset. A failing discovery ends it with its
  // status. A walk that found no system module ends it with kErrConnectFailed, reported with the
  // address and the slot, where the walk left a slot's type unlearned (the slot did not answer,
  // its reply stopped before the type, or it answered the mainframe's type 0) or ended at a node
  // that answered past the last slot before a slot the table names: the system module may be
  // there. Else the last warning of a discovery's answers, or 0.
  [[nodiscard]] std::int32_t FilterModules(std::vector<SlotRecord>* slots);
  // Empties the handler map and deletes every handler.
  void DeleteScanHandlers();
  // Forgets and deletes the facades, in the reverse of their making (the system facade last).
  void DeleteFacades();

  ImpScannerState& GetScannerState() const { return *state_; }
  // The engine, null outside an initialised session.
  scanner::ScanListEngine* GetEngine() const { return engine_.get(); }
  const scanner::ScanHandlerMap& GetHandlers() const { return handlers_; }

 protected:
  // The handlers for the module kinds of the first mainframe; kErrOutOfMemory on failure.
  [[nodiscard]] std::int32_t CreateScanHandlers();
  // Makes switch channels that scans route through configuration channels.
  void MarkScanConfigurationChannels();
  // Writes `status` to the driver log unless it is `written` there already, closes the
  // instrument part (and the log), marks the object not initialised and raises `status`.
  std::int32_t FailInitialize(std::int32_t status, bool written = false);
  // The state check, then (when `idle`) that no scan runs (a failed query that would tell fails
  // it too, and its warning is the result unless a later check fails: ImpScannerState::
  // CheckNotScanning), then that there is an engine.
  [[nodiscard]] std::int32_t CheckList(bool idle);

  std::unique_ptr<ImpScannerState> state_;
  // The facades behind LibScanner's six pointers, each on the session and the state.
  std::unique_ptr<ImpScannerInherentDriverOperation> driverOperation_;
  std::unique_ptr<ImpScannerInherentCapabilityIdentity> identity_;
  std::unique_ptr<ImpScannerInherentCapabilityUtility> utility_;
  std::unique_ptr<ImpScannerSystem> systemFacade_;
  std::unique_ptr<ImpScannerSwitch> switchFacade_;
  std::unique_ptr<ImpScannerDmm> dmmFacade_;

  scanner::ScanHandlerMap handlers_;
  // The handlers of their own slot (digital I/O), deleted with the map.
  std::vector<std::unique_ptr<scanner::ScanHandler>> own_handlers_;
  std::unique_ptr<scanner::dmmScanHandler> dmmScanHandler_;
  std::unique_ptr<scanner::switchDmmScanHandler> switchDmmScanHandler_;
  std::unique_ptr<scanner::ScanListEngine> engine_;
  // The scan operations over the state; made on first use.
  std::unique_ptr<scanner::ScanExecution> run_;
  scanner::ScanExecution& Run();
};
