// How the DMM is triggered (source, slope, delay, buffered triggering) and how many triggers and
// samples one acquisition takes. Source, slope, sample trigger and measurement-complete values
// are the instrument's codes, passed through unchanged. Callers depend on the order of the
// operations.
#pragma once

#include <cstdint>

class LibDmmTrigger {
 public:
  virtual ~LibDmmTrigger() = default;

  // Sets the source, then the delay, stopping at the first refusal.
  virtual std::int32_t Configure(std::int32_t TriggerSource, double TriggerDelay) = 0;
  virtual std::int32_t get_Delay(double* val) = 0;
  virtual std::int32_t put_Delay(double val) = 0;
  virtual std::int32_t get_Slope(std::int32_t* val) = 0;
  virtual std::int32_t put_Slope(std::int32_t val) = 0;
  virtual std::int32_t get_Source(std::int32_t* val) = 0;
  virtual std::int32_t put_Source(std::int32_t val) = 0;
  virtual std::int32_t get_Buffered(bool* val) = 0;
  virtual std::int32_t put_Buffered(bool val) = 0;
};

class LibDmmMultiPoint {
 public:
  virtual ~LibDmmMultiPoint() = default;

  // Sets the trigger count, the sample count, the sample trigger and the sample interval in this
  // order, stopping at the first refusal; the sample delay and its slope stay as they are.
  virtual std::int32_t Configure(std::int32_t TriggerCount, std::int32_t SampleCount,
                                 std::int32_t SampleTrigger, double SampleInterval) = 0;
  // The trigger count.
  virtual std::int32_t get_Count(std::int32_t* val) = 0;
  virtual std::int32_t put_Count(std::int32_t val) = 0;
  virtual std::int32_t get_MeasurementComplete(std::int32_t* val) = 0;
  virtual std::int32_t put_MeasurementComplete(std::int32_t val) = 0;
  virtual std::int32_t get_SampleCount(std::int32_t* val) = 0;
  virtual std::int32_t put_SampleCount(std::int32_t val) = 0;
  virtual std::int32_t get_SampleInterval(double* val) = 0;
  virtual std::int32_t put_SampleInterval(double val) = 0;
  virtual std::int32_t get_SampleTrigger(std::int32_t* val) = 0;
  virtual std::int32_t put_SampleTrigger(std::int32_t val) = 0;
  virtual std::int32_t get_SampleDelay(double* val) = 0;
  virtual std::int32_t put_SampleDelay(double val) = 0;
  virtual std::int32_t get_SampleTriggerSlope(std::int32_t* val) = 0;
  virtual std::int32_t put_SampleTriggerSlope(std::int32_t val) = 0;
};
