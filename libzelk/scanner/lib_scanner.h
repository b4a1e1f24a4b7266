// The scanner library object as the driver sees it: one object that drives the whole mainframe
// (switch modules, the DMM and the system module) through one library session.
//
// The driver makes it with CreateLibScanner, keeps it as a LibScanner pointer, and reaches the
// inherent capabilities and the switch, DMM and system families through the six facade members:
//
//   std::unique_ptr<LibScanner> scanner(CreateLibScanner());     // sends nothing
//   scanner->Initialize("TCPIP::127.0.0.2::INSTR", true, true, "");
//   scanner->Add("3!CH1", "");                                   // one scan step
//   scanner->Initiate();
//   scanner->WaitForScanComplete(5000);
//   std::vector<double> readings, seconds, fractions;
//   scanner->Read(5000, -1, &readings, &seconds, &fractions);   // ordered by time stamp
//   scanner->Close();
//
// Every operation returns a status: 0, or a positive warning. A negative status has already been
// raised as ZELKException by the session's error manager, so callers catch that exception. The
// order of the operations is fixed: the driver relies on it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libzelk/session/inherent_facades.def"
#include "libzelk/session/lib_inherent.h"
#include "libzelk/session/lib_inherent_capabilities.h"
#include "libzelk/session/property_delegate.h"

class LibScannerSwitch;
class LibScannerDmm;
class LibScannerSystem;

class LibScanner : public LibInherent {
 public:
  LibScanner() = default;
  ~LibScanner() override = default;
  // The delegates refer to this object.
  LibScanner(const LibScanner&) = delete;
  LibScanner& operator=(const LibScanner&) = delete;

  // Life cycle (LibInherent): Close, Initialize without and with an option string,
  // get_Initialized.

  // The scan list: its text, replaced whole by put_List, grown by Add, emptied by Clear.
  [[nodiscard]] virtual std::int32_t get_List(std::string* val) = 0;
  [[nodiscard]] virtual std::int32_t put_List(const std::string& val) = 0;

  // The scan's state and results.
  [[nodiscard]] virtual std::int32_t get_IsScanning(bool* val) = 0;
  [[nodiscard]] virtual std::int32_t get_SerialNumber(std::string* val) = 0;
  [[nodiscard]] virtual std::int32_t get_FIFOCount(std::int32_t* val) = 0;
  [[nodiscard]] virtual std::int32_t get_Delay(double* val) = 0;  // seconds
  [[nodiscard]] virtual std::int32_t put_Delay(double val) = 0;
  [[nodiscard]] virtual std::int32_t get_CurrentScanStepString(std::string* val) = 0;
  [[nodiscard]] virtual std::int32_t get_CurrentScanStep(std::int32_t* val) = 0;
  [[nodiscard]] virtual std::int32_t get_CurrentArmCount(std::int32_t* val) = 0;
  [[nodiscard]] virtual std::int32_t get_ScanState(std::int32_t* val) = 0;

  [[nodiscard]] virtual std::int32_t Clear() = 0;
  [[nodiscard]] virtual std::int32_t Add(std::string_view setupPhase,
                                         std::string_view sweepPhase) = 0;
  [[nodiscard]] virtual std::int32_t Initiate() = 0;
  [[nodiscard]] virtual std::int32_t Abort() = 0;
  [[nodiscard]] virtual std::int32_t WaitForScanComplete(std::int32_t MaxTimeMilliseconds) = 0;
  [[nodiscard]] virtual std::int32_t SendSoftwareTrigger() = 0;
  // Up to `Count` readings (-1: all there are) with their time stamps, three vectors of equal
  // length ordered by time stamp. An over-range reading is NaN with a warning status.
  [[nodiscard]] virtual std::int32_t Read(std::int32_t MaxTimeMilliseconds, std::int32_t Count,
                                          std::vector<double>* readings,
                                          std::vector<double>* seconds,
                                          std::vector<double>* fractions) = 0;
  [[nodiscard]] virtual std::int32_t FIFOClear() = 0;

  // The facades, owned by the implementation, in this order.
  LibInherentCapabilityUtility* Utility = nullptr;
  LibInherentCapabilityDriverOperation* DriverOperation = nullptr;
  LibInherentCapabilityIdentity* Identity = nullptr;
  LibScannerSwitch* Switch = nullptr;
  LibScannerDmm* Dmm = nullptr;
  LibScannerSystem* System = nullptr;

  using Self = LibScanner;
  ZELK_SESSION_ROWS_LIFE_CYCLE(ZELK_LIB, (ZELK_ROW_DELEGATE, LibScanner))
  const PropertyDelegate<Self, std::string> List{this, &Self::get_List, &Self::put_List};
  const PropertyDelegate<Self, bool> IsScanning{this, &Self::get_IsScanning};
  const PropertyDelegate<Self, std::string> SerialNumber{this, &Self::get_SerialNumber};
  const PropertyDelegate<Self, std::int32_t> FIFOCount{this, &Self::get_FIFOCount};
  const PropertyDelegate<Self, double> Delay{this, &Self::get_Delay, &Self::put_Delay};
  const PropertyDelegate<Self, std::string> CurrentScanStepString{
      this, &Self::get_CurrentScanStepString};
  const PropertyDelegate<Self, std::int32_t> CurrentScanStep{this, &Self::get_CurrentScanStep};
  const PropertyDelegate<Self, std::int32_t> CurrentArmCount{this, &Self::get_CurrentArmCount};
  const PropertyDelegate<Self, std::int32_t> ScanState{this, &Self::get_ScanState};
};

// A new scanner object on a library session of its own; sends nothing. Owned by the caller.
// Throws ZELKException (0x80047056 for a failure that is not a library exception).
LibScanner* CreateLibScanner();
