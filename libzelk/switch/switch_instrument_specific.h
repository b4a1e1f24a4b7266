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
#include "libzelk/session/property_delegate.h"
#include "libzelk/switch/switch_interfaces.h"
#include "libzelk/switch/switch_io_items.h"

class LibSession;
class ImpSwitchState;

// Relay state codes.
inline constexpr std::int32_t kRelayReadBackOpen = 600;
inline constexpr std::int32_t kRelayReadBackClosed = 601;
inline constexpr std::int32_t kRelayDrivenOpen = 602;
inline constexpr std::int32_t kRelayDrivenClosed = 603;
inline constexpr std::int32_t kRelayStateUnknown = 604;

class ImpSwitchInstrumentSpecific : public LibSwitchInstrumentSpecific {
 public:
  ImpSwitchInstrumentSpecific(LibSession& session, ImpSwitchState& state);
  ~ImpSwitchInstrumentSpecific() override;

#include "libzelk/switch/imp_switch_instrument_specific.inc"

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
  // The relay state query over a parsed list; codes holds one code per entry. The first failure,
  // else the last warning, whose reply's words are read like any other's.
  std::int32_t QueryRelayStates(const std::string& relayList, std::vector<std::int32_t>& codes);
  // A text getter: traced, state and output checked, its status returned without raising it.
  template <typename Build>
  std::int32_t TextGetter(const session::OperationName& operation, std::string* val, Build build);

  LibSession* session_;
  ImpSwitchState* state_;
  std::unique_ptr<ImpSwitchParallelIOs> parallel_ios_;
  std::unique_ptr<ImpSwitchAttenuators> attenuators_;
};
