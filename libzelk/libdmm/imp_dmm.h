// The DMM sub-driver's top object: the core settings with their caches, and the parts (trigger
// with multipoint, platform, calibration) that share its session and state.
//
//   ImpDmm dmm;                                      // on a session of its own
//   dmm.Initialize("TCPIP::10.0.0.5::INSTR", false, false);
//   dmm.Configure(1, 10.0, 1e-6);                    // DC volts, 10 V range
//   dmm.Trigger->MultiPoint->put_SampleCount(100);
//
// Bringing the module up finds the one DMM slot of the session and sends its requests there; the
// cache refresh at start-up and the remaining parts come with the rest of the sub-driver.
#pragma once

#include <cstdint>
#include <memory>

#include "libzelk/libdmm/dmm_link.h"
#include "libzelk/libdmm/imp_dmm_calibration.h"
#include "libzelk/libdmm/imp_dmm_measurement.h"
#include "libzelk/libdmm/imp_dmm_platform.h"
#include "libzelk/libdmm/imp_dmm_state.h"
#include "libzelk/libdmm/imp_dmm_trigger.h"
#include "libzelk/libdmm/lib_dmm.h"
#include "libzelk/session/imp_inherent.h"

class ImpDmm : public LibDmm, public ImpInherent {
 public:
  // Shares `session`, or creates one of its own when it is null. ZELKException 0x80047056 when
  // memory runs out.
  explicit ImpDmm(LibSession* session = nullptr);
  // Clears the session's settings and disconnects every slot of the session.
  ~ImpDmm() override;

  std::int32_t Close() override { return ImpInherent::Close(); }
  std::int32_t Initialize(std::string_view resourceName, bool idQuery, bool reset) override {
    return ImpInherent::Initialize(resourceName, idQuery, reset);
  }
  std::int32_t Initialize(std::string_view resourceName, bool idQuery, bool reset,
                          std::string_view optionString) override {
    return ImpInherent::Initialize(resourceName, idQuery, reset, optionString);
  }
  std::int32_t get_Initialized(bool* val) override { return ImpInherent::get_Initialized(val); }

  std::int32_t Configure(std::int32_t Function, double Range, double Resolution) override;
  std::int32_t get_Function(std::int32_t* val) override;
  std::int32_t put_Function(std::int32_t val) override;
  std::int32_t get_Range(double* val) override;
  std::int32_t put_Range(double val) override;
  std::int32_t get_Resolution(double* val) override;
  std::int32_t put_Resolution(double val) override;
  std::int32_t get_FunctionOption(std::int32_t* val) override;
  std::int32_t put_FunctionOption(std::int32_t val) override;
  std::int32_t get_RangeChangeDelay(double* val) override;
  std::int32_t put_RangeChangeDelay(double val) override;

  // Opens the session's DMM slots and takes the one DMM as the node of every request; 0x8004704C
  // unless the session holds exactly one. On failure the state is left not initialised.
  std::int32_t InitializeInstrument(bool reset) override;
  // Clears the session's settings and disconnects every slot: 0x7FFF4001 when that fails.
  std::int32_t CloseInstrument() override;

  ImpDmmState& GetState() { return state_; }

 private:
  ImpDmmState state_;
  libdmm::DmmLink link_;
  std::int32_t function_ = 1;  // DC volts
  double resolution_ = 1e-7;
  std::int32_t function_option_ = 1003;  // DC external probe off
  double range_change_delay_ = -1.0;     // automatic

  std::unique_ptr<ImpDmmPlatform> platform_;
  std::unique_ptr<ImpDmmMeasurement> measurement_;
  std::unique_ptr<ImpDmmTrigger> trigger_;
  std::unique_ptr<ImpDmmCalibration> calibration_;
};
