// The scan operations of the scanner object. Each reports that it is not available yet.
#include "libzelk/scanner/imp_scanner.h"

namespace {

std::int32_t NotAvailable(LibSession& session, const char* operation) {
  TraceCall(session.GetDriverLog(), operation);
  ErrorManager& errors = session.GetErrorManager();
  return errors.Check(errors.Report(scanner::kErrNotImplemented, operation));
}

}  // namespace

std::int32_t ImpScanner::get_IsScanning(bool*) {
  return NotAvailable(GetSession(), "ImpScanner::get_IsScanning");
}
std::int32_t ImpScanner::get_SerialNumber(std::string*) {
  return NotAvailable(GetSession(), "ImpScanner::get_SerialNumber");
}
std::int32_t ImpScanner::get_FIFOCount(std::int32_t*) {
  return NotAvailable(GetSession(), "ImpScanner::get_FIFOCount");
}
std::int32_t ImpScanner::get_Delay(double*) {
  return NotAvailable(GetSession(), "ImpScanner::get_Delay");
}
std::int32_t ImpScanner::put_Delay(double) {
  return NotAvailable(GetSession(), "ImpScanner::put_Delay");
}
std::int32_t ImpScanner::get_CurrentScanStepString(std::string*) {
  return NotAvailable(GetSession(), "ImpScanner::get_CurrentScanStepString");
}
std::int32_t ImpScanner::get_CurrentScanStep(std::int32_t*) {
  return NotAvailable(GetSession(), "ImpScanner::get_CurrentScanStep");
}
std::int32_t ImpScanner::get_CurrentArmCount(std::int32_t*) {
  return NotAvailable(GetSession(), "ImpScanner::get_CurrentArmCount");
}
std::int32_t ImpScanner::get_ScanState(std::int32_t*) {
  return NotAvailable(GetSession(), "ImpScanner::get_ScanState");
}
std::int32_t ImpScanner::Initiate() { return NotAvailable(GetSession(), "ImpScanner::Initiate"); }
std::int32_t ImpScanner::Abort() { return NotAvailable(GetSession(), "ImpScanner::Abort"); }
std::int32_t ImpScanner::WaitForScanComplete(std::int32_t) {
  return NotAvailable(GetSession(), "ImpScanner::WaitForScanComplete");
}
std::int32_t ImpScanner::SendSoftwareTrigger() {
  return NotAvailable(GetSession(), "ImpScanner::SendSoftwareTrigger");
}
std::int32_t ImpScanner::Read(std::int32_t, std::int32_t, std::vector<double>*,
                              std::vector<double>*, std::vector<double>*) {
  return NotAvailable(GetSession(), "ImpScanner::Read");
}
std::int32_t ImpScanner::FIFOClear() { return NotAvailable(GetSession(), "ImpScanner::FIFOClear"); }
