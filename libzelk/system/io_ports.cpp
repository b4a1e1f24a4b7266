/*
 * Reads a port's input and driven states through the shared getter, passing the port's name with
 * the request and using that port's own record for the cached values.
 */
#include "libzelk/system/io_ports.h"

#include "libzelk/session/entry.h"

std::int32_t ImpSystemInstrumentSpecificIOPort::get_InputState(std::int32_t* val) {
  return sys_.GetValue(ZELK_OPERATION, lxi::request::kIOPortInputState, Record().InputState, val,
                       lxi::Fill::kPresetUntilSuccess, &name_, name_);
}

std::int32_t ImpSystemInstrumentSpecificIOPort::get_DrivenState(std::int32_t* val) {
  return sys_.GetValue(ZELK_OPERATION, lxi::request::kIOPortDrivenState, Record().DrivenState, val,
                       lxi::Fill::kPresetUntilSuccess, &name_, name_);
}
