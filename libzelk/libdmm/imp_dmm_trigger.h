// The DMM's trigger and multipoint settings, each one cached request pair (see dmm_link.h). The
// trigger object owns the multipoint object.
#pragma once

#include <cstdint>
#include <memory>

#include "libzelk/libdmm/dmm_link.h"
#include "libzelk/libdmm/lib_dmm_trigger.h"
#include "libzelk/session/property_delegate.h"

class ImpDmmMultiPoint : public LibDmmMultiPoint {
 public:
  ImpDmmMultiPoint(LibSession* session, ImpDmmState* state);

  std::int32_t Configure(std::int32_t TriggerCount, std::int32_t SampleCount,
                         std::int32_t SampleTrigger, double SampleInterval) override;
  std::int32_t get_Count(std::int32_t* val) override;
  std::int32_t put_Count(std::int32_t val) override;
  std::int32_t get_MeasurementComplete(std::int32_t* val) override;
  std::int32_t put_MeasurementComplete(std::int32_t val) override;
  std::int32_t get_SampleCount(std::int32_t* val) override;
  std::int32_t put_SampleCount(std::int32_t val) override;
  std::int32_t get_SampleInterval(double* val) override;
  std::int32_t put_SampleInterval(double val) override;
  std::int32_t get_SampleTrigger(std::int32_t* val) override;
  std::int32_t put_SampleTrigger(std::int32_t val) override;
  std::int32_t get_SampleDelay(double* val) override;
  std::int32_t put_SampleDelay(double val) override;
  std::int32_t get_SampleTriggerSlope(std::int32_t* val) override;
  std::int32_t put_SampleTriggerSlope(std::int32_t val) override;

  using Delegate32 = PropertyDelegate<LibDmmMultiPoint, std::int32_t>;
  using DelegateDouble = PropertyDelegate<LibDmmMultiPoint, double>;
  Delegate32 Count{this, &LibDmmMultiPoint::get_Count, &LibDmmMultiPoint::put_Count};
  Delegate32 MeasurementComplete{this, &LibDmmMultiPoint::get_MeasurementComplete,
                                 &LibDmmMultiPoint::put_MeasurementComplete};
  Delegate32 SampleCount{this, &LibDmmMultiPoint::get_SampleCount,
                         &LibDmmMultiPoint::put_SampleCount};
  DelegateDouble SampleDelay{this, &LibDmmMultiPoint::get_SampleDelay,
                             &LibDmmMultiPoint::put_SampleDelay};
  DelegateDouble SampleInterval{this, &LibDmmMultiPoint::get_SampleInterval,
                                &LibDmmMultiPoint::put_SampleInterval};
  Delegate32 SampleTrigger{this, &LibDmmMultiPoint::get_SampleTrigger,
                           &LibDmmMultiPoint::put_SampleTrigger};
  Delegate32 SampleTriggerSlope{this, &LibDmmMultiPoint::get_SampleTriggerSlope,
                                &LibDmmMultiPoint::put_SampleTriggerSlope};

 private:
  libdmm::DmmLink link_;
  std::int32_t count_ = 1;
  std::int32_t measurement_complete_ = -1;
  std::int32_t sample_count_ = 1;
  std::int32_t sample_trigger_ = 1;
  std::int32_t sample_trigger_slope_ = 0;
  double sample_delay_ = 0.0;
  double sample_interval_ = 0.0;
};

class ImpDmmTrigger : public LibDmmTrigger {
 public:
  // Takes ownership of the multipoint object.
  ImpDmmTrigger(LibSession* session, ImpDmmState* state,
                std::unique_ptr<ImpDmmMultiPoint> multipoint);

  std::int32_t Configure(std::int32_t TriggerSource, double TriggerDelay) override;
  std::int32_t get_Delay(double* val) override;
  std::int32_t put_Delay(double val) override;
  std::int32_t get_Slope(std::int32_t* val) override;
  std::int32_t put_Slope(std::int32_t val) override;
  std::int32_t get_Source(std::int32_t* val) override;
  std::int32_t put_Source(std::int32_t val) override;
  std::int32_t get_Buffered(bool* val) override;
  std::int32_t put_Buffered(bool val) override;

 private:
  libdmm::DmmLink link_;
  bool buffered_ = false;
  double delay_ = 0.0;
  std::int32_t slope_ = 0;
  std::int32_t source_ = 1000;
  std::unique_ptr<ImpDmmMultiPoint> owned_multipoint_;

 public:
  ImpDmmMultiPoint* const MultiPoint;

  PropertyDelegate<LibDmmTrigger, double> Delay{this, &LibDmmTrigger::get_Delay,
                                                &LibDmmTrigger::put_Delay};
  PropertyDelegate<LibDmmTrigger, std::int32_t> Slope{this, &LibDmmTrigger::get_Slope,
                                                      &LibDmmTrigger::put_Slope};
  PropertyDelegate<LibDmmTrigger, std::int32_t> Source{this, &LibDmmTrigger::get_Source,
                                                       &LibDmmTrigger::put_Source};
  PropertyDelegate<LibDmmTrigger, bool> Buffered{this, &LibDmmTrigger::get_Buffered,
                                                 &LibDmmTrigger::put_Buffered};
};
