#include "libzelk/libdmm/imp_dmm.h"

#include <new>

#include "libzelk/status/status.h"
#include "libzelk/session/zelk_exception.h"

using namespace libdmm;
using namespace libdmm::request;

ImpDmm::ImpDmm(LibSession* session)
    : ImpInherent(session), link_(&GetSession(), &state_, "ImpDmm") {
  SetState(&state_);
  Initialized = {this, &LibDmm::get_Initialized};
  Function = {this, &LibDmm::get_Function, &LibDmm::put_Function};
  Range = {this, &LibDmm::get_Range, &LibDmm::put_Range};
  Resolution = {this, &LibDmm::get_Resolution, &LibDmm::put_Resolution};
  FunctionOption = {this, &LibDmm::get_FunctionOption, &LibDmm::put_FunctionOption};
  RangeChangeDelay = {this, &LibDmm::get_RangeChangeDelay, &LibDmm::put_RangeChangeDelay};
  try {
    platform_ = std::make_unique<ImpDmmPlatform>(&GetSession(), &state_);
    measurement_ = std::make_unique<ImpDmmMeasurement>(&GetSession(), &state_, this);
    trigger_ = std::make_unique<ImpDmmTrigger>(
        &GetSession(), &state_, std::make_unique<ImpDmmMultiPoint>(&GetSession(), &state_));
    calibration_ = std::make_unique<ImpDmmCalibration>(&GetSession(), &state_);
  } catch (const std::bad_alloc&) {
    throw ZELKException(kErrOutOfMemory, FormatErrorMessage(kErrOutOfMemory, {}));
  }
  Measurement = measurement_.get();
  Platform = platform_.get();
  Trigger = trigger_.get();
  Calibration = calibration_.get();
  state_.SetInitialized(false);
}

ImpDmm::~ImpDmm() {
  try {
    CloseInstrument();
  } catch (...) {
  }
}

std::int32_t ImpDmm::Configure(std::int32_t Function, double Range, double Resolution) {
  DriverLog& log = link_.Log();
  return link_.Series("Configure",
                      {log.FormatIntArg("Function", Function), log.FormatDoubleArg("Range", Range),
                       log.FormatDoubleArg("Resolution", Resolution)},
                      {[&] { return put_Function(Function); }, [&] { return put_Range(Range); },
                       [&] { return put_Resolution(Resolution); }});
}

std::int32_t ImpDmm::get_Function(std::int32_t* val) {
  return link_.Get(kFunction, val, function_);
}
std::int32_t ImpDmm::put_Function(std::int32_t val) { return link_.Put(kFunction, val, function_); }
std::int32_t ImpDmm::get_Range(double* val) { return link_.Get(kRange, val, state_.range); }
std::int32_t ImpDmm::put_Range(double val) { return link_.Put(kRange, val, state_.range); }
std::int32_t ImpDmm::get_Resolution(double* val) {
  return link_.Get(kResolution, val, resolution_);
}
std::int32_t ImpDmm::put_Resolution(double val) { return link_.Put(kResolution, val, resolution_); }
std::int32_t ImpDmm::get_FunctionOption(std::int32_t* val) {
  return link_.Get(kFunctionOption, val, function_option_);
}
std::int32_t ImpDmm::put_FunctionOption(std::int32_t val) {
  return link_.Put(kFunctionOption, val, function_option_);
}
std::int32_t ImpDmm::get_RangeChangeDelay(double* val) {
  return link_.Get(kRangeChangeDelay, val, range_change_delay_);
}
std::int32_t ImpDmm::put_RangeChangeDelay(double val) {
  return link_.Put(kRangeChangeDelay, val, range_change_delay_);
}

std::int32_t ImpDmm::InitializeInstrument(bool /*reset*/) {
  state_.SetInitialized(true);
  ConnectionManager& connections = GetSession().GetConnectionManager();
  std::int32_t status =
      connections.OpenSlots(connections.GetSlotIndexesOfType(ImpDmmState::kLibraryType));
  if (status >= 0) {
    const std::vector<std::int32_t> dmms =
        connections.GetSlotIndexesOfType(ImpDmmState::kLibraryType);
    if (dmms.size() == 1) {
      state_.dmm_node = dmms.front();
    } else {
      status = kErrUnknownOptionValue;
    }
  }
  if (status < 0) state_.SetInitialized(false);
  return status;
}

std::int32_t ImpDmm::CloseInstrument() {
  GetSession().GetState().Clear();
  return GetSession().GetConnectionManager().Disconnect() < 0 ? kErrCloseFailed : kSuccess;
}
