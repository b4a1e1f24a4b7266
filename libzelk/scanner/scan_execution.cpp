#include "libzelk/scanner/scan_execution.h"

#include <array>
#include <utility>

#include "libzelk/net/request.h"
#include "libzelk/scanner/scan_list_engine.h"
#include "libzelk/scanner/scan_signals.h"
#include "libzelk/scanner/scanner_state.h"
#include "libzelk/session/driver_log.h"
#include "libzelk/session/entry.h"
#include "libzelk/status/status.h"
#include "libzelk/switch/switch_state.h"
#include "libzelk/system/system_state.h"
#include "libzelk/utils/kept_status.h"
#include "libzelk/utils/module_requests.h"

class ImpScanner;  // the operations carried out here are traced under its name

namespace scanner {

namespace {

// The engines start with the arm (InitTrigger, bit 1) and trigger (SecondaryInput, bit 5) inputs
// waiting; the step handshake on PrimaryInput does not hold the first step.
constexpr std::int32_t kStartMask = 34;

// Scan signal kinds (scan_signals.h).
constexpr std::int32_t kArmInput = 1;
constexpr std::int32_t kStepInput = 3;
constexpr std::int32_t kStepHandshake = 4;
constexpr std::int32_t kTriggerInput = 5;

// The lines Initiate holds Off while it starts the engines, in the order it switches them.
constexpr std::array<std::int32_t, 2> kHeldLines = {kArmInput, kTriggerInput};

// An arm or trigger input routed to a backplane line (its own line's value or the next one) waits
// for the system module to drive that line, which needs an inverted source enabled on it.
struct LineInput {
  std::int32_t kind;
  std::int32_t first_value;
};

constexpr std::int32_t kScanStateTransitioning = 1000;

constexpr const char* kSerialWhileSimulating = "Not available while simulating";

}  // namespace

ScanExecution::ScanExecution(ImpScannerState& state)
    : state_(state), watch_(state.GetSession().GetErrorManager()) {}

std::int32_t ScanStateOfEngine(std::int32_t engine_state) {
  return engine_state >= 1 && engine_state <= 5 ? kScanStateTransitioning + engine_state
                                                : kScanStateTransitioning;
}

template <typename Work>
std::int32_t ScanExecution::Run(const session::Entry& entry,
                                std::initializer_list<std::optional<std::string>> trace,
                                std::span<const session::Output> outputs, Work work) {
  const auto initialized = [&]() -> std::int32_t {
    return state_.CheckInitialized() != kSuccess ? kErrNotInitialized : kSuccess;
  };
  return entry.Run(trace, initialized, outputs, work);
}

session::Entry ScanExecution::Traced(const session::OperationName& operation) const {
  return session::Entry(state_.GetSession(), operation);
}

session::Entry ScanExecution::Untraced() const {
  return session::Entry::Untraced(state_.GetSession());
}

template <typename Call>
void ScanExecution::Ignoring(std::int32_t ignored, Kept* kept, Call call) {
  ErrorManager& errors = state_.GetSession().GetErrorManager();
  const ErrorManager::Mark mark = errors.GetMark();
  std::int32_t status = kSuccess;
  try {
    status = call();
  } catch (const ZELKException& e) {
    if (e.GetCode() == ignored) {
      errors.Rewind(mark);
      return;
    }
    status = e.GetCode();
  }
  const std::int32_t held = utils::KeptStatus(kept->status, status);
  // The step's Check made its failure or warning current.
  if (held == status && status != kSuccess && errors.Current().GetCode() == status) {
    kept->record = errors.Current();
  }
  kept->status = held;
}

std::int32_t ScanExecution::Reported(const Kept& kept) {
  if (kept.status != kSuccess && kept.record.GetCode() == kept.status) {
    state_.GetSession().GetErrorManager().Recall(kept.record);
  }
  return kept.status;
}

template <typename T, typename Work>
std::int32_t ScanExecution::RunGet(const session::OperationName& operation, const char* name,
                                   T* val, Work work) {
  return Run(Traced(operation), {state_.GetSession().GetDriverLog().FormatNameArg(name)},
             session::Outputs(name, val), work);
}

template <typename T, typename Pick>
std::int32_t ScanExecution::RunWhileScanning(const session::OperationName& operation, T* val,
                                             Pick pick) {
  return RunGet(operation, "val", val, [&]() -> std::int32_t {
    // No running scan, or no answer to whether one runs: the engine is not asked, the output is
    // left as it was.
    bool scanning = false;
    const std::int32_t query = state_.QueryScanning(&scanning);
    if (query < 0) return query;
    if (!scanning) return kErrNoScanInProgress;
    EngineStatus engine;
    const std::int32_t status = QueryRunning(&engine);
    *val = pick(engine);
    return utils::KeptStatus(query, status);
  });
}

// ---- Start and stop ----

std::int32_t ScanExecution::Initiate(ScanListEngine* engine) {
  return Run(Traced(ZELK_OPERATION_OF(ImpScanner)), {}, session::NoOutputs(),
             [&]() -> std::int32_t {
               std::int32_t status = state_.CheckNotScanning();
               if (status < 0) return status;
               const std::int32_t idle = status;  // a warning of the scan query, kept
               if (engine == nullptr) return kErrNotInitialized;
               if (engine->GetListText().empty()) return kErrNoScanList;

               std::int32_t trigger = 0, arm = 0, step_input = 0, handshake = 0;
               (void)state_.GetScanSignal(kTriggerInput, &trigger);  // each raises its own failure
               (void)state_.GetScanSignal(kArmInput, &arm);
               (void)state_.GetScanSignal(kStepInput, &step_input);
               (void)state_.GetScanSignal(kStepHandshake, &handshake);
               (void)CheckScanSignals(arm, trigger, step_input, handshake);

               // A reset since the last start emptied the modules' lists: send them all again.
               if (state_.GetResetCount() != lists_reset_count_) engine->MarkChanged();
               // The DMM's configurations as the instrument holds them now: a list routed for
               // another starts nothing, and one whose ids changed is sent again.
               status = engine->PrepareStart();
               if (status < 0) return status;

               // The DMM's memory empties as its scan starts: readings held from before go with it.
               held_.clear();
               watch_.Stop();
               try {
                 DriveHeldLines(lxi::kDriveModeOff);
                 (void)engine->Download();
                 lists_reset_count_ = state_.GetResetCount();
                 if (state_.IsSwitchInUse())
                   (void)state_.GetSwitchScan().InitiateScan(kStartMask, true);
                 if (state_.IsDmmInUse()) status = state_.GetDmmScan().InitiateScan(kStartMask);
               } catch (const ZELKException& e) {
                 AbortQuietly();
                 return e.GetCode();  // the lines stay Off
               }
               if (status < 0) {
                 AbortQuietly();
                 return status;
               }
               // Engines whose arm or trigger line stays Off would wait for ever: a line that
               // cannot be driven again ends the scan, and the failure is reported.
               try {
                 DriveHeldLines(lxi::kDriveModeDriven);
               } catch (const ZELKException& e) {
                 AbortQuietly();
                 return e.GetCode();
               }
               WatchSwitchModules(*engine);
               return utils::KeptStatus(idle, status);
             });
}

std::int32_t ScanExecution::CheckScanSignals(std::int32_t initTrigger, std::int32_t secondaryInput,
                                             std::int32_t primaryInput,
                                             std::int32_t primaryOutput) {
  ErrorManager& errors = state_.GetSession().GetErrorManager();
  const std::array<std::pair<LineInput, std::int32_t>, 2> inputs = {{
      {{kTriggerInput, kLineBase + 2}, secondaryInput},
      {{kArmInput, kLineBase + 4}, initTrigger},
  }};
  std::int32_t status = kSuccess;
  try {
    for (const auto& [input, value] : inputs) {
      if (value != input.first_value && value != input.first_value + 1) continue;
      std::string line, inverted;
      (void)state_.GetSignalLine(input.kind, &line);
      (void)state_.GetLineInvertedSources(line, &inverted);
      if (inverted.empty()) {
        status = kErrNoLineSource;
        break;
      }
    }
  } catch (const ZELKException& e) {
    AbortQuietly();
    return errors.Check(e.GetCode());
  }
  if (status >= 0 && (primaryInput != kNoInput || primaryOutput != kLineBase)) {
    status = kErrNotSetUpForScanning;
  }
  return errors.Check(status);
}

std::int32_t ScanExecution::Abort() {
  return Run(Traced(ZELK_OPERATION_OF(ImpScanner)), {}, session::NoOutputs(),
             [&]() -> std::int32_t {
               // The DMM stops first: engines in lock step go on without a partner that stopped,
               // so a DMM that outlived the switch modules would measure steps nobody routes, and
               // every reading it took before its abort was routed. Each scan is told to stop
               // whatever the other's abort gave, and a failure of either is reported: a module
               // that failed may still scan. An engine that is not scanning refuses the abort;
               // that refusal is no failure here, since there is nothing to stop.
               watch_.Stop();
               Kept kept;
               if (state_.IsDmmInUse()) {
                 Ignoring(kDmmNotScanning, &kept, [&] { return state_.GetDmmScan().Abort(); });
               }
               if (state_.IsSwitchInUse()) {
                 Ignoring(kErrNotScanning, &kept, [&] { return state_.GetSwitchScan().Abort(); });
               }
               return Reported(kept);
             });
}

void ScanExecution::WatchSwitchModules(const ScanListEngine& engine) {
  if (!state_.IsSwitchInUse() || !state_.IsDmmInUse()) return;
  const SwitchScanSettings& settings = state_.GetSwitch().GetState().scanSettings;
  // The switch modules that the list routes through: one that no entry names routes nothing the
  // DMM measures, and stopped, it changes no reading.
  std::vector<ScanWatch::Module> modules;
  for (const ModuleSlot& module : state_.GetModuleKinds()) {
    if (module.kind == kSwitchModuleType && engine.GetNamedSlots().contains(module.slot)) {
      modules.push_back({state_.GetModuleSlotIndex(module.slot), module.slot});
    }
  }
  watch_.Start(state_.GetSession().GetConnectionManager().GetClient(0), std::move(modules),
               utils::StartRepeat(settings.Continuous, settings.Repeat), state_.GetResetCount());
}

void ScanExecution::DropUnroutedReadings() {
  held_.clear();
  ErrorManager& errors = state_.GetSession().GetErrorManager();
  const ZELKException failure = errors.Current();
  Kept kept;
  Ignoring(kDmmNotScanning, &kept, [&] { return state_.GetDmmScan().Abort(); });
  Ignoring(kSuccess, &kept, [&] { return state_.GetDmmMeasurement().ClearFIFO(); });
  errors.Recall(failure);
}

void ScanExecution::DriveHeldLines(std::int32_t mode) {
  auto& destinations = *state_.GetSystem().Routing()->routeDestinations;
  for (const std::int32_t kind : kHeldLines) {
    std::string line;
    (void)state_.GetSignalLine(kind, &line);
    (void)destinations.get_Item(line)->put_DriveMode(mode);
  }
}

void ScanExecution::AbortQuietly() {
  ErrorManager& errors = state_.GetSession().GetErrorManager();
  const ZELKException failure = errors.Current();
  try {
    (void)Abort();
  } catch (const ZELKException&) {
    // The caller reports the failure that made it abort; the abort's own stays queued after it.
  }
  // The abort's steps made their own results current: the caller's failure, queued already,
  // becomes current again, so that its Check raises it without queueing it a second time.
  errors.Recall(failure);
}

template <typename Call>
std::int32_t ScanExecution::SwitchThenDmm(Call call) {
  std::int32_t status = kSuccess;
  if (state_.IsSwitchInUse()) {
    status = call(state_.GetSwitchScan());
    if (status < 0) return status;
  }
  if (state_.IsDmmInUse()) status = call(state_.GetDmmScan());
  return status;
}

std::int32_t ScanExecution::WaitForScanComplete(std::int32_t MaxTimeMilliseconds) {
  DriverLog& log = state_.GetSession().GetDriverLog();
  return Run(Traced(ZELK_OPERATION_OF(ImpScanner)),
             {log.FormatIntArg("MaxTimeMilliseconds", MaxTimeMilliseconds)}, session::NoOutputs(),
             [&]() -> std::int32_t {
               // The DMM waits for what the switch left of the budget. Neither wait hands its
               // warning over: each is kept for the Check, the DMM's after the switch's.
               std::int32_t budget = MaxTimeMilliseconds;
               std::int32_t waited = kSuccess;
               return SwitchThenDmm([&](auto& scan) {
                 utils::Keep(&waited, scan.WaitUntilIdle(&budget));
                 return waited;
               });
             });
}

std::int32_t ScanExecution::SendSoftwareTrigger() {
  return Run(Traced(ZELK_OPERATION_OF(ImpScanner)), {}, session::NoOutputs(),
             [&]() -> std::int32_t {
               return SwitchThenDmm([](auto& scan) { return scan.SendSoftwareTrigger(); });
             });
}

std::int32_t ScanExecution::CheckScanErrors() {
  return Run(Untraced(), {}, session::NoOutputs(), [&]() -> std::int32_t {
    return SwitchThenDmm([](auto& scan) { return scan.CheckScanErrors(); });
  });
}

// ---- Readings ----

std::int32_t ScanExecution::Read(std::int32_t MaxTimeMilliseconds, std::int32_t Count,
                                 std::vector<double>* readings, std::vector<double>* seconds,
                                 std::vector<double>* fractions) {
  DriverLog& log = state_.GetSession().GetDriverLog();
  const auto outputs =
      session::Outputs("readings", readings, "seconds", seconds, "fractions", fractions);
  const session::OperationName operation = ZELK_OPERATION_OF(ImpScanner);
  return Run(Traced(operation),
             {log.FormatIntArg("MaxTimeMilliseconds", MaxTimeMilliseconds),
              log.FormatIntArg("Count", Count)},
             outputs, [&]() -> std::int32_t {
               readings->clear();
               seconds->clear();
               fractions->clear();
               if (Count < -1) {
                 ErrorManager& errors = state_.GetSession().GetErrorManager();
                 return errors.Report(kErrInvalidValue, std::to_string(Count), operation, "Count");
               }
               // The caller's vectors lend the read the memory they hold and take back the
               // readings in it.
               StampedReadings got;
               got.values.swap(*readings);
               got.seconds.swap(*seconds);
               got.fractions.swap(*fractions);
               std::int32_t status = kSuccess;
               try {
                 if (state_.IsDmmInUse()) {
                   ImpDmmMeasurement& measurement = state_.GetDmmMeasurement();
                   // Each chunk asks whether the switch modules still scan (ScanWatch).
                   ChunkEscort* escort = watch_.Escort(state_.GetResetCount());
                   const auto fetch = [&](std::int32_t max_time, std::int32_t count,
                                          StampedReadings& into) {
                     return measurement.FetchMultiPointTimeStamped(
                         max_time, count, into.values, into.seconds, into.fractions, escort);
                   };
                   const auto fifo_count = [&](std::int32_t* n) {
                     return measurement.get_FIFOCount(n);
                   };
                   status = held_.Read(fetch, fifo_count, MaxTimeMilliseconds, Count, &got);
                 }
               } catch (const ZELKException& e) {
                 if (e.GetCode() == kErrScanModuleStopped) DropUnroutedReadings();
                 if (e.GetCode() != kDmmMaxTimeExceeded) throw;
                 // A scan that stopped on an error explains the missing readings better, and a
                 // check that fails (a cut reply, a lost link) leaves the read no answer either:
                 // CheckScanErrors raises either, and the read reports it in place of the
                 // time-out, queued alone. A warning in an engine's answer (queued by its own
                 // check) explains nothing: the time-out stands.
                 ErrorManager& errors = state_.GetSession().GetErrorManager();
                 const ErrorManager::Mark timed_out = errors.GetMark();
                 try {
                   (void)CheckScanErrors();
                 } catch (const ZELKException& found) {
                   errors.Rewind(timed_out);
                   errors.Withdraw(kDmmMaxTimeExceeded);
                   const ErrorParameters& inserts = found.GetParameters();
                   (void)errors.Report(found.GetCode(), inserts[0], inserts[1], inserts[2],
                                       inserts[3], inserts[4]);
                   throw;
                 }
                 throw;
               }
               // A failure leaves `got` empty.
               readings->swap(got.values);
               seconds->swap(got.seconds);
               fractions->swap(got.fractions);
               if (status < 0) return status;
               if (readings->empty()) return CheckScanErrors();
               return status;
             });
}

std::int32_t ScanExecution::get_FIFOCount(std::int32_t* val) {
  return RunGet(ZELK_OPERATION_OF(ImpScanner), "val", val, [&]() -> std::int32_t {
    if (!state_.IsDmmInUse()) {
      *val = 0;
      return kSuccess;
    }
    std::int32_t in_memory = 0;
    const std::int32_t status = state_.GetDmmMeasurement().get_FIFOCount(&in_memory);
    *val = in_memory + static_cast<std::int32_t>(held_.size());
    return status;
  });
}

std::int32_t ScanExecution::FIFOClear() {
  return Run(Untraced(), {}, session::NoOutputs(), [&]() -> std::int32_t {
    held_.clear();
    return state_.IsDmmInUse() ? state_.GetDmmMeasurement().ClearFIFO() : kSuccess;
  });
}

// ---- Status of a running scan ----

std::int32_t ScanExecution::get_IsScanning(bool* val) {
  return RunGet(ZELK_OPERATION_OF(ImpScanner), "val", val,
                [&]() -> std::int32_t { return state_.QueryScanning(val); });
}

std::int32_t ScanExecution::QueryRunning(EngineStatus* status) {
  if (state_.IsDmmInUse()) {
    return state_.GetDmmScan().GetScanStatus(&status->scanning, &status->state, &status->step,
                                             &status->arm_count);
  }
  return state_.GetSwitchScan().GetScanStatus(&status->scanning, &status->state, &status->step,
                                              &status->arm_count);
}

std::int32_t ScanExecution::get_ScanState(std::int32_t* val) {
  return RunWhileScanning(ZELK_OPERATION_OF(ImpScanner), val, [](const EngineStatus& engine) {
    return ScanStateOfEngine(engine.state);
  });
}

std::int32_t ScanExecution::get_CurrentArmCount(std::int32_t* val) {
  return RunWhileScanning(ZELK_OPERATION_OF(ImpScanner), val,
                          [](const EngineStatus& engine) { return engine.arm_count; });
}

std::int32_t ScanExecution::get_CurrentScanStep(const ScanListEngine* engine, std::int32_t* val) {
  return RunWhileScanning(ZELK_OPERATION_OF(ImpScanner), val, [&](const EngineStatus& status) {
    return engine != nullptr ? engine->FindStep(status.step) : -1;
  });
}

std::int32_t ScanExecution::get_CurrentScanStepString(const ScanListEngine* engine,
                                                      std::string* val) {
  return RunWhileScanning(ZELK_OPERATION_OF(ImpScanner), val, [&](const EngineStatus& status) {
    const std::int32_t index = engine != nullptr ? engine->FindStep(status.step) : -1;
    return index == -1 ? std::string("Unknown") : engine->GetStepText(index);
  });
}

// ---- Settings ----

std::int32_t ScanExecution::get_Delay(double* val) {
  return Run(Untraced(), {}, session::Outputs("val", val), [&]() -> std::int32_t {
    double milliseconds = 0;
    if (state_.IsSwitchInUse()) {
      (void)state_.GetSwitchScan().get_Delay(&milliseconds);  // a failure raises
      *val = milliseconds / 1000;
    }
    if (state_.IsDmmInUse()) {
      (void)state_.GetDmmScan().get_Delay(&milliseconds);
      *val = milliseconds / 1000;
    }
    return kSuccess;
  });
}

std::int32_t ScanExecution::put_Delay(double val) {
  return Run(Untraced(), {}, session::NoOutputs(), [&]() -> std::int32_t {
    if (state_.IsSwitchInUse()) (void)state_.GetSwitchScan().put_Delay(val * 1000);
    if (state_.IsDmmInUse()) (void)state_.GetDmmScan().put_Delay(val * 1000);
    return kSuccess;
  });
}

std::int32_t ScanExecution::get_SerialNumber(std::string* val) {
  return RunGet(ZELK_OPERATION_OF(ImpScanner), "_val", val, [&]() -> std::int32_t {
    ConnectionManager& connections = state_.GetSession().GetConnectionManager();
    std::string text;
    std::int32_t status = kSuccess;
    for (const std::int32_t slot : connections.GetModuleSlotIndexes()) {
      const net::Link link{connections.GetClient(0), slot};
      const std::int32_t sent = net::Send(link, utils::request::kIdentification);
      // The identification's second text is not shown: only the serial number must come.
      std::optional<std::string> serial;
      const std::int32_t reply =
          net::Receive(link, utils::request::kIdentification, &serial, nullptr);
      if (sent < 0) {
        status = sent;
        break;
      }
      if (!serial) {
        text = kSerialWhileSimulating;
      } else {
        if (!text.empty()) text += ",";
        text += *serial;
      }
      // A warned reply's serial number is taken, and its warning kept for the Check.
      utils::Keep(&status, reply);
      if (reply < 0) break;
    }
    *val = text;
    return status;
  });
}

}  // namespace scanner
