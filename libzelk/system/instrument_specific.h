// The chassis functions of the system module outside the LXI Sync class: the chassis's serial
// number, the overflow mode of the instrument's event log, the inventory of the slots, which
// slots are in use, and the discovery of LXI instruments on the LAN. It also holds the chassis
// routing (route sources, destinations and alarms) and the I/O port collection, which the system
// root creates, hands to it and deletes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/session/property_delegate.h"
#include "libzelk/system/system_access.h"

class LibSystemInstrumentSpecific {
 public:
  LibSystemInstrumentSpecific() = default;
  virtual ~LibSystemInstrumentSpecific() {}
  LibSystemInstrumentSpecific(const LibSystemInstrumentSpecific&) = delete;
  LibSystemInstrumentSpecific& operator=(const LibSystemInstrumentSpecific&) = delete;

  virtual std::int32_t get_SerialNumber(std::string* val) = 0;
  virtual std::int32_t get_EventLogOverflowMode(std::int32_t* val) = 0;
  virtual std::int32_t put_EventLogOverflowMode(std::int32_t val) = 0;
  virtual std::int32_t UnsupportedCommand(const std::string& command) = 0;
  virtual std::int32_t get_SystemInventory(std::string* val) = 0;
  virtual std::vector<double> UnsupportedQuery(const std::string& query) = 0;
  virtual std::int32_t GetResourceState(std::vector<std::int32_t>* slots,
                                        std::vector<bool>* inUse) = 0;
  virtual std::string DiscoverLxiInstruments(const std::string& acceptedModels,
                                             std::int32_t timeoutMs) = 0;
};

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

  // The chassis's serial number; the cached "12345" when the reply carries none. A chassis
  // without one raises 0x80034003 after the output was written.
  std::int32_t get_SerialNumber(std::string* val) override;
  std::int32_t get_EventLogOverflowMode(std::int32_t* val) override;
  std::int32_t put_EventLogOverflowMode(std::int32_t mode) override;
  // Not supported: raise kErrMethodNotSupported.
  std::int32_t UnsupportedCommand(const std::string& command) override;
  std::vector<double> UnsupportedQuery(const std::string& query) override;
  // One entry per slot of the mainframe, over a connection of its own, joined by ",";
  // kErrMethodNotSupported when the mainframe lists none.
  std::int32_t get_SystemInventory(std::string* val) override;
  // The mainframe's answering slots and whether each is in use, over a connection of its own.
  std::int32_t GetResourceState(std::vector<std::int32_t>* slots,
                                std::vector<bool>* inUse) override;
  // The LXI instruments of the accepted models on the LAN (lan_discovery.h); never fails.
  std::string DiscoverLxiInstruments(const std::string& acceptedModels,
                                     std::int32_t timeoutMs) override;

  // The route collections and the I/O ports, set by the system root, which owns them.
  void SetRouting(ImpSystemInstrumentSpecificRouting* routing) { routing_ = routing; }
  void SetIOPorts(ImpSystemInstrumentSpecificIOPorts* ioPorts) { ioPorts_ = ioPorts; }
  ImpSystemInstrumentSpecificRouting* GetRouting() const { return routing_; }
  ImpSystemInstrumentSpecificIOPorts* GetIOPorts() const { return ioPorts_; }

  using Self = LibSystemInstrumentSpecific;
  const PropertyDelegate<Self, std::string> SerialNumber{this, &Self::get_SerialNumber};
  const PropertyDelegate<Self, std::int32_t> EventLogOverflowMode{
      this, &Self::get_EventLogOverflowMode, &Self::put_EventLogOverflowMode};
  const PropertyDelegate<Self, std::string> SystemInventory{this, &Self::get_SystemInventory};

 private:
  // Where the mainframe's own requests go, and the mainframe's address.
  net::Link MainframeLink() const;
  std::string MainframeAddress() const;

  ImpSystemInstrumentSpecificRouting* routing_ = nullptr;
  ImpSystemInstrumentSpecificIOPorts* ioPorts_ = nullptr;
  lxi::SystemAccess sys_;
};
