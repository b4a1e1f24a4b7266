/*
 * Assembles a DMM driver object from parts that share one session and one state, and runs that
 * object's life from open to close. The constructor only builds the parts; opening the instrument
 * picks the single DMM, records its node in the shared state, optionally resets, then reads the
 * settings so that each part's cache is filled. Closing clears the scan and the session's state
 * before the connection goes. Calls report through status codes, negative for failure and positive
 * for a warning, while some failures travel as exceptions.
 */
#include "libzelk/libdmm/imp_dmm.h"

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "libzelk/session/entry.h"
#include "libzelk/session/zelk_exception.h"
#include "libzelk/status/status.h"
#include "libzelk/utils/kept_status.h"

using namespace libdmm;
using namespace libdmm::request;

ImpDmm::ImpDmm(LibSession* session)
    : ImpInherent(session), link_(&GetSession(), &state_, session::ClassName<ImpDmm>()) {
  SetState(&state_);
  LibSession* shared = &GetSession();
  // A failed allocation leaves as the driver's own exception type with the out-of-memory code;
  // other exceptions pass through unchanged. The destructor does not run for a constructor that
  // throws, so the parts made so far are released by their owning pointers alone.
  try {
    driver_operation_ = std::make_unique<ImpDmmInherentCapabilityDriverOperation>(shared, &state_);
    identity_ = std::make_unique<ImpDmmInherentCapabilityIdentity>(shared, &state_);
    utility_ = std::make_unique<ImpDmmInherentCapabilityUtility>(shared, &state_);
    ac_ = std::make_unique<ImpDmmAC>(shared, &state_);
    advanced_ = std::make_unique<ImpDmmAdvanced>(shared, &state_);
    frequency_ = std::make_unique<ImpDmmFrequency>(shared, &state_);
    platform_ = std::make_unique<ImpDmmPlatform>(shared, &state_);
    limit_ = std::make_unique<ImpDmmLimit>(shared, &state_);
    math_ = std::make_unique<ImpDmmMath>(shared, &state_);
    // This part receives the object while it is still being built: the parts assigned further down
    // do not exist yet, so its constructor must not reach for them.
    measurement_ = std::make_unique<ImpDmmMeasurement>(shared, &state_, this);
    temperature_ = std::make_unique<ImpDmmTemperature>(shared, &state_);
    trigger_ = std::make_unique<ImpDmmTrigger>(shared, &state_,
                                               std::make_unique<ImpDmmMultiPoint>(shared, &state_));
    scan_ = std::make_unique<ImpDmmScan>(shared, &state_);
    configuration_ = std::make_unique<ImpDmmConfiguration>(shared, &state_);
    calibration_ = std::make_unique<ImpDmmCalibration>(shared, &state_);
  } catch (const std::bad_alloc&) {
    throw ZELKException(kErrOutOfMemory, FormatErrorMessage(kErrOutOfMemory, {}));
  }
  // The public pointers only borrow: the owning members keep the parts alive, so a pointer a
  // caller has copied dies with this object.
  Utility = utility_.get();
  DriverOperation = driver_operation_.get();
  Identity = identity_.get();
  AC = ac_.get();
  Advanced = advanced_.get();
  Frequency = frequency_.get();
  Measurement = measurement_.get();
  Trigger = trigger_.get();
  Temperature = temperature_.get();
  Platform = platform_.get();
  Math = math_.get();
  Limit = limit_.get();
  Configuration = configuration_.get();
  Calibration = calibration_.get();
  state_.SetInitialized(false);
}

ImpDmm::~ImpDmm() {
  try {
    (void)CloseInstrument();  // nothing to report from a destructor
  } catch (...) {
  }
}

// The setters are handed over in the order function, range, resolution. They capture the arguments
// by reference and so must not be run after this call returns.
std::int32_t ImpDmm::Configure(std::int32_t Function, double Range, double Resolution) {
  DriverLog& log = link_.Log();
  return link_.Series("Configure",
                      {log.FormatIntArg("Function", Function), log.FormatDoubleArg("Range", Range),
                       log.FormatDoubleArg("Resolution", Resolution)},
                      {[&] { return put_Function(Function); }, [&] { return put_Range(Range); },
                       [&] { return put_Resolution(Resolution); }});
}

std::int32_t ImpDmm::InitializeInstrument(bool reset) {
  // The operations below pass their state check.
  state_.SetInitialized(true);
  ConnectionManager& connections = GetSession().GetConnectionManager();
  std::int32_t status =
      connections.OpenSlots(connections.GetSlotIndexesOfType(ImpDmmState::kLibraryType));
  if (status >= 0) {
    // The list is asked for again once the slots are open, so the choice rests on what the
    // connections report then.
    const std::vector<std::int32_t> dmms =
        connections.GetSlotIndexesOfType(ImpDmmState::kLibraryType);
    if (dmms.size() == 1) {
      // `DmmFifo` copies this node when it is constructed and addresses its requests to it, so it
      // has to be set before a read of the memory is built.
      state_.dmm_node = dmms.front();
    } else {
      // What is refused is the second DMM's slot; without any DMM there is nothing to name.
      const std::string refused =
          dmms.size() > 1 ? std::to_string(connections.GetSlotRecord(dmms[1]).slot_number) : "";
      // With two DMMs whose records give slots 2 and 5, in that order, the text is "5"; with none
      // it is empty.
      status = GetSession().GetErrorManager().Report(kErrUnknownOptionValue, refused);
    }
  }
  if (status < 0) {
    state_.SetInitialized(false);
    return status;
  }
  // A failing reset or refresh raises. A warned open is an open: its warning stays the result.
  if (reset) {
    state_.SetInitialized(true);
    (void)utility_->Reset();  // a warning has been logged; the refresh goes on
  }
  return utils::KeptStatus(status, RefreshCache());
}

// In simulation nothing is read, and the caches stay as they are.
std::int32_t ImpDmm::RefreshCache() {
  if (GetSession().GetSimulate()) return link_.Finish(kSuccess);

  // Each value lives on in its part's cache.
  std::int32_t i = 0;
  double d = 0.0;
  bool b = false;
  ImpDmmMultiPoint& multipoint = *trigger_->MultiPoint;
  const std::function<std::int32_t()> reads[] = {
      [&] { return get_Function(&i); },
      [&] { return get_FunctionOption(&i); },
      [&] { return ac_->get_FrequencyMin(&d); },
      [&] { return ac_->get_FrequencyMax(&d); },
      [&] { return advanced_->get_PowerlineFrequency(&d); },
      [&] { return advanced_->get_AutoZero(&i); },
      [&] { return advanced_->get_ApertureTimeUnits(&i); },
      [&] { return frequency_->get_VoltageRange(&d); },
      [&] { return get_RangeChangeDelay(&d); },
      [&] { return math_->get_Factor(&d); },
      [&] { return math_->get_Offset(&d); },
      [&] { return math_->get_DBReference(&d); },
      [&] { return math_->get_DBmReference(&d); },
      [&] { return math_->get_RatioReference(&d); },
      [&] { return limit_->get_High(&d); },
      [&] { return limit_->get_Low(&d); },
      [&] { return limit_->get_Dest(&i); },
      [&] { return trigger_->get_Delay(&d); },
      [&] { return trigger_->get_Slope(&i); },
      [&] { return trigger_->get_Source(&i); },
      [&] { return trigger_->get_Buffered(&b); },
      [&] { return multipoint.get_Count(&i); },
      [&] { return multipoint.get_MeasurementComplete(&i); },
      [&] { return multipoint.get_SampleCount(&i); },
      [&] { return multipoint.get_SampleInterval(&d); },
      [&] { return multipoint.get_SampleTrigger(&i); },
      [&] { return measurement_->get_Input(&i); },
  };
  std::int32_t status = kSuccess;
  // The loop does not test the status: it relies on a failing read to raise. What reaches `Finish`
  // is the last read's status, so the order of the table decides which one that is.
  for (const auto& read : reads) status = read();
  return link_.Finish(status);
}

std::int32_t ImpDmm::CloseInstrument() {
  // Whatever the module says, the close goes on.
  if (scan_) (void)scan_->ClearScan();
  GetSession().GetState().Clear();
  // A negative result is replaced by the close code, and a warning from the disconnect counts as
  // success.
  return GetSession().GetConnectionManager().Disconnect() < 0 ? kErrCloseFailed : kSuccess;
}
