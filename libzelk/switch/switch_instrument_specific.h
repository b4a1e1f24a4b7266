// The switch operations beyond the IVI switch class: path-level exclude lists and external
// connections, relays driven and read one by one by name, stored relay states, relay odometers,
// the driver log file, read-back verification, the modules' serial numbers and the name lists of
// relays, channels, attenuators and parallel I/O ports. It owns the parallel I/O and attenuator
// collections.
//
// The session option individualrelaymode chooses how relays move: with it on, by name
// (CloseRelays, OpenRelays, LoadState) and path-level exclude lists are refused; with it off,
// through paths and scans only, and the by-name writers are refused.
//
// Relay lists are comma-separated relay names with a slot prefix ("3!K1,3!K2"); the prefix may be
// left out when the session holds a single switch slot. Relay state codes:
//   600 / 601  the relay's read-back says open / closed (its inversion applied)
//   602 / 603  the relay's drive (and complement) bits say open / closed
//   604        not determined
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libzelk/session/entry.h"
#include "libzelk/session/facade_rows.h"
#include "libzelk/session/property_delegate.h"
#include "libzelk/switch/switch_io_items.h"

class LibSession;
class ImpSwitchState;

// Relay state codes.
inline constexpr std::int32_t kRelayReadBackOpen = 600;
inline constexpr std::int32_t kRelayReadBackClosed = 601;
inline constexpr std::int32_t kRelayDrivenOpen = 602;
inline constexpr std::int32_t kRelayDrivenClosed = 603;
inline constexpr std::int32_t kRelayStateUnknown = 604;

class LibSwitchInstrumentSpecific {
  ZELK_ROW_INTERFACE_HEAD(LibSwitchInstrumentSpecific)

  virtual std::int32_t AddPathLevelExcludeList(const std::string& excludeList,
                                               const std::string& name) = 0;
  virtual std::int32_t RemovePathLevelExcludeList(const std::string& name) = 0;
  virtual std::int32_t ExternalConnection(const std::string& channel1Text,
                                          const std::string& channel2Text) = 0;
  virtual std::int32_t OpenLogFile(const std::string& fileName, const std::string& accessMode) = 0;
  virtual std::int32_t CloseLogFile() = 0;
  // One closure count per relay of the list, 0 where its slot's query failed.
  virtual std::int32_t GetOdometers(const std::string& relayList,
                                    std::vector<std::int32_t>* counts) = 0;
  // The relay words the modules stored under the id, applied.
  virtual std::int32_t LoadState(std::int32_t id) = 0;
  virtual std::int32_t CloseRelays(const std::string& relayList) = 0;
  virtual std::int32_t OpenRelays(const std::string& relayList) = 0;
  // The state code of one relay (kErrCannotQueryRelayState for a list of more than one).
  virtual std::int32_t GetRelayState(const std::string& relayName) = 0;
  // One state code per relay; the list is assigned even when the query fails part-way.
  virtual std::int32_t GetRelayStates(const std::string& relayList,
                                      std::vector<std::int32_t>* states) = 0;
  // Not supported: kErrMethodNotSupported.
  virtual std::int32_t AddRelayLevelExcludeList(const std::string& excludeList,
                                                const std::string& name) = 0;
  virtual std::int32_t RemoveRelayLevelExcludeList(const std::string& name) = 0;
  // The five text getters return their status without raising it.
  virtual std::int32_t get_SerialNumber(std::string* val) = 0;
  virtual std::int32_t get_ListOfRelays(std::string* val) = 0;
  virtual std::int32_t get_ListOfChannels(std::string* val) = 0;
  virtual std::int32_t get_ListOfAttenuators(std::string* val) = 0;
  virtual std::int32_t get_ListOfParallelIOs(std::string* val) = 0;
  virtual std::int32_t get_VerifyRelayState(bool* verify) = 0;
  virtual std::int32_t put_VerifyRelayState(bool verify) = 0;

  LibSwitchParallelIOs* ParallelIOs = nullptr;
  LibSwitchAttenuators* Attenuators = nullptr;

  using Self = LibSwitchInstrumentSpecific;
  using Text = PropertyDelegate<Self, std::string>;
  const Text SerialNumber{this, &Self::get_SerialNumber};
  const Text ListOfRelays{this, &Self::get_ListOfRelays};
  const Text ListOfChannels{this, &Self::get_ListOfChannels};
  const Text ListOfAttenuators{this, &Self::get_ListOfAttenuators};
  const Text ListOfParallelIOs{this, &Self::get_ListOfParallelIOs};
  const PropertyDelegate<Self, bool> VerifyRelayState{this, &Self::get_VerifyRelayState,
                                                      &Self::put_VerifyRelayState};
};

class ImpSwitchInstrumentSpecific : public LibSwitchInstrumentSpecific {
 public:
  ImpSwitchInstrumentSpecific(LibSession& session, ImpSwitchState& state);
  ~ImpSwitchInstrumentSpecific() override;

  std::int32_t AddPathLevelExcludeList(const std::string& excludeList,
                                       const std::string& name) override;
  std::int32_t RemovePathLevelExcludeList(const std::string& name) override;
  std::int32_t ExternalConnection(const std::string& channel1Text,
                                  const std::string& channel2Text) override;
  std::int32_t OpenLogFile(const std::string& fileName, const std::string& accessMode) override;
  std::int32_t CloseLogFile() override;
  std::int32_t GetOdometers(const std::string& relayList,
                            std::vector<std::int32_t>* counts) override;
  std::int32_t LoadState(std::int32_t id) override;
  std::int32_t CloseRelays(const std::string& relayList) override;
  std::int32_t OpenRelays(const std::string& relayList) override;
  std::int32_t GetRelayState(const std::string& relayName) override;
  std::int32_t GetRelayStates(const std::string& relayList,
                              std::vector<std::int32_t>* states) override;
  std::int32_t AddRelayLevelExcludeList(const std::string& excludeList,
                                        const std::string& name) override;
  std::int32_t RemoveRelayLevelExcludeList(const std::string& name) override;
  std::int32_t get_SerialNumber(std::string* val) override;
  std::int32_t get_ListOfRelays(std::string* val) override;
  std::int32_t get_ListOfChannels(std::string* val) override;
  std::int32_t get_ListOfAttenuators(std::string* val) override;
  std::int32_t get_ListOfParallelIOs(std::string* val) override;
  std::int32_t get_VerifyRelayState(bool* verify) override;
  std::int32_t put_VerifyRelayState(bool verify) override;

  // The wire names of the multiwire channel of exactly that name; the list stays as it was for
  // an unknown name or an uninitialised switch, and nothing is reported.
  void GetSubchannels(const std::string& channelName, std::vector<std::string>* names);
  // The channel text as channel operations read it: trimmed, the default module prefix added.
  std::string GetName(const std::string& name);

  // Drops the items of both collections (when the switch closes).
  void ClearCollections();

 private:
  // The relay writer: drive bits := close, complement bits := !close, then the apply.
  std::int32_t WriteRelays(const session::OperationName& operation, const std::string& relayList,
                           bool close);
  // The relay state query over a parsed list; codes holds one code per entry.
  std::int32_t QueryRelayStates(const std::string& relayList, std::vector<std::int32_t>& codes);
  // A text getter: traced, state and output checked, its status returned without raising it.
  template <typename Build>
  std::int32_t TextGetter(const session::OperationName& operation, std::string* val, Build build);

  LibSession* session_;
  ImpSwitchState* state_;
  std::unique_ptr<ImpSwitchParallelIOs> parallelIOs_;
  std::unique_ptr<ImpSwitchAttenuators> attenuators_;
};
