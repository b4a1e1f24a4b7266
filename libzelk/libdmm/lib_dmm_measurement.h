// Measurements of the DMM: starting, triggering and stopping an acquisition, and reading its
// values out of the module's reading memory, one or many, with or without time stamps. A time
// stamp is whole seconds and a fraction of a second in [0, 1). Callers depend on the order of
// the operations.
#pragma once

#include <cstdint>
#include <vector>

class LibDmmMeasurement {
 public:
  virtual ~LibDmmMeasurement() = default;

  virtual std::int32_t Initiate() = 0;
  virtual std::int32_t SendSoftwareTrigger() = 0;
  virtual std::int32_t Abort() = 0;
  // Whether the reading is the over-range mark (NaN).
  virtual bool IsOverRange(double reading) = 0;
  // The reads wait at most MaxTimeMilliseconds (-1: without end). Fetch reads what an earlier
  // Initiate acquires; Read initiates first and then checks that the module is idle again.
  virtual std::int32_t Fetch(std::int32_t MaxTimeMilliseconds, double* reading) = 0;
  virtual std::int32_t Read(std::int32_t MaxTimeMilliseconds, double* reading) = 0;
  virtual std::int32_t FetchTimeStamped(std::int32_t MaxTimeMilliseconds, double* reading,
                                        double* seconds, double* fraction) = 0;
  virtual std::int32_t ReadTimeStamped(std::int32_t MaxTimeMilliseconds, double* reading,
                                       double* seconds, double* fraction) = 0;
  // The multipoint reads: Fetch takes what the memory holds (waiting for the first reading when
  // it is empty), Read the trigger count times the sample count.
  virtual std::int32_t FetchMultiPoint(std::int32_t MaxTimeMilliseconds,
                                       std::vector<double>& readings) = 0;
  virtual std::int32_t ReadMultiPoint(std::int32_t MaxTimeMilliseconds,
                                      std::vector<double>& readings) = 0;
  virtual std::int32_t FetchMultiPointTimeStamped(std::int32_t MaxTimeMilliseconds,
                                                  std::vector<double>& readings,
                                                  std::vector<double>& seconds,
                                                  std::vector<double>& fractions) = 0;
  virtual std::int32_t ReadMultiPointTimeStamped(std::int32_t MaxTimeMilliseconds,
                                                 std::vector<double>& readings,
                                                 std::vector<double>& seconds,
                                                 std::vector<double>& fractions) = 0;
  virtual std::int32_t ClearFIFO() = 0;
  virtual std::int32_t get_FIFOCount(std::int32_t* val) = 0;
  // 1000 or 1001.
  virtual std::int32_t get_Input(std::int32_t* val) = 0;
  virtual std::int32_t put_Input(std::int32_t val) = 0;
};
