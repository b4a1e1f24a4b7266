// The scan operations of the scanner object, carried out over its state and engine
// (scan_execution.h).
#include "libzelk/scanner/imp_scanner.h"

// Carries out the scan operations by handing them to one ScanExecution, which is made over the
// scanner state on the first call and kept in run_ for the later ones. The engine is not given to
// it at construction, because closing the instrument deletes the engine while run_ can stay. The
// operations that need the engine therefore pass the current pointer with each call. The link
// query alone bypasses run_ and looks at the DMM's connection.
scanner::ScanExecution& ImpScanner::Run() {
  if (!run_) run_ = std::make_unique<scanner::ScanExecution>(*state_);
  return *run_;
}

std::int32_t ImpScanner::get_IsScanning(bool* val) { return Run().get_IsScanning(val); }
std::int32_t ImpScanner::get_SerialNumber(std::string* val) { return Run().get_SerialNumber(val); }
std::int32_t ImpScanner::get_FIFOCount(std::int32_t* val) { return Run().get_FIFOCount(val); }
std::int32_t ImpScanner::get_Delay(double* val) { return Run().get_Delay(val); }
std::int32_t ImpScanner::put_Delay(double val) { return Run().put_Delay(val); }
// Outside an initialised session engine_ is empty, so a null engine is passed on.
std::int32_t ImpScanner::get_CurrentScanStepString(std::string* val) {
  return Run().get_CurrentScanStepString(engine_.get(), val);
}
std::int32_t ImpScanner::get_CurrentScanStep(std::int32_t* val) {
  return Run().get_CurrentScanStep(engine_.get(), val);
}
std::int32_t ImpScanner::get_CurrentArmCount(std::int32_t* val) {
  return Run().get_CurrentArmCount(val);
}
std::int32_t ImpScanner::get_ScanState(std::int32_t* val) { return Run().get_ScanState(val); }
std::int32_t ImpScanner::Initiate() { return Run().Initiate(engine_.get()); }
std::int32_t ImpScanner::Abort() { return Run().Abort(); }
std::int32_t ImpScanner::WaitForScanComplete(std::int32_t MaxTimeMilliseconds) {
  return Run().WaitForScanComplete(MaxTimeMilliseconds);
}
std::int32_t ImpScanner::SendSoftwareTrigger() { return Run().SendSoftwareTrigger(); }
std::int32_t ImpScanner::Read(std::int32_t MaxTimeMilliseconds, std::int32_t Count,
                              std::vector<double>* readings, std::vector<double>* seconds,
                              std::vector<double>* fractions) {
  return Run().Read(MaxTimeMilliseconds, Count, readings, seconds, fractions);
}
std::int32_t ImpScanner::FIFOClear() { return Run().FIFOClear(); }

// The readings come over the DMM's link; without a DMM in use no Read asks the instrument anything.
std::int32_t ImpScanner::get_LinkLost(bool* val) {
  *val = false;
  // Without a DMM in use its link is not looked up, and the answer stays false.
  if (state_->IsDmmInUse()) {
    const net::Link dmm = state_->GetDmm().GetLink().Node();
    *val = net_connection_lost(dmm.client, dmm.node);
  }
  // A lost link is reported through val alone; the status is success either way.
  return kSuccess;
}
