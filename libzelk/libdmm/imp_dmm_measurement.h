// The DMM's measurements and reading memory. Every read goes through one chunked read of the
// memory (fifo_reader.h); while the session simulates, readings are made up instead: uniformly
// spread over the cached range, stamped by the sample interval and the sample delay.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

#include "libzelk/libdmm/dmm_link.h"
#include "libzelk/libdmm/lib_dmm_measurement.h"
#include "libzelk/session/property_delegate.h"

class ImpDmm;
class ChunkEscort;

class ImpDmmMeasurement : public LibDmmMeasurement {
 public:
  // `dmm` gives the multipoint settings that size a read and the platform state that ends it.
  ImpDmmMeasurement(LibSession* session, ImpDmmState* state, ImpDmm* dmm);

  std::int32_t Initiate() override;
  std::int32_t SendSoftwareTrigger() override;
  std::int32_t Abort() override;
  bool IsOverRange(double reading) override;
  std::int32_t Fetch(std::int32_t MaxTimeMilliseconds, double* reading) override;
  std::int32_t Read(std::int32_t MaxTimeMilliseconds, double* reading) override;
  std::int32_t FetchTimeStamped(std::int32_t MaxTimeMilliseconds, double* reading, double* seconds,
                                double* fraction) override;
  std::int32_t ReadTimeStamped(std::int32_t MaxTimeMilliseconds, double* reading, double* seconds,
                               double* fraction) override;
  std::int32_t FetchMultiPoint(std::int32_t MaxTimeMilliseconds,
                               std::vector<double>& readings) override;
  std::int32_t ReadMultiPoint(std::int32_t MaxTimeMilliseconds,
                              std::vector<double>& readings) override;
  std::int32_t FetchMultiPointTimeStamped(std::int32_t MaxTimeMilliseconds,
                                          std::vector<double>& readings,
                                          std::vector<double>& seconds,
                                          std::vector<double>& fractions) override;
  std::int32_t ReadMultiPointTimeStamped(std::int32_t MaxTimeMilliseconds,
                                         std::vector<double>& readings,
                                         std::vector<double>& seconds,
                                         std::vector<double>& fractions) override;
  // Reads `Count` time-stamped readings (-1: whatever the memory holds), without initiating and
  // without the platform check: the drain after a scan. `escort`, when given, goes with every
  // chunk (ChunkEscort).
  std::int32_t FetchMultiPointTimeStamped(std::int32_t MaxTimeMilliseconds, std::int32_t Count,
                                          std::vector<double>& readings,
                                          std::vector<double>& seconds,
                                          std::vector<double>& fractions,
                                          ChunkEscort* escort = nullptr);
  std::int32_t ClearFIFO() override;
  // The count read, also when the query fails (0 when the reply carries none).
  std::int32_t get_FIFOCount(std::int32_t* val) override;
  // A value other than 1000 and 1001 is refused as an unknown enumeration value.
  std::int32_t get_Input(std::int32_t* val) override;
  std::int32_t put_Input(std::int32_t val) override;

  PropertyDelegate<LibDmmMeasurement, std::int32_t> FIFOCount{this,
                                                              &LibDmmMeasurement::get_FIFOCount};
  PropertyDelegate<LibDmmMeasurement, std::int32_t> Input{this, &LibDmmMeasurement::get_Input,
                                                          &LibDmmMeasurement::put_Input};

 private:
  // The common read: `count` readings (-1: whatever the memory holds), with stamps when
  // `seconds` and `fractions` are given. The outputs are emptied first and keep what arrived.
  std::int32_t ReadDmmSamples(std::int32_t maxTime, std::int32_t count,
                              std::vector<double>& readings, std::vector<double>* seconds,
                              std::vector<double>* fractions, ChunkEscort* escort = nullptr);
  // Trace with the budget; state check; missing outputs; a budget below -1 (0x80024006).
  std::int32_t Start(std::string_view operation, std::int32_t maxTime,
                     std::initializer_list<std::pair<const void*, const char*>> outputs);
  // The trigger count times the sample count, each taken as 10000 above that or below 0.
  std::int32_t MultiPointCount();
  // 0x80020001 unless the module is idle again.
  std::int32_t CheckIdle();
  // The first reading, or 0x80020001 when none came.
  static std::int32_t First(std::int32_t status, const std::vector<double>& values, double* out);

  libdmm::DmmLink link_;
  ImpDmm* dmm_;
  std::int32_t input_ = 1000;
  std::minstd_rand random_;
};
