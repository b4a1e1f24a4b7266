#include "libzelk/libdmm/imp_dmm_trigger.h"

#include <utility>

using namespace libdmm;
using namespace libdmm::request;

// ---- Multipoint ----

ImpDmmMultiPoint::ImpDmmMultiPoint(LibSession* session, ImpDmmState* state)
    : link_(session, state, "ImpDmmMultiPoint") {}

std::int32_t ImpDmmMultiPoint::Configure(std::int32_t TriggerCount, std::int32_t SampleCount,
                                         std::int32_t SampleTrigger, double SampleInterval) {
  DriverLog& log = link_.Log();
  return link_.Series(
      "Configure",
      {log.FormatIntArg("TriggerCount", TriggerCount), log.FormatIntArg("SampleCount", SampleCount),
       log.FormatIntArg("SampleTrigger", SampleTrigger),
       log.FormatDoubleArg("SampleInterval", SampleInterval)},
      {[&] { return put_Count(TriggerCount); }, [&] { return put_SampleCount(SampleCount); },
       [&] { return put_SampleTrigger(SampleTrigger); },
       [&] { return put_SampleInterval(SampleInterval); }});
}

std::int32_t ImpDmmMultiPoint::get_Count(std::int32_t* val) {
  return link_.Get(kCount, val, count_);
}
std::int32_t ImpDmmMultiPoint::put_Count(std::int32_t val) {
  return link_.Put(kCount, val, count_);
}
std::int32_t ImpDmmMultiPoint::get_MeasurementComplete(std::int32_t* val) {
  return link_.Get(kMeasurementComplete, val, measurement_complete_);
}
std::int32_t ImpDmmMultiPoint::put_MeasurementComplete(std::int32_t val) {
  return link_.Put(kMeasurementComplete, val, measurement_complete_);
}
std::int32_t ImpDmmMultiPoint::get_SampleCount(std::int32_t* val) {
  return link_.Get(kSampleCount, val, sample_count_);
}
std::int32_t ImpDmmMultiPoint::put_SampleCount(std::int32_t val) {
  return link_.Put(kSampleCount, val, sample_count_);
}
std::int32_t ImpDmmMultiPoint::get_SampleInterval(double* val) {
  return link_.Get(kSampleInterval, val, sample_interval_);
}
std::int32_t ImpDmmMultiPoint::put_SampleInterval(double val) {
  return link_.Put(kSampleInterval, val, sample_interval_);
}
std::int32_t ImpDmmMultiPoint::get_SampleTrigger(std::int32_t* val) {
  return link_.Get(kSampleTrigger, val, sample_trigger_);
}
std::int32_t ImpDmmMultiPoint::put_SampleTrigger(std::int32_t val) {
  return link_.Put(kSampleTrigger, val, sample_trigger_);
}
std::int32_t ImpDmmMultiPoint::get_SampleDelay(double* val) {
  return link_.Get(kSampleDelay, val, sample_delay_);
}
std::int32_t ImpDmmMultiPoint::put_SampleDelay(double val) {
  return link_.Put(kSampleDelay, val, sample_delay_);
}
std::int32_t ImpDmmMultiPoint::get_SampleTriggerSlope(std::int32_t* val) {
  return link_.Get(kSampleTriggerSlope, val, sample_trigger_slope_);
}
std::int32_t ImpDmmMultiPoint::put_SampleTriggerSlope(std::int32_t val) {
  return link_.Put(kSampleTriggerSlope, val, sample_trigger_slope_);
}

// ---- Trigger ----

ImpDmmTrigger::ImpDmmTrigger(LibSession* session, ImpDmmState* state,
                             std::unique_ptr<ImpDmmMultiPoint> multipoint)
    : link_(session, state, "ImpDmmTrigger"),
      owned_multipoint_(std::move(multipoint)),
      MultiPoint(owned_multipoint_.get()) {}

std::int32_t ImpDmmTrigger::Configure(std::int32_t TriggerSource, double TriggerDelay) {
  DriverLog& log = link_.Log();
  return link_.Series(
      "Configure",
      {log.FormatIntArg("TriggerSource", TriggerSource),
       log.FormatDoubleArg("TriggerDelay", TriggerDelay)},
      {[&] { return put_Source(TriggerSource); }, [&] { return put_Delay(TriggerDelay); }});
}

std::int32_t ImpDmmTrigger::get_Delay(double* val) { return link_.Get(kTriggerDelay, val, delay_); }
std::int32_t ImpDmmTrigger::put_Delay(double val) { return link_.Put(kTriggerDelay, val, delay_); }
std::int32_t ImpDmmTrigger::get_Slope(std::int32_t* val) {
  return link_.Get(kTriggerSlope, val, slope_);
}
std::int32_t ImpDmmTrigger::put_Slope(std::int32_t val) {
  return link_.Put(kTriggerSlope, val, slope_);
}
std::int32_t ImpDmmTrigger::get_Source(std::int32_t* val) {
  return link_.Get(kTriggerSource, val, source_);
}
std::int32_t ImpDmmTrigger::put_Source(std::int32_t val) {
  return link_.Put(kTriggerSource, val, source_);
}
std::int32_t ImpDmmTrigger::get_Buffered(bool* val) { return link_.Get(kBuffered, val, buffered_); }
std::int32_t ImpDmmTrigger::put_Buffered(bool val) { return link_.Put(kBuffered, val, buffered_); }
