// The state object of the switch sub-driver: the model of every switch module the session found
// (route table, relay images, parallel I/Os, attenuators, scan settings), the relay-verification
// setting and the fault latch, and the operations every switch operation shares: the scan and
// relay-mode checks, the channel texts, and ApplyRelayImages, which brings the commanded relay
// images to the hardware.
//
// An apply writes the changed words of every switch slot, reads every reply, and with
// verification on reads the words back and compares them. A fault drives the error parallel I/O
// line (when the modules name one) and latches: every later apply is refused until ResetModel or
// Close. Latching relays get a one-apply pulse on their reset bit; with verification off the
// slots that got one are asked to wait until their relays have settled.
//
// The operations return a status and neither trace nor throw; the library entry points that call
// them hand the status to the error manager.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "libzelk/dcf/definition.h"
#include "libzelk/net/request.h"
#include "libzelk/path/route_table.h"
#include "libzelk/session/state.h"
#include "libzelk/switch/parallel_io.h"
#include "libzelk/switch/scan_list_entry.h"
#include "libzelk/switch/switch_module_store.h"
#include "libzelk/switch/switch_scan_settings.h"

class LibSession;

// One relay of a relay list: its slot index and bit offsets (complement -1 when it has none).
struct RelayListEntry {
  std::int32_t slotIndex = -1;
  std::int32_t driveBit = -1;
  std::int32_t complementBit = -1;
};

class ImpSwitchState : public State {
 public:
  explicit ImpSwitchState(LibSession& session);

  std::int32_t GetLibraryType() const override { return 1; }
  bool UseDefaultSlot() const override { return false; }

  // kErrScanning when a scan runs and `requireScanning` is false, kErrNotScanning when none runs
  // and it is true; a failure of the query itself first. A check that passes returns 0 or the
  // warning of a reply to the query: the caller goes on and keeps it for its result.
  std::int32_t CheckScanning(bool requireScanning);
  // kErrWrongRelayMode unless the session's individual relay mode is `individualMode`.
  std::int32_t CheckRelayMode(bool individualMode) const;

  std::int32_t ApplyRelayImages();
  // Every switch slot's commanded image from the hardware's driven words (a warned reply's too);
  // the last failure, else the last warning.
  std::int32_t ReadBackRelayStates();
  // Up to 32 relay bits of one slot: bit i of *outBits is the state of bitOffsets[i], from the
  // read-back where the relay has one (corrected for inversion), else from the driven word; from
  // the commanded image while simulating. Negative offsets read as 0. The read's failure, or its
  // warning with the bits.
  std::int32_t ReadRelayBits(std::int32_t slotIndex, const std::vector<std::int32_t>& bitOffsets,
                             std::uint32_t* outBits);

  // The words of one slot that hold the bits from `lowestBit` to `highestBit` (both 0 or more):
  // the driven words and, when the slot has relays with read-back, the read-back words as the
  // hardware senses them. `first` is the index of the first word read.
  struct RelayWords {
    std::int32_t first = 0;
    std::vector<std::uint32_t> driven;
    std::vector<std::uint32_t> readBack;
  };
  std::int32_t ReadRelayWords(std::int32_t slotIndex, std::int32_t lowestBit,
                              std::int32_t highestBit, RelayWords* out);

  // ---- Channel and relay texts ----

  // The default module prefix ("3!") when the session has exactly one switch slot, else empty.
  std::string DefaultModulePrefix() const;
  // The text without surrounding white space and, when it holds no "!", with the default prefix.
  std::string NormalizeChannelName(std::string_view text) const;
  path::Channel* FindChannel(std::string_view text) const;
  std::int32_t ParseChannelList(std::string_view text, std::vector<path::Channel*>& outChannels);
  std::int32_t ParsePathString(std::string_view text, std::vector<path::Channel*>& outChannels);
  std::int32_t ParseRelayList(std::string_view text, std::vector<RelayListEntry>& outEntries,
                              std::map<std::int32_t, std::int32_t>& lowestBits,
                              std::map<std::int32_t, std::int32_t>& highestBits);
  std::int32_t ParseScanList(std::string_view text, std::vector<ScanListEntry>& outEntries);

  // ---- Identity texts ----
  void AppendManufacturer(std::int32_t slotIndex, std::string_view text);
  void AppendModel(std::int32_t slotIndex, std::string_view text);
  std::string GetManufacturers() const { return manufacturers_; }
  std::string GetModels() const { return models_; }

  // Forgets the modules; returns the scan-list clear's status.
  std::int32_t Close();
  // Back to the reset state: latch, scan settings, routes and images, then an apply. The model is
  // reset in any case; the apply's status is returned.
  std::int32_t ResetModel();

  // The session's switch slots, in slot order, and the link to one of them.
  std::vector<std::int32_t> SwitchSlots() const;
  net::Link SlotLink(std::int32_t slotIndex) const;
  LibSession& Session() const { return *session_; }

  AttenuatorStore attenuators;
  ParallelioStore parallelIOs;
  SwitchScanSettings scanSettings;
  SwitchModuleStore moduleStore;
  path::RouteTable routeTable;
  std::vector<dcf::ChannelDefinition> channelDefinitions;
  bool verifyRelayState = false;
  // 0 idle, 1 a fault latched (every apply refused), 2 a clean verified apply cleared the line.
  std::int32_t faultLatch = 0;
  // Index into parallelIOs of the error line, -1 for none; its values and mask.
  std::int32_t errorParallelIO = -1;
  std::int32_t errorSetValue = 0;
  std::int32_t errorClearValue = 0;
  std::int32_t errorMask = 0;

 private:
  // Sends every switch slot's changed words and reads the replies. `failed` marks the slots
  // whose words did not arrive (a warned reply's did). Returns the last failure, else the last
  // warning.
  std::int32_t WriteChangedWords(std::vector<bool>& failed);
  // Reads back every slot with changes and compares, a warned reply's words too; marks the slots
  // that failed or are faulty. Returns kErrRelayVerify on the first faulty word, else the last
  // failure, else the last warning.
  std::int32_t VerifyChangedWords(std::vector<bool>& failed);
  // Drives the error line's data bits with `value` under the mask and enables them (a hard port
  // only; a soft port's bits go out by a write pass of their own).
  std::int32_t DriveErrorLine(std::int32_t value);
  bool HasErrorLine() const { return errorParallelIO >= 0 && errorParallelIO < parallelIOs.Size(); }
  // Marks the images sent, pulses the latch-reset bits, and waits for settling: a slot whose
  // relays have not settled fails, also when its reply warned.
  std::int32_t Settle(const std::vector<bool>& failed, std::int32_t status);

  LibSession* session_;
  std::string manufacturers_;
  std::string models_;
};
