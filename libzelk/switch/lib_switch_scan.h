// The hardware switch scan of the IVI switch class: the scan list and its compilation mode, the
// repetition and step delay, the trigger input and advanced output, and the operations that start,
// trigger, wait for and abort the scan that every switch module runs from its uploaded list.
// Callers depend on the order of the operations and of the property delegates.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/session/property_delegate.h"

class LibSwitchScan {
 public:
  virtual ~LibSwitchScan() = default;

  // Stops the scan on every switch slot and clears their lists.
  virtual std::int32_t Abort() = 0;
  // Sets the list, then the mode, stopping at the first refusal.
  virtual std::int32_t ConfigureList(const std::string& List, std::int32_t mode) = 0;
  // Compiles the list, uploads it and starts the scan on every switch slot.
  virtual std::int32_t Initiate() = 0;
  // Fires every input role that waits for the software trigger.
  virtual std::int32_t SendSoftwareTrigger() = 0;
  // Waits up to the time given (negative: as long as it takes) for every switch slot's scan to end.
  virtual std::int32_t WaitForScanComplete(std::int32_t MaxTimeMilliseconds) = 0;
  // Sets the delay, the input and the advanced output, stopping at the first refusal.
  virtual std::int32_t ConfigureTrigger(double ScanDelay, std::int32_t TriggerInput,
                                        std::int32_t AdvancedOutput) = 0;
  virtual std::int32_t get_Continuous(bool* val) = 0;
  virtual std::int32_t put_Continuous(bool val) = 0;
  // The step delay in milliseconds.
  virtual std::int32_t get_Delay(double* val) = 0;
  virtual std::int32_t put_Delay(double val) = 0;
  // Never throws: its status is returned as it is.
  virtual std::int32_t get_IsScanning(bool* val) = 0;
  virtual std::int32_t get_List(std::string* val) = 0;
  virtual std::int32_t put_List(const std::string& val) = 0;
  // 300 break before make with every step opened again, 301 break after make, 302 (the default)
  // only what the list itself breaks is opened.
  virtual std::int32_t get_Mode(std::int32_t* val) = 0;
  virtual std::int32_t put_Mode(std::int32_t val) = 0;
  virtual std::int32_t get_NumberOfColumns(std::int32_t* val) = 0;
  virtual std::int32_t get_NumberOfRows(std::int32_t* val) = 0;
  // The primary input, with the init and secondary inputs immediate.
  virtual std::int32_t get_Input(std::int32_t* val) = 0;
  virtual std::int32_t put_Input(std::int32_t val) = 0;
  // The primary output, with the complete and secondary outputs off.
  virtual std::int32_t get_AdvancedOutput(std::int32_t* val) = 0;
  virtual std::int32_t put_AdvancedOutput(std::int32_t val) = 0;
};
