// The scan handlers of the switch modules and the DMM.
//
// A sweep entry "N!CH=CFG" measures switch channel N!CH with the stored DMM configuration CFG,
// through the DMM route channel N!R of CFG's function, as the instrument holds CFG when the entry
// is added (asked for again when CFG differs from the configuration of the last entry routed).
// The start reads the ids of the stored configurations, by which the DMM's list loads them, then
// checks every configuration the list names again, before anything is sent
// (dmmScanHandler::PrepareStart). It compiles into hardware steps:
//
//   step   switch list                      DMM list
//   s      N!CH->N!R                        CFG   (only when CFG differs from the last one sent)
//   s+1                                     MEAS
//   s+2    `N!CH->N!R
//
// A current-only channel (wires N!CHI and N!CHL, normally shorted) is opened for the measurement
// and shorted again before its route is released:
//
//   s      N!CH->N!R                        CFG
//   s+1    ~N!CHI->N!CHL
//   s+2                                     MEAS
//   s+3    N!CHI->N!CHL
//   s+4    `N!CH->N!R
//
// The first list step after every reset begins by shorting every current-only channel. A setup
// entry is a path "A->B" of two switch channels, either with a "~" or backquote break prefix.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libzelk/scanner/scan_handler.h"
#include "libzelk/scanner/scan_targets.h"

namespace scanner {

// Compiles switch path commands into the switch scan list. The entries it is given are the
// switch list's own commands.
class switchScanHandler : public ScanHandler {
 public:
  explicit switchScanHandler(SwitchScanTarget& target) : target_(target) {}

  [[nodiscard]] std::int32_t AddEntry(const std::string& entry, std::int32_t step,
                                      std::int32_t* count) override;
  // Starts a setup phase; the first one after a reset shorts the current-only channels first.
  [[nodiscard]] std::int32_t BeginSetup(std::int32_t& step) override;
  [[nodiscard]] std::int32_t EndSetup(std::int32_t& step) override;
  bool IsSelfOwned() const override { return true; }
  void Reset() override;
  // Sends the list when it changed; an unknown channel in it is kErrUnknownChannelName. A send
  // that fails leaves the list marked changed, so the next download tries again.
  [[nodiscard]] std::int32_t Download(std::int32_t count) override;
  void Checkpoint() override;
  void Rollback() override;

  // Adds a command that may undo the previous one: outside a setup phase, a command whose "~"
  // form (or plain form, for a "~" or backquote command) is the last command removes that command
  // and takes no step; otherwise it is appended and takes one.
  [[nodiscard]] std::int32_t AddCommand(const std::string& command, std::int32_t step,
                                        std::int32_t* count);

  bool IsFirstSetupPending() const { return first_setup_pending_; }

 private:
  SwitchScanTarget& target_;
  bool in_setup_ = false;
  bool first_setup_pending_ = true;
  bool saved_in_setup_ = false;
  bool saved_first_setup_pending_ = true;
};

// Compiles the DMM's part: a stored configuration name when the configuration changes, "MEAS"
// for a measurement. Shared by the switch modules' handler and the DMM's own slot.
class dmmScanHandler : public ScanHandler {
 public:
  explicit dmmScanHandler(DmmScanTarget& target) : target_(target) {}

  // An entry naming the DMM's slot: its "[~]N!" prefix is dropped, the rest is a measurement.
  [[nodiscard]] std::int32_t AddEntry(const std::string& entry, std::int32_t step,
                                      std::int32_t* count) override;
  bool IsSelfOwned() const override { return false; }
  // Forgets the commands and the last configuration sent.
  void Reset() override;
  // Forgets the last configuration; sends the list when it changed and the DMM is in use. A send
  // that fails leaves the list marked changed.
  [[nodiscard]] std::int32_t Download(std::int32_t count) override;
  // For a list that names configurations: reads the ids of the stored configurations, by which
  // the download loads them, then every configuration the list names again, once each, as the
  // instrument holds it now: one that is gone, or whose route is no longer the route its entries
  // took, is kErrDmmConfigurationChanged with its name as `detail` (the entries must be added
  // again); a read that fails is its own failure. Then, for a list that would not be sent again,
  // whether the DMM's copy still loads the configurations by the ids read; when one was saved
  // again, the list is marked changed so that the download sends it with the new ids.
  [[nodiscard]] std::int32_t PrepareStart(std::string* detail) override;
  void Checkpoint() override;
  void Rollback() override;

  // "MEAS" (one step) or a stored configuration: one step when it differs from the last one,
  // else nothing and no step. kDmmConfigurationMissing for a name not stored.
  [[nodiscard]] std::int32_t AddMeasurement(const std::string& name, std::int32_t step,
                                            std::int32_t* count);
  // Notes that an entry routed a channel to the DMM through `route` ("DCV", ...) for
  // `configuration`, which becomes the last configuration routed.
  [[nodiscard]] std::int32_t NoteRoute(const std::string& configuration, const std::string& route);

  const std::string& GetLastConfiguration() const { return last_configuration_; }
  // The configuration of the last entry that routed a channel, since the list's last download.
  const std::string& GetLastRouted() const { return last_routed_; }

 private:
  // A configuration the list names, with the route an entry took for it; "" for an entry of the
  // DMM's own slot, which routes nothing.
  struct NamedRoute {
    std::string configuration;
    std::string route;
    bool operator==(const NamedRoute&) const = default;
  };
  // Adds the pair unless the list holds it already; kErrOutOfMemory when it cannot.
  [[nodiscard]] std::int32_t Record(const std::string& configuration, const std::string& route);
  // Checks one configuration against the routes its entries took (PrepareStart).
  [[nodiscard]] std::int32_t CheckNamed(const std::string& configuration);

  DmmScanTarget& target_;
  std::string last_configuration_;
  std::string saved_last_configuration_;
  std::string last_routed_;
  std::string saved_last_routed_;
  std::vector<NamedRoute> named_;  // each pair once, in the order the list first names it
  std::size_t saved_named_ = 0;
};

// The handler of every switch module: setup entries are switch paths, sweep entries "CH=CFG"
// measurements of a channel through the DMM. Holds its own switch handler and the shared DMM
// handler.
class switchDmmScanHandler : public ScanHandler {
 public:
  // ZELKException kErrOutOfMemory when its switch handler cannot be made.
  switchDmmScanHandler(SwitchScanTarget& switch_target, DmmScanTarget& dmm_target,
                       dmmScanHandler& dmm_handler);

  [[nodiscard]] std::int32_t AddEntry(const std::string& entry, std::int32_t step,
                                      std::int32_t* count) override;
  [[nodiscard]] std::int32_t BeginSetup(std::int32_t& step) override;
  [[nodiscard]] std::int32_t EndSetup(std::int32_t& step) override;
  // The switch list's end marker; the DMM's comes from the DMM's own slot.
  [[nodiscard]] std::int32_t EndStep(std::int32_t step) override;
  bool IsSelfOwned() const override { return false; }
  void Reset() override;
  void MarkChanged() override;
  // The switch list, then the DMM list; the first failure is returned.
  [[nodiscard]] std::int32_t Download(std::int32_t count) override;
  void Checkpoint() override;
  void Rollback() override;

  switchScanHandler& GetSwitchHandler() { return *switch_handler_; }

 private:
  [[nodiscard]] std::int32_t AddSetupEntry(const std::string& entry, std::int32_t step,
                                           std::int32_t* count);
  [[nodiscard]] std::int32_t AddSweepEntry(const std::string& entry, std::int32_t step,
                                           std::int32_t* count);

  std::unique_ptr<switchScanHandler> switch_handler_;
  dmmScanHandler& dmm_handler_;
  SwitchScanTarget& switch_target_;
  DmmScanTarget& dmm_target_;
  bool in_setup_ = false;
  bool saved_in_setup_ = false;
};

}  // namespace scanner
