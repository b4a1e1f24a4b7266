// The scanner's state: the switch, DMM and system sub-drivers it drives, all on the scanner's one
// library session, and the backplane-line routing that ties their scans together.
//
//   ImpScannerState state(&session);           // creates the three sub-drivers; sends nothing
//   ... connect the session's slots ...
//   state.InitializeSubDrivers(true);          // each sub-driver whose modules the session holds
//   if (state.IsSwitchInUse()) state.GetSwitchScan().put_Repeat(2);
//   std::int32_t line = 0;
//   state.GetScanSignal(4, &line);             // what both scans use as step handshake
//   state.CloseSubDrivers();
//
// A sub-driver is "in use" while it is initialised: InitializeSubDrivers brought it up (the
// session holds modules of its type) and nothing has closed it since. Every scan operation tests
// this and leaves a sub-driver that is not in use alone. The in-use tests go through each
// sub-driver's own Initialized property, so they are traced like any other call.
//
// Scan signals are named by kind (scan_signals.h): 1 arm input "BPL4", 2 list complete "BPL5",
// 3 step input and 4 step handshake "BPL0", 5 trigger input "BPL2", 6 step complete "BPL3".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "libzelk/libdmm/imp_dmm.h"
#include "libzelk/scanner/scan_targets.h"
#include "libzelk/session/lib_session.h"
#include "libzelk/session/state.h"
#include "libzelk/switch/imp_switch.h"
#include "libzelk/system/imp_system.h"

namespace scanner {

// Module types as slots report them, beyond those of the session.
inline constexpr std::int32_t kComparatorModuleType = 4;
inline constexpr std::int32_t kDigitalIoModuleType = 5;

// One module that the session holds on its first mainframe: its slot in that mainframe (what a
// scan-list entry writes before its "!") and its type as the session's record gives it.
struct ModuleSlot {
  std::int32_t slot = 0;
  std::int32_t kind = -1;

  bool operator==(const ModuleSlot&) const = default;
};

}  // namespace scanner

class ImpScannerState : public State {
 public:
  // Creates the switch, the DMM and the system sub-driver on `session` (not owned). Any failure
  // releases what was made and throws ZELKException kErrOutOfMemory.
  explicit ImpScannerState(LibSession* session);
  // Deletes the switch, the DMM and the system sub-driver, in this order.
  ~ImpScannerState() override;

  std::int32_t GetLibraryType() const override { return kSystemModuleType; }

  // Whether the switch scan or the DMM scan (of those in use) runs: `*scanning` true as soon as
  // one module answers that it scans, false when every module asked answers that it does not,
  // each with 0, or with the switch query's warning (an answer all the same, returned and not
  // handed to the error manager; the DMM hands its own over). A failed query is no answer: without
  // a "scanning" from another module, the switch query's failure is returned (not handed to the
  // error manager) with `*scanning` left as it was, and the DMM's raised as the DMM raises it. So
  // no caller takes a failed query for an idle instrument.
  [[nodiscard]] std::int32_t QueryScanning(bool* scanning);
  // The guard of what must not run during a scan: kErrScanInProgress while one runs, the failure
  // of QueryScanning when that cannot be told, else 0 or its warning, which lets the caller go on
  // and is the caller's to keep.
  [[nodiscard]] std::int32_t CheckNotScanning();
  // The state check (a failure raised), then CheckNotScanning.
  [[nodiscard]] virtual std::int32_t CheckReady();

  // Brings up the switch, then the DMM, then the system sub-driver, each only when the session's
  // slot table holds a module of its type; the first failure is returned at once. With `reset`,
  // then Reset. The last warning a step returned, else 0; nothing is handed to the error manager.
  [[nodiscard]] std::int32_t InitializeSubDrivers(bool reset);
  // Closes the switch, then the DMM (unless the switch close failed), each when the session held
  // modules of its type (decided before the first close, which empties the slot table), and marks
  // all three sub-drivers not initialised. With both, the DMM's scan list is cleared first, which
  // stops its scan before the switch modules' (the switch close disconnects the session). Nothing
  // is sent for the system part: the scanner's close disconnects the session anyway. The last
  // close's status, not handed over.
  [[nodiscard]] std::int32_t CloseSubDrivers();
  // Resets every sub-driver in use and gives both scans the reset routing: they pace each other
  // over "BPL0", nothing else is routed, and the DMM measures from "BPL0". Returns 0; the
  // sub-drivers raise their own failures (an abort of an idle DMM scan is not one).
  std::int32_t Reset();
  // How many resets have run: a reset empties the scan lists the modules hold.
  std::uint64_t GetResetCount() const { return reset_count_; }

  // The backplane line ("BPL0".."BPL5") and trigger id (1000..1005) of a signal kind. An unknown
  // kind gives "" or 0 and raises kErrUnknownError.
  std::int32_t GetSignalLine(std::int32_t kind, std::string* line);
  std::int32_t GetSignalTriggerId(std::int32_t kind, std::int32_t* id);
  // The routing value that every role of the kind holds in every scan in use. Raises
  // kErrNoAddInCard (no scan in use) and kErrScannerInconsistent (values differ); an unknown kind
  // gives 0 and returns kErrUnknownError without raising it.
  std::int32_t GetScanSignal(std::int32_t kind, std::int32_t* value);
  // The inverted sources of a line's route destination, which must have no plain source
  // (kErrScannerInconsistent). Raised.
  std::int32_t GetLineInvertedSources(std::string_view line, std::string* inverted);
  // Whether an LXI event listens to the line of a scanner event ("ScanStepComplete",
  // "ScanListComplete"; kErrUnknownError for another name). Raised.
  std::int32_t GetEventLine(std::string_view event, bool* in_use);
  // The DMM route channel ("DCV", "ACV", "DCI", "ACI", "2WOHM", "4WOHM") that a configuration
  // stored on the DMM measures through, from the descriptions the DMM's configuration object
  // holds; with `read_again`, once it has read that configuration's description again
  // (ImpDmmConfiguration::ReadDescription). kErrFunctionInvalid for a function without one, or
  // the lookup's failure (kDmmConfigurationMissing, the read's own failure); returned, not raised.
  [[nodiscard]] std::int32_t GetDmmRouteName(const std::string& configuration, bool read_again,
                                             std::string* route);

  // Refills the module kinds from the session's own records, in slot order: one entry for each
  // module the session holds on the mainframe of its first module (the same address and place
  // in the resource list), whatever the order of the records; none without a module. Sends
  // nothing: the check of each connected slot has confirmed those types.
  void BuildModuleKinds();
  const std::vector<scanner::ModuleSlot>& GetModuleKinds() const { return module_kinds_; }
  // The slot index of the module that GetModuleKinds gives for `slot`; -1 for none.
  std::int32_t GetModuleSlotIndex(std::int32_t slot) const;

  // In-use tests.
  bool IsSwitchInUse();
  bool IsDmmInUse();
  bool IsSystemInUse();
  // Whether the session's slot table holds a module of the type.
  bool HoldsModules(std::int32_t module_type) const;

  // The sub-drivers and the parts of them the scanner drives.
  LibSession& GetSession() const { return *session_; }
  ImpSwitch& GetSwitch() const { return *switch_; }
  ImpSwitchScan& GetSwitchScan() const { return *switchScan_; }
  ImpSwitchChannels& GetSwitchChannels() const;
  ImpSwitchInstrumentSpecific& GetSwitchInstrumentSpecific() const;
  ImpDmm& GetDmm() const { return *dmm_; }
  ImpDmmScan& GetDmmScan() const { return dmm_->GetScan(); }
  ImpDmmMeasurement& GetDmmMeasurement() const;
  ImpDmmConfiguration& GetDmmConfiguration() const;
  ImpSystem& GetSystem() const { return *system_; }

  // What the scan handlers compile against: the switch and the DMM as seen from a scan list.
  scanner::SwitchScanTarget& GetSwitchTarget() const { return *switch_target_; }
  scanner::DmmScanTarget& GetDmmTarget() const { return *dmm_target_; }

 private:
  std::unique_ptr<ImpSwitch> switch_;
  ImpSwitchScan* switchScan_ = nullptr;
  std::unique_ptr<ImpDmm> dmm_;
  std::unique_ptr<ImpSystem> system_;
  LibSession* session_;
  std::unique_ptr<scanner::SwitchScanTarget> switch_target_;
  std::unique_ptr<scanner::DmmScanTarget> dmm_target_;
  std::vector<scanner::ModuleSlot> module_kinds_;
  std::map<std::int32_t, std::int32_t> module_indexes_;  // by slot, of the modules of module_kinds_
  std::uint64_t reset_count_ = 0;
};
