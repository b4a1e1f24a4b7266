// The scanner's scan operations over its state: start the switch and DMM scan engines in lock
// step, trigger, wait for and abort them, report where they are, and hand out the DMM's readings
// ordered by time stamp. The scanner object forwards its scan operations here; each is traced
// and checked as the scanner object's operation of the same name.
//
//   scanner::ScanExecution run(state);
//   run.Initiate(engine);                     // DMM configurations checked, arm and trigger
//                                             // lines Off, download, start, Driven
//   run.WaitForScanComplete(5000);
//   run.Read(5000, -1, &readings, &seconds, &fractions);
//
// Starting first reads again each DMM configuration the list names and starts nothing when one is
// gone or no longer measures through the route its steps took (kErrDmmConfigurationChanged, with
// the configuration's name). It then holds the arm ("BPL4") and trigger ("BPL2") lines Off while
// the lists go down and both engines start, and drives them again only when both started; a start
// that fails aborts both scans and leaves the lines Off. A line that cannot be driven again aborts
// the scan as well.
//
// Readings a read drained but could not hand out (its time ran out) are held: the next read gives
// them first, the FIFO count includes them, and FIFOClear and the next start drop them.
//
// No reading taken while a switch module of the scan had stopped is handed out. An abort stops the
// DMM's scan before the switch modules': engines in lock step go on without a partner that
// stopped, and a DMM left running would measure steps that nobody routes. A switch module of the
// list that stops by itself is found by the read that meets it (ScanWatch): that read stops the
// DMM's scan, drops the readings waiting and fails with kErrScanModuleStopped, naming the slot.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "libzelk/scanner/scan_readings.h"
#include "libzelk/scanner/scan_watch.h"
#include "libzelk/session/entry.h"
#include "libzelk/session/zelk_exception.h"

class ImpScannerState;

namespace scanner {

class ScanListEngine;

// The scan state of the scanner from an engine state (1 idle .. 5 waiting for a trigger):
// 1001 .. 1005, and 1000 (transitioning) for anything else.
std::int32_t ScanStateOfEngine(std::int32_t engine_state);

class ScanExecution {
 public:
  explicit ScanExecution(ImpScannerState& state);

  // `engine` is the scanner's scan-list engine, null outside an initialised session.
  std::int32_t Initiate(ScanListEngine* engine);
  // The routing checks of Initiate: an arm or trigger input on its line needs an inverted source
  // on that line, and the scans must pace each other over "BPL0" (primaryInput 1, primaryOutput
  // 1000). Not traced, no state check.
  std::int32_t CheckScanSignals(std::int32_t initTrigger, std::int32_t secondaryInput,
                                std::int32_t primaryInput, std::int32_t primaryOutput);
  // Stops both scans, the DMM's first; a scan that had already stopped is no failure. Where both
  // steps fail, the switch modules' failure is the result, the DMM's queued before it.
  std::int32_t Abort();
  // Waits for the switch engines, then the DMM's with what is left of the time; a module's
  // warning on the way is kept (its engine counts as idle).
  std::int32_t WaitForScanComplete(std::int32_t MaxTimeMilliseconds);
  std::int32_t SendSoftwareTrigger();
  std::int32_t Read(std::int32_t MaxTimeMilliseconds, std::int32_t Count,
                    std::vector<double>* readings, std::vector<double>* seconds,
                    std::vector<double>* fractions);
  // The first scan error of the switch scans, else the DMM scan's. Not traced.
  std::int32_t CheckScanErrors();

  // Whether a scan runs (ImpScannerState::QueryScanning). When that cannot be told (a module's
  // query failed and none answered that it scans), the query's failure, `*val` left as it was.
  std::int32_t get_IsScanning(bool* val);
  // These four need a running scan (kErrNoScanInProgress otherwise) and ask the DMM's engine
  // when the DMM is in use, else the switch engines. When whether a scan runs cannot be told, the
  // failure of that query, as get_IsScanning; the engine is not asked, `*val` is left as it was.
  std::int32_t get_ScanState(std::int32_t* val);
  std::int32_t get_CurrentScanStep(const ScanListEngine* engine, std::int32_t* val);
  std::int32_t get_CurrentScanStepString(const ScanListEngine* engine, std::string* val);
  std::int32_t get_CurrentArmCount(std::int32_t* val);
  // Readings waiting: the DMM's FIFO and the held ones; 0 without a DMM.
  std::int32_t get_FIFOCount(std::int32_t* val);
  std::int32_t FIFOClear();
  // Seconds; the engines keep milliseconds.
  std::int32_t get_Delay(double* val);
  std::int32_t put_Delay(double val);
  // The serial numbers of the session's modules, joined by ","; a warned reply's number is taken
  // and its warning kept.
  std::int32_t get_SerialNumber(std::string* val);

  std::size_t HeldReadingCount() const { return held_.size(); }

 private:
  // The engine status of a running scan: scanning flag, engine state, hardware step, arm count.
  struct EngineStatus {
    bool scanning = false;
    std::int32_t state = 0;
    std::int32_t step = 0;
    std::int32_t arm_count = 0;
  };
  // The common frame of an operation: trace line, state check, null outputs, then `work`, whose
  // status is handed to the error manager.
  // The state check is the scanner's initialised check (kErrNotInitialized).
  template <typename Work>
  std::int32_t Run(const session::Entry& entry,
                   std::initializer_list<std::optional<std::string>> trace,
                   std::span<const session::Output> outputs, Work work);
  // The entry of the scanner's operation, traced; or of an operation that the scanner object
  // traced itself.
  session::Entry Traced(const session::OperationName& operation) const;
  session::Entry Untraced() const;
  // Run for a getter whose output parameter is `name`.
  template <typename T, typename Work>
  std::int32_t RunGet(const session::OperationName& operation, const char* name, T* val, Work work);
  // A getter that needs a running scan (kErrNoScanInProgress while none runs, or the failure of
  // the query that would tell: never a failure taken for "no scan"): `pick` gives the output from
  // the engine status. A warning of the query is kept unless the engine's status fails or warns.
  template <typename T, typename Pick>
  std::int32_t RunWhileScanning(const session::OperationName& operation, T* val, Pick pick);
  // `call` on the switch scan, then on the DMM scan, each when in use: a failure of the switch
  // scan's is returned at once, else the DMM scan's status is the result.
  template <typename Call>
  std::int32_t SwitchThenDmm(Call call);
  // The status query of the running scan's engine, for the four status getters, once
  // ImpScannerState::QueryScanning found one running.
  std::int32_t QueryRunning(EngineStatus* status);
  // Puts the arm and trigger lines' route destinations into a drive mode, arm line first. Raises.
  void DriveHeldLines(std::int32_t mode);
  // Abort, its failure swallowed: the failure that made the caller abort is the one reported,
  // queued once. What the abort queued stays queued behind it.
  void AbortQuietly();
  // After a read found a switch module stopped: the DMM's scan stops, its memory and the held
  // readings are dropped. The failure the read reports stays current; what these steps queue
  // stays queued behind it.
  void DropUnroutedReadings();
  // Watches the switch modules that the list of `engine` names, which a start has just started
  // together with the DMM.
  void WatchSwitchModules(const ScanListEngine& engine);
  // The status of the steps of an operation that runs them all, and the error the error manager
  // recorded for it when its step reported it.
  struct Kept {
    std::int32_t status = 0;
    ZELKException record;
  };
  // `call`'s status, or the code of the ZELKException it raises, kept in `kept`
  // (utils::KeptStatus: no later success or warning replaces a failure); the exception of
  // `ignored` changes nothing and is taken back from the error queue.
  template <typename Call>
  void Ignoring(std::int32_t ignored, Kept* kept, Call call);
  // The kept status, for the operation's Check. A later step's success or warning has made
  // itself the error manager's current error; the kept failure's record, queued when its step
  // reported it, becomes current again, so that the Check raises it as it was recorded and does
  // not queue it a second time.
  std::int32_t Reported(const Kept& kept);

  ImpScannerState& state_;
  HeldReadings held_;
  ScanWatch watch_;
  // The state's reset count when the lists were last sent: a reset since empties the modules'
  // lists, so the next start sends them again.
  std::uint64_t lists_reset_count_ = 0;
};

}  // namespace scanner
