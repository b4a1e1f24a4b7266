#include "libzelk/session/lib_session.h"

#include <new>

#include "libzelk/session/slot_number.h"
#include "libzelk/session/zelk_exception.h"
#include "libzelk/status/status.h"
#include "libzelk/utils/kept_status.h"

using session::InitOptions;
using session::NamedSlot;
using session::OptionFailure;
using session::OptionStage;

LibSession::LibSession() try
    : driver_log_(*this), error_manager_(*this), connection_manager_(*this) {
  state_.Clear();
} catch (const std::bad_alloc&) {
  throw ZELKException(kErrOutOfMemory, FormatErrorMessage(kErrOutOfMemory, {}));
}

LibSession::~LibSession() = default;

std::int32_t LibSession::SetSimulate(bool on) {
  if (state_.simulate_option) return on ? kSuccess : kErrSimulationLocked;
  simulate_ = on;
  // The groups are open clients, whose flags always change.
  (void)connection_manager_.SetSimulating(on);
  return kSuccess;
}

std::int32_t LibSession::ParseOptions(std::int32_t library_type, std::string_view resource,
                                      std::string_view option_string,
                                      std::vector<SlotRecord>* slots, bool use_default_slot) {
  if (slots == nullptr) return kErrInternalNullPointer;
  slots->clear();
  const InitOptions options = session::ParseOptionString(resource, option_string);

  // A failed parse leaves no trace: no records, the settings as they were, and no log that it
  // opened itself (a later initialise could not open it again). A log that an earlier initialise
  // left open is not this parse's to close.
  const bool driver_log_was_open = driver_log_.IsOpen();
  const bool self_test_log_was_open = self_test_log_.IsOpen();
  const auto fail = [&](std::int32_t status) {
    slots->clear();
    // The parse fails with its own status; a log that cannot be closed cleanly changes nothing
    // about that.
    if (!driver_log_was_open && driver_log_.IsOpen()) (void)driver_log_.Close();
    if (!self_test_log_was_open && self_test_log_.IsOpen()) (void)self_test_log_.Close();
    return status;
  };

  // The parse has read everything; a failure it met is reported at its own stage.
  // A warning of the discovery's answers is the parse's result unless a failure follows.
  std::int32_t rc = ReportFailureAt(options.failure, OptionStage::kSettings);
  if (rc >= 0) rc = OpenLogs(options);
  if (rc >= 0) rc = ReportFailureAt(options.failure, OptionStage::kSlotList);
  if (rc >= 0) rc = SelectSlots(options, library_type, use_default_slot, slots);
  if (rc >= 0) utils::Keep(&rc, ReportFailureAt(options.failure, OptionStage::kLeftover));
  if (rc < 0) return fail(rc);
  Commit(options, resource, library_type, *slots);
  return rc;
}

std::int32_t LibSession::ReportFailureAt(const OptionFailure& failure, OptionStage stage) {
  if (!failure.failed() || failure.stage != stage) return kSuccess;
  if (!failure.reported) return failure.code;
  const ErrorParameters& p = failure.inserts;
  return error_manager_.Report(failure.code, p[0], p[1], p[2], p[3], p[4]);
}

std::int32_t LibSession::OpenLogs(const InitOptions& options) {
  if (!options.log_file.empty()) {
    const std::int32_t rc = driver_log_.Open(options.log_file, options.log_mode);
    if (rc < 0) return rc;
    driver_log_.SetLevel(options.log_level);
  }
  if (!options.self_test_log_file.empty()) {
    const std::int32_t rc =
        self_test_log_.Open(options.self_test_log_file, options.self_test_log_mode);
    if (rc < 0) return rc;
  }
  return kSuccess;
}

std::int32_t LibSession::SelectSlots(const InitOptions& options, std::int32_t library_type,
                                     bool use_default_slot, std::vector<SlotRecord>* slots) {
  if (options.slots) {
    for (const NamedSlot& slot : *options.slots) {
      // Simulated modules are known by their model alone.
      if (options.simulate && !use_default_slot && slot.model.empty()) {
        return kErrUnknownModuleType;
      }
    }
    for (const NamedSlot& slot : *options.slots) {
      slots->emplace_back(slot.address, library_type, slot.slot_number, slot.model);
    }
    return kSuccess;
  }

  if (options.simulate) {
    if (!use_default_slot) return kErrSimulationNeedsSlots;
    slots->emplace_back("", library_type, 1);
    return kSuccess;
  }
  const std::vector<std::string>& addresses = options.addresses;
  std::int32_t warning = kSuccess;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    std::vector<SlotRecord> found;
    const std::int32_t rc = connection_manager_.FindSlotsOfType(addresses[i], library_type, &found);
    if (rc < 0) return rc;
    utils::Keep(&warning, rc);
    for (const SlotRecord& module : found) {
      slots->emplace_back(
          addresses[i], module.module_type,
          session::MakeSlotNumber(static_cast<std::int32_t>(i), module.slot_number));
    }
  }
  if (slots->empty()) return error_manager_.Report(kErrConnectFailed, "No slots to connect to");
  return warning;
}

void LibSession::Commit(const InitOptions& options, std::string_view resource,
                        std::int32_t library_type, const std::vector<SlotRecord>& slots) {
  state_.Clear();
  state_.cache = options.cache;
  state_.driver_setup = options.driver_setup;
  state_.resource = resource;
  state_.query_instrument_status = options.query_instrument_status;
  simulate_ = options.simulate;
  state_.simulate_option = options.simulate;
  // The groups are open clients, whose flags always change.
  (void)connection_manager_.SetSimulating(options.simulate);
  state_.single_slot = slots.size() == 1 ? slots.front().slot_number : -1;
  state_.individual_relay_mode = options.individual_relay_mode;
  state_.library_type = library_type;
  debug_print_ = options.debug_print;
}
