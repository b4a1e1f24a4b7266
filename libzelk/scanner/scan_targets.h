// What the switch and DMM scan handlers ask of the sub-drivers they compile for. The scanner
// state answers both from its switch and DMM sub-drivers; each question is one of theirs, so a
// failure they raise reaches the handler as the ZELKException they threw.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace scanner {

class SwitchScanTarget {
 public:
  virtual ~SwitchScanTarget() = default;

  // Whether the name is a switch channel. A lookup that fails or raises counts as no, and leaves
  // no error queued: the handler that asked fails with an error of its own.
  virtual bool HasChannel(const std::string& name) = 0;
  // Whether the channel exists; `current_only` receives whether it is a current-only channel. A
  // lookup that fails counts as no, as for HasChannel.
  virtual bool FindCurrentOnly(const std::string& name, bool* current_only) = 0;
  // The wire names of every current-only channel that has exactly two wires, in channel order;
  // a channel whose lookup raises is skipped.
  virtual std::vector<std::pair<std::string, std::string>> CurrentOnlyWires() = 0;
  // Hands a list text to the switch scan, which keeps it for the next start.
  [[nodiscard]] virtual std::int32_t PutList(const std::string& text) = 0;
};

class DmmScanTarget {
 public:
  virtual ~DmmScanTarget() = default;

  // Whether the DMM sub-driver is up.
  virtual bool InUse() = 0;
  // Whether a configuration of that name is stored on the instrument.
  [[nodiscard]] virtual std::int32_t ConfigurationExists(const std::string& name, bool* exists) = 0;
  // The DMM route channel ("DCV", ...) a stored configuration measures through; with
  // `read_again`, by the configuration as the instrument holds it now.
  [[nodiscard]] virtual std::int32_t RouteOf(const std::string& configuration, bool read_again,
                                             std::string* route) = 0;
  // Reads the ids of the stored configurations, by which the next upload loads them
  // (ImpDmmScan::ReadConfigurationIds).
  [[nodiscard]] virtual std::int32_t ReadConfigurationIds() = 0;
  // Uploads a list text to the DMM scan, its configurations loaded by the ids last read.
  [[nodiscard]] virtual std::int32_t PutList(const std::string& text) = 0;
  // Whether the configurations the uploaded list loads still carry the ids it loads them by, as
  // last read (ImpDmmScan::ListIdsCurrent).
  virtual bool ListIdsCurrent() = 0;
};

}  // namespace scanner
