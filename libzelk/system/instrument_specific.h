// The chassis functions of the system module outside the LXI Sync class: the chassis's serial
// number, the overflow mode of the instrument's event log, the inventory of the slots, which
// slots are in use, and the discovery of LXI instruments on the LAN. It also holds the chassis
// routing (route sources, destinations and alarms) and the I/O port collection, which the system
// root creates, hands to it and deletes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/system/system_access.h"
#include "libzelk/system/system_interfaces.h"

struct ImpSystemInstrumentSpecificRouting;
class ImpSystemInstrumentSpecificIOPorts;

namespace lxi {
// The overflow modes of the event log (ZELKScannerSystemEventLogOverflowEnum): a full log stops
// taking entries, or its newest entries overwrite the oldest. The library passes any other value
// on to the instrument.
inline constexpr std::int32_t kEventLogOverflowStop = 1000;
inline constexpr std::int32_t kEventLogOverflowOverride = 1001;
}  // namespace lxi

class ImpSystemInstrumentSpecific : public LibSystemInstrumentSpecific {
 public:
  ImpSystemInstrumentSpecific(LibSession& session, ImpSystemState& state);

  // SerialNumber: the chassis's serial number; the cached "12345" when the reply carries none.
  // A chassis without one raises 0x80034003 after the output was written.
  // UnsupportedCommand, UnsupportedQuery: not supported, raise kErrMethodNotSupported.
  // SystemInventory: one entry per slot of the mainframe, over a connection of its own, joined by
  // ","; kErrMethodNotSupported when the mainframe lists none.
  // GetResourceState: the mainframe's answering slots and whether each is in use, over a
  // connection of its own.
  // DiscoverLxiInstruments: the LXI instruments of the accepted models on the LAN
  // (lan_discovery.h); never fails.
#include "libzelk/system/imp_system_instrument_specific.inc"

  // The route collections and the I/O ports, set by the system root, which owns them.
  void SetRouting(ImpSystemInstrumentSpecificRouting* routing) { routing_ = routing; }
  void SetIOPorts(ImpSystemInstrumentSpecificIOPorts* ioPorts) { ioPorts_ = ioPorts; }
  ImpSystemInstrumentSpecificRouting* GetRouting() const { return routing_; }
  ImpSystemInstrumentSpecificIOPorts* GetIOPorts() const { return ioPorts_; }

 private:
  // Where the mainframe's own requests go, and the mainframe's address.
  net::Link MainframeLink() const;
  std::string MainframeAddress() const;

  ImpSystemInstrumentSpecificRouting* routing_ = nullptr;
  ImpSystemInstrumentSpecificIOPorts* ioPorts_ = nullptr;
  lxi::SystemAccess sys_;
};
