// The DMM's scan: the DMM module runs the same scan engine as the switch modules, one step per
// trigger, and measures where its list says so. This object uploads the DMM's scan list, keeps the
// scan settings (repeat, continuous, delay and the six trigger roles) and starts, triggers,
// aborts, watches and waits for the DMM's scan; the scanner runs it in step with the switch scan.
//
//   scan.put_List("bias;MEAS;MEAS");     // load the configuration "bias", then measure twice
//   scan.put_Repeat(10);
//   scan.InitiateScan(34);
//
// A list is a text of steps: "MEAS" measures with the settings in force, any other token names a
// saved configuration to load (ImpDmmConfiguration), and an empty token repeats the step before.
// ";" ends a step; "/" keeps the next token in the same step. Every operation goes to the DMM's
// node, except the wait, which visits every DMM slot. A utility reset of the DMM puts the cached
// settings back to their reset values, seen by the next operation that looks at them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "libzelk/libdmm/dmm_link.h"
#include "libzelk/session/entry.h"
#include "libzelk/session/property_delegate.h"
#include "libzelk/utils/scan_control.h"

class ImpDmmScan {
 public:
  ImpDmmScan(LibSession* session, ImpDmmState* state);

  std::int32_t get_Repeat(std::int32_t* val);
  std::int32_t put_Repeat(std::int32_t val);
  std::int32_t get_Continuous(bool* val);
  std::int32_t put_Continuous(bool val);
  // Milliseconds between steps.
  std::int32_t get_Delay(double* val);
  std::int32_t put_Delay(double val);
  std::int32_t get_IsScanning(bool* val);
  // The list last uploaded; "" after a failed upload.
  std::int32_t get_List(std::string* val);
  // Uploads the list (the configuration names as the module knows them now). On failure the
  // module's list is cleared.
  std::int32_t put_List(const std::string& list);
  // For the scanner's start: uploads the list as put_List does (traced as it), its configurations
  // loaded by the ids ReadConfigurationIds read, without reading them again.
  std::int32_t PutListByIdsRead(const std::string& list);

  std::int32_t Abort();
  // Fires the scan's software trigger, whatever the roles say.
  std::int32_t SendSoftwareTrigger();

  // For the scanner, not traced. Starts the uploaded list; the trigger inputs that are not
  // immediate wait only where `startMask` lets them (the scanner passes 34).
  std::int32_t InitiateScan(std::int32_t startMask);
  // The module's scan status; the result is the module's scan error.
  std::int32_t GetScanStatus(bool* scanning, std::int32_t* scanState, std::int32_t* currentStep,
                             std::int32_t* armCount);
  // The module's scan error, when the status query itself succeeds.
  std::int32_t CheckScanErrors();
  // Waits until every DMM slot has ended its scan, within `remaining` milliseconds (negative: as
  // long as it takes), and writes back what is left; kDmmMaxTimeExceeded (with 0 left) when it
  // runs out. Neither checked nor raised.
  std::int32_t WaitUntilIdle(std::int32_t* remaining);
  // Clears the module's list; the status is returned, not raised.
  std::int32_t ClearScan();
  // For the scanner's start, not traced: reads the module's list of configurations, whose ids
  // ListIdsCurrent and PutListByIdsRead then go by (one request). A failure is returned, not
  // raised; a warning is queued and returned.
  [[nodiscard]] std::int32_t ReadConfigurationIds();
  // Whether the configurations the uploaded list loads still carry the ids it loads them by, as
  // ReadConfigurationIds read them. False when one was saved again, under a new id, or deleted
  // since, or when a reset emptied the module's list: the list must be uploaded again. Asks
  // nothing.
  bool ListIdsCurrent();

  // Bound to this object, in this order.
  PropertyDelegate<ImpDmmScan, std::int32_t> Repeat{this, &ImpDmmScan::get_Repeat,
                                                    &ImpDmmScan::put_Repeat};
  PropertyDelegate<ImpDmmScan, bool> Continuous{this, &ImpDmmScan::get_Continuous,
                                                &ImpDmmScan::put_Continuous};
  PropertyDelegate<ImpDmmScan, double> Delay{this, &ImpDmmScan::get_Delay, &ImpDmmScan::put_Delay};
  PropertyDelegate<ImpDmmScan, bool> IsScanning{this, &ImpDmmScan::get_IsScanning};
  // The six trigger roles, their getters, setters and delegates (written from the member table).
#include "libzelk/libdmm/imp_dmm_scan_roles.inc"
  PropertyDelegate<ImpDmmScan, std::string> List{this, &ImpDmmScan::get_List,
                                                 &ImpDmmScan::put_List};

 private:
  // Brings the settings back to their reset values when the DMM has been reset since they were
  // last looked at.
  void CheckResetCount();
  void ResetSettings();
  // The getter and setter of a cached setting: trace (a put with its value), state check, a
  // missing output (no inserts), the reset count, then the copy.
  template <typename T>
  std::int32_t GetSetting(const session::OperationName& operation, T* val, const T& cached);
  template <typename T>
  std::int32_t PutSetting(const session::OperationName& operation, T val, T& cached);
  // The getter and setter of the trigger role `role` (1 to 6), under the role's own operation.
  std::int32_t GetRole(const session::OperationName& operation, std::int32_t role,
                       std::int32_t* val);
  std::int32_t PutRole(const session::OperationName& operation, std::int32_t role,
                       std::int32_t val);
  // put_List, its ids read first when `read_ids`, else as the state holds them.
  std::int32_t PutList(const std::string& list, bool read_ids);
  // The upload of put_List after its checks.
  [[nodiscard]] std::int32_t Upload(const std::string& list, bool read_ids);
  // A request without arguments to the node: its send, and its reply unless the send failed.
  [[nodiscard]] std::int32_t Single(std::string_view operation,
                                    const net::Request<net::In<>, net::Out<>>& request);

  libdmm::DmmLink link_;
  std::string list_;
  // The ids by which the uploaded list loads its configurations, by name.
  std::map<std::string, std::int32_t> list_ids_;
  std::int32_t repeat_ = 0;
  bool continuous_ = false;
  double delay_ = 0.0;
  bool may_be_scanning_ = true;
  utils::TriggerRoles roles_;
  std::int32_t seen_reset_count_ = 0;
};
