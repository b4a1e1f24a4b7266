// The chassis's I/O ports as the instrument names them (by default LXI and LAN), each with an
// input state and a driven state that can be read, not set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/system/named_items.h"
#include "libzelk/system/system_interfaces.h"
#include "libzelk/system/system_requests.h"

class ImpSystemInstrumentSpecificIOPort
    : public lxi::NamedItem<LibSystemInstrumentSpecificIOPort, lxi::IOPortRecord,
                            &ImpSystemState::ioPortRecords> {
 public:
  using NamedItem::NamedItem;

  // The instrument's state after a success, else the cached 0.
#include "libzelk/system/imp_system_instrument_specific_io_port.inc"
};

namespace lxi {

// The collection row, one concern to a line.
// clang-format off
// Names are looked up in upper case.
inline constexpr SetRow<IOPortRecord> kIOPortSet{
    .list = request::kIOPortList, .list_value = &ImpSystemState::ioPortList,
    .records = &ImpSystemState::ioPortRecords,
    .item_argument = "source",
    .upper_case = true};
// clang-format on

}  // namespace lxi

class ImpSystemInstrumentSpecificIOPorts
    : public lxi::Collection<LibSystemInstrumentSpecificIOPorts, ImpSystemInstrumentSpecificIOPort,
                             lxi::kIOPortSet> {
 public:
  using Collection::Collection;
#include "libzelk/system/imp_system_instrument_specific_io_ports.inc"
};
