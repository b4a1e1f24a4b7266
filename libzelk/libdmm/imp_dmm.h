// The DMM sub-driver's top object: the core settings with their caches, the inherent
// capabilities, and the parts (AC, advanced, frequency, measurement, trigger with multipoint,
// temperature with its transducers, platform, math, limit, named configurations, calibration)
// that share its session and state.
//
//   ImpDmm dmm;                                      // on a session of its own
//   dmm.Initialize("TCPIP::10.0.0.5::INSTR", false, true);   // with a reset of the module
//   dmm.Configure(1, 10.0, 1e-6);                    // DC volts, 10 V range
//   dmm.Trigger->MultiPoint->put_SampleCount(100);
//   dmm.Temperature->Thermocouple->Configure(7, 2);  // type K, fixed reference junction
//
// Bringing the module up finds the one DMM slot of the session, resets it when asked and reads
// the module's settings back into the caches (not while simulating).
#pragma once

#include <cstdint>
#include <memory>

#include "libzelk/libdmm/dmm_implementations.h"
#include "libzelk/libdmm/dmm_link.h"
#include "libzelk/libdmm/imp_dmm_ac.h"
#include "libzelk/libdmm/imp_dmm_calibration.h"
#include "libzelk/libdmm/imp_dmm_configuration.h"
#include "libzelk/libdmm/imp_dmm_inherent.h"
#include "libzelk/libdmm/imp_dmm_measurement.h"
#include "libzelk/libdmm/imp_dmm_platform.h"
#include "libzelk/libdmm/imp_dmm_scan.h"
#include "libzelk/libdmm/imp_dmm_state.h"
#include "libzelk/libdmm/imp_dmm_temperature.h"
#include "libzelk/libdmm/imp_dmm_trigger.h"
#include "libzelk/session/imp_inherent.h"

class ImpDmm : public LibDmm, public ImpInherent {
 public:
  // Shares `session`, or creates one of its own when it is null. ZELKException 0x80047056 when
  // memory runs out.
  explicit ImpDmm(LibSession* session = nullptr);
  // Clears the module's scan list and the session's settings and disconnects every slot of the
  // session, also of a session shared with other sub-drivers.
  ~ImpDmm() override;

#include "libzelk/session/to_inherent.inc"

  // The core settings, rows of the member table (codegen/members/dmm.py).
#include "libzelk/libdmm/imp_dmm.inc"

  // Opens the session's DMM slots and takes the one DMM as the node of every request (0x8004704C
  // unless the session holds exactly one, naming the second DMM's slot when there are more; the
  // state is then left not initialised), resets the
  // module when asked, then refreshes the caches. A failing reset or refresh raises, leaving the
  // state initialised for the caller to undo.
  std::int32_t InitializeInstrument(bool reset) override;
  // Clears the module's scan list and the session's settings and disconnects every slot:
  // 0x7FFF4001 when the disconnect fails.
  std::int32_t CloseInstrument() override;

  // Reads the module's settings back into the caches, each a complete get: the function and its
  // option, the bandwidth, power-line frequency, auto-zero, aperture units, frequency voltage
  // range, range-change delay, math, limits, trigger, multipoint and input. Nothing while
  // simulating. The first failure raises.
  std::int32_t RefreshCache();

  ImpDmmState& GetState() { return state_; }
  // The request patterns over the session and state, and the DMM's node they send to.
  const libdmm::DmmLink& GetLink() const { return link_; }
  // The DMM's scan, which the scanner runs in step with the switch scan.
  ImpDmmScan& GetScan() { return *scan_; }

 private:
  ImpDmmState state_;
  libdmm::DmmLink link_;
  // The core settings' caches.
#include "libzelk/libdmm/imp_dmm_caches.inc"

  // The parts, in the order they are made; they go in the reverse order.
  std::unique_ptr<ImpDmmInherentCapabilityDriverOperation> driver_operation_;
  std::unique_ptr<ImpDmmInherentCapabilityIdentity> identity_;
  std::unique_ptr<ImpDmmInherentCapabilityUtility> utility_;
  std::unique_ptr<ImpDmmAC> ac_;
  std::unique_ptr<ImpDmmAdvanced> advanced_;
  std::unique_ptr<ImpDmmFrequency> frequency_;
  std::unique_ptr<ImpDmmPlatform> platform_;
  std::unique_ptr<ImpDmmLimit> limit_;
  std::unique_ptr<ImpDmmMath> math_;
  std::unique_ptr<ImpDmmMeasurement> measurement_;
  std::unique_ptr<ImpDmmTemperature> temperature_;
  std::unique_ptr<ImpDmmTrigger> trigger_;
  std::unique_ptr<ImpDmmScan> scan_;
  std::unique_ptr<ImpDmmConfiguration> configuration_;
  std::unique_ptr<ImpDmmCalibration> calibration_;
};
