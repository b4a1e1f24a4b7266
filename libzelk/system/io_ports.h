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

// Names are looked up in upper case.
struct IOPortTraits {
  using Item = ImpSystemInstrumentSpecificIOPort;
  using Record = IOPortRecord;
  static Record NewRecord(bool) { return {}; }
  static constexpr const request::List& kList = request::kIOPortList;
  static constexpr auto kListValue = &ImpSystemState::ioPortList;
  static constexpr auto kRecords = &ImpSystemState::ioPortRecords;
  static constexpr const char* kItemArgument = "source";
  static constexpr bool kUpperCase = true;
};

}  // namespace lxi

// clang-format off
ZELK_SYSTEM_COLLECTION(ImpSystemInstrumentSpecificIOPorts, LibSystemInstrumentSpecificIOPorts,
                       lxi::IOPortTraits, ZELK_SYSTEM_ROWS_IO_PORTS)
// clang-format on
