// The chassis's I/O ports as the instrument names them (by default LXI and LAN), each with an
// input state and a driven state that can be read, not set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/system/lib_system.h"
#include "libzelk/system/named_items.h"
#include "libzelk/system/system_requests.h"

class ImpSystemInstrumentSpecificIOPort
    : public lxi::NamedItem<LibSystemInstrumentSpecificIOPort, lxi::IOPortRecord,
                            &ImpSystemState::ioPortRecords> {
 public:
  using NamedItem::NamedItem;

  // The instrument's state after a success, else the cached 0.
  ZELK_SYSTEM_ROWS_IO_PORT(ZELK_LIB, (ZELK_ROW_OVERRIDE, ImpSystemInstrumentSpecificIOPort))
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

// clang-format off
ZELK_SYSTEM_COLLECTION(ImpSystemInstrumentSpecificIOPorts, LibSystemInstrumentSpecificIOPorts,
                       ImpSystemInstrumentSpecificIOPort, lxi::kIOPortSet,
                       ZELK_SYSTEM_ROWS_IO_PORTS)
// clang-format on
