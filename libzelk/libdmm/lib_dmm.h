// The DMM sub-driver's top interface: the inherent life cycle, the five core measurement
// settings and Configure. Callers in other sub-drivers depend on the order of the operations and
// of the public members.
#pragma once

#include <cstdint>
#include <string_view>

#include "libzelk/libdmm/dmm_facades.def"
#include "libzelk/session/facade_rows.h"
#include "libzelk/session/inherent_facades.def"
#include "libzelk/session/lib_inherent.h"
#include "libzelk/session/property_delegate.h"

class ImpDmmInherentCapabilityUtility;
class ImpDmmInherentCapabilityDriverOperation;
class ImpDmmInherentCapabilityIdentity;
class ImpDmmAC;
class ImpDmmAdvanced;
class ImpDmmFrequency;
class ImpDmmMeasurement;
class ImpDmmTrigger;
class ImpDmmTemperature;
class ImpDmmPlatform;
class ImpDmmMath;
class ImpDmmLimit;
class ImpDmmConfiguration;
class ImpDmmCalibration;

class LibDmm : public LibInherent {
 public:
  ~LibDmm() override = default;

  // The life cycle is LibInherent's.

  // The core settings (dmm_facades.def).
  ZELK_DMM_ROWS_DMM(ZELK_LIB, (ZELK_ROW_VIRTUAL, LibDmm))

  // The DMM's inherent capabilities; set by the implementation, which owns them.
  ImpDmmInherentCapabilityUtility* Utility = nullptr;
  ImpDmmInherentCapabilityDriverOperation* DriverOperation = nullptr;
  ImpDmmInherentCapabilityIdentity* Identity = nullptr;

  // The core settings as delegates.
  ZELK_SESSION_ROWS_LIFE_CYCLE(ZELK_LIB, (ZELK_ROW_DELEGATE, LibDmm))
  ZELK_DMM_ROWS_DMM(ZELK_LIB, (ZELK_ROW_DELEGATE, LibDmm))

  // The DMM's parts; set by the implementation, which owns them.
  ImpDmmAC* AC = nullptr;
  ImpDmmAdvanced* Advanced = nullptr;
  ImpDmmFrequency* Frequency = nullptr;
  ImpDmmMeasurement* Measurement = nullptr;
  ImpDmmTrigger* Trigger = nullptr;
  ImpDmmTemperature* Temperature = nullptr;
  ImpDmmPlatform* Platform = nullptr;
  ImpDmmMath* Math = nullptr;
  ImpDmmLimit* Limit = nullptr;
  ImpDmmConfiguration* Configuration = nullptr;
  ImpDmmCalibration* Calibration = nullptr;
};
