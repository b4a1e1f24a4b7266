/*
 * Starts, stops and triggers measurements and brings their readings to the caller. Every fetch and
 * read opens with Start, which traces and checks, lets ReadDmmSamples fill vectors, and closes
 * with Finish. The Fetch methods take readings without starting anything; the Read methods
 * initiate first and afterwards require the module to be idle. Single-value methods ask for one
 * reading and pick it out with First, while multipoint reads take their size from the trigger's
 * multipoint settings before they initiate.
 */
#include "libzelk/libdmm/imp_dmm_measurement.h"

#include <algorithm>
#include <cmath>

#include "libzelk/libdmm/fifo_reader.h"
#include "libzelk/libdmm/imp_dmm.h"
#include "libzelk/session/entry.h"
#include "libzelk/status/status.h"

using namespace libdmm;
using namespace libdmm::request;

namespace {

// How long one chunk lets the module wait, in milliseconds.
constexpr std::int32_t kChunkTime = 60000;
// The largest trigger and sample counts a multipoint read is sized by.
constexpr std::int32_t kMaxMultiPointCount = 10000;
// Readings reserved ahead of a read, at most.
constexpr std::int32_t kMaxReserve = 1 << 20;

}  // namespace

// The dmm pointer is kept as given and used without a null check, so it must stay valid for as
// long as reads are made.
ImpDmmMeasurement::ImpDmmMeasurement(LibSession* session, ImpDmmState* state, ImpDmm* dmm)
    : link_(session, state, session::ClassName<ImpDmmMeasurement>()), dmm_(dmm) {}

std::int32_t ImpDmmMeasurement::Initiate() { return link_.Command("Initiate", kInitiate); }
std::int32_t ImpDmmMeasurement::SendSoftwareTrigger() {
  return link_.Command("SendSoftwareTrigger", kSendSoftwareTrigger);
}
std::int32_t ImpDmmMeasurement::Abort() { return link_.Command("Abort", kAbort); }
std::int32_t ImpDmmMeasurement::ClearFIFO() { return link_.Command("ClearFIFO", kClearFIFO); }

// The module is not asked about the reading: NaN alone marks an over-range value, so infinity
// gives false.
bool ImpDmmMeasurement::IsOverRange(double reading) {
  (void)link_.Finish(link_.CheckState());  // raises when not initialised
  return std::isnan(reading);
}

std::int32_t ImpDmmMeasurement::get_FIFOCount(std::int32_t* val) {
  std::int32_t status = link_.StartGet("get_FIFOCount", val);
  if (status < 0) return link_.Finish(status);
  std::int32_t count = 0;
  status = link_.SendThenReceive(kFIFOCount, &count);
  *val = count;
  return link_.Finish(status);
}

std::int32_t ImpDmmMeasurement::get_Input(std::int32_t* val) {
  std::int32_t status = link_.StartGet("get_Input", val);
  if (status < 0) return link_.Finish(status);
  // The query works on a copy, so a failed query or an answer such as 1002 leaves the cached input
  // as it was.
  std::int32_t input = input_;
  status = net::Get(link_.Node(), kInput, &input);
  if (status >= 0 && input != 1000 && input != 1001) status = kDmmUnknownEnumValue;
  if (status >= 0) {
    input_ = input;
    *val = input;
  }
  return link_.Finish(status);
}

std::int32_t ImpDmmMeasurement::put_Input(std::int32_t val) {
  return link_.Put(kInput, val, input_);
}

// ---- Reads ----

std::int32_t ImpDmmMeasurement::Start(
    std::string_view operation, std::int32_t maxTime,
    std::initializer_list<std::pair<const void*, const char*>> outputs) {
  // The status returned from here has not been through Finish yet; each caller does that itself.
  link_.Trace(operation, {link_.Log().FormatIntArg("MaxTimeMilliseconds", maxTime)});
  std::int32_t status = link_.CheckState();
  if (status < 0) return status;
  // Checked in the order listed, so the error names the first missing output.
  for (const auto& [output, name] : outputs) {
    if (output == nullptr) return link_.MissingOutput(operation, {}, name);
  }
  // -1 is the smallest budget let through; -2 is refused before anything is sent.
  if (maxTime < -1) return kDmmInvalidTimeout;
  return kSuccess;
}

// The seconds and fractions go together: pass both or neither, because the simulated branch tests
// only the seconds before it writes to both.
std::int32_t ImpDmmMeasurement::ReadDmmSamples(std::int32_t maxTime, std::int32_t count,
                                               std::vector<double>& readings,
                                               std::vector<double>* seconds,
                                               std::vector<double>* fractions,
                                               ChunkEscort* escort) {
  readings.clear();
  if (seconds != nullptr) seconds->clear();
  if (fractions != nullptr) fractions->clear();

  if (link_.Session().GetSimulate()) {
    ImpDmmMultiPoint& multipoint = *dmm_->Trigger->MultiPoint;
    double interval = 0;
    double delay = 0;
    (void)multipoint.get_SampleInterval(&interval);  // a failure raises
    (void)multipoint.get_SampleDelay(&delay);
    const double scale = link_.State().range;
    std::uniform_int_distribution<int> spread(0, 32767);
    // A count of -1 runs no round, so a simulated fetch of whatever the memory holds succeeds with
    // empty outputs.
    for (std::int32_t i = 0; i < count; ++i) {
      // The draw is scaled to 0 up to and including the range: with range 10, a draw of 16384
      // gives about 5. The engine starts from its default seed, so a new object repeats the same
      // series within one build.
      readings.push_back(spread(random_) / 32767.0 * scale);
      if (seconds == nullptr) continue;
      // With interval 0.5 and delay 0.25, reading 3 is stamped 1.75, split into 1 second and a
      // fraction of 0.75. The whole part passes through a 32-bit integer, so the time must fit
      // one.
      const double t = interval * i + delay;
      const double whole = static_cast<std::int32_t>(t);
      seconds->push_back(whole);
      fractions->push_back(t - whole);
    }
    return kSuccess;
  }

  // The outputs are filled where they stand: memory they hold from an earlier read is used again.
  if (count > 0) {
    // The cap limits only the memory taken up front: a count of 100000000 reserves 1048576 places.
    // A count of -1 must not get here, since the cast would turn it into an enormous size.
    const auto expected = static_cast<std::size_t>(std::min(count, kMaxReserve));
    for (std::vector<double>* output : {&readings, seconds, fractions}) {
      if (output != nullptr) output->reserve(expected);
    }
  }
  DmmFifo fifo(&link_.Session(), kChunkTime, kDmmMaxTimeExceeded, &link_.State(), &readings,
               seconds, fractions, escort);
  return fifo.Read(count, maxTime);
}

std::int32_t ImpDmmMeasurement::MultiPointCount() {
  ImpDmmMultiPoint& multipoint = *dmm_->Trigger->MultiPoint;
  std::int32_t count = 0;
  std::int32_t samples = 0;
  (void)multipoint.get_Count(&count);  // a failure raises
  (void)multipoint.get_SampleCount(&samples);
  const auto bounded = [](std::int32_t n) {
    // Zero passes through and makes the product 0. Settings of 20000 and 5 give 50000, and with
    // both at the limit the product is 100000000, which still fits 32 bits.
    return n > kMaxMultiPointCount || n < 0 ? kMaxMultiPointCount : n;
  };
  return bounded(count) * bounded(samples);
}

// Asks once and does not wait: a module that is still busy at this moment gives the time-out
// error.
std::int32_t ImpDmmMeasurement::CheckIdle() {
  std::int32_t state = ImpDmmPlatform::kIdle;
  (void)dmm_->Platform->get_State(&state);  // a failure raises
  return state == ImpDmmPlatform::kIdle ? kSuccess : kDmmMaxTimeExceeded;
}

// A failure is passed on before the values are looked at, and a warning survives when a reading
// came. The output is written only in that last case.
std::int32_t ImpDmmMeasurement::First(std::int32_t status, const std::vector<double>& values,
                                      double* out) {
  if (status < 0) return status;
  if (values.empty()) return kDmmMaxTimeExceeded;
  *out = values.front();
  return status;
}

std::int32_t ImpDmmMeasurement::Fetch(std::int32_t MaxTimeMilliseconds, double* reading) {
  std::int32_t status = Start("Fetch", MaxTimeMilliseconds, {{reading, "reading"}});
  if (status < 0) return link_.Finish(status);
  std::vector<double> readings;
  status = ReadDmmSamples(MaxTimeMilliseconds, 1, readings, nullptr, nullptr);
  return link_.Finish(First(status, readings, reading));
}

std::int32_t ImpDmmMeasurement::Read(std::int32_t MaxTimeMilliseconds, double* reading) {
  std::int32_t status = Start("Read", MaxTimeMilliseconds, {{reading, "reading"}});
  if (status < 0) return link_.Finish(status);
  (void)Initiate();  // a failure raises
  std::vector<double> readings;
  // Held back from the caller until the idle check has passed, so a read that ends in an error
  // leaves the caller's value alone.
  double first = 0;
  status =
      First(ReadDmmSamples(MaxTimeMilliseconds, 1, readings, nullptr, nullptr), readings, &first);
  if (status >= 0 && CheckIdle() < 0) status = kDmmMaxTimeExceeded;
  if (status >= 0) *reading = first;
  return link_.Finish(status);
}

std::int32_t ImpDmmMeasurement::FetchTimeStamped(std::int32_t MaxTimeMilliseconds, double* reading,
                                                 double* seconds, double* fraction) {
  std::int32_t status = Start("FetchTimeStamped", MaxTimeMilliseconds,
                              {{reading, "reading"}, {seconds, "seconds"}, {fraction, "fraction"}});
  if (status < 0) return link_.Finish(status);
  std::vector<double> readings, whole, fractions;
  status = ReadDmmSamples(MaxTimeMilliseconds, 1, readings, &whole, &fractions);
  // Guards front() against empty vectors; the missing reading itself is reported by First below.
  if (status >= 0 && !readings.empty()) {
    *seconds = whole.front();
    *fraction = fractions.front();
  }
  return link_.Finish(First(status, readings, reading));
}

std::int32_t ImpDmmMeasurement::ReadTimeStamped(std::int32_t MaxTimeMilliseconds, double* reading,
                                                double* seconds, double* fraction) {
  std::int32_t status = Start("ReadTimeStamped", MaxTimeMilliseconds,
                              {{reading, "reading"}, {seconds, "seconds"}, {fraction, "fraction"}});
  if (status < 0) return link_.Finish(status);
  (void)Initiate();  // a failure raises
  double first = 0, whole = 0, part = 0;
  // The nested call traces and checks on its own, so the log shows both operations. It writes to
  // locals, which reach the caller only after the idle check.
  status = FetchTimeStamped(MaxTimeMilliseconds, &first, &whole, &part);  // a failure raises
  if (CheckIdle() < 0) status = kDmmMaxTimeExceeded;
  if (status >= 0) {
    *reading = first;
    *seconds = whole;
    *fraction = part;
  }
  return link_.Finish(status);
}

// The vector is a reference, so Start has no pointer to check. When Start refuses the call, the
// vector keeps its earlier contents.
std::int32_t ImpDmmMeasurement::FetchMultiPoint(std::int32_t MaxTimeMilliseconds,
                                                std::vector<double>& readings) {
  std::int32_t status = Start("FetchMultiPoint", MaxTimeMilliseconds, {});
  if (status < 0) return link_.Finish(status);
  return link_.Finish(ReadDmmSamples(MaxTimeMilliseconds, -1, readings, nullptr, nullptr));
}

std::int32_t ImpDmmMeasurement::ReadMultiPoint(std::int32_t MaxTimeMilliseconds,
                                               std::vector<double>& readings) {
  std::int32_t status = Start("ReadMultiPoint", MaxTimeMilliseconds, {});
  if (status < 0) return link_.Finish(status);
  // Read before Initiate, so a failure to get the settings raises before a measurement is started.
  const std::int32_t count = MultiPointCount();
  readings.clear();
  (void)Initiate();  // a failure raises
  status = ReadDmmSamples(MaxTimeMilliseconds, count, readings, nullptr, nullptr);
  if (status >= 0 && CheckIdle() < 0) status = kDmmMaxTimeExceeded;
  return link_.Finish(status);
}

std::int32_t ImpDmmMeasurement::FetchMultiPointTimeStamped(std::int32_t MaxTimeMilliseconds,
                                                           std::vector<double>& readings,
                                                           std::vector<double>& seconds,
                                                           std::vector<double>& fractions) {
  std::int32_t status = Start("FetchMultiPointTimeStamped", MaxTimeMilliseconds, {});
  if (status < 0) return link_.Finish(status);
  return link_.Finish(ReadDmmSamples(MaxTimeMilliseconds, -1, readings, &seconds, &fractions));
}

std::int32_t ImpDmmMeasurement::ReadMultiPointTimeStamped(std::int32_t MaxTimeMilliseconds,
                                                          std::vector<double>& readings,
                                                          std::vector<double>& seconds,
                                                          std::vector<double>& fractions) {
  std::int32_t status = Start("ReadMultiPointTimeStamped", MaxTimeMilliseconds, {});
  if (status < 0) return link_.Finish(status);
  const std::int32_t count = MultiPointCount();
  (void)Initiate();  // a failure raises
  status = ReadDmmSamples(MaxTimeMilliseconds, count, readings, &seconds, &fractions);
  // The time-out set here does not empty the vectors; the readings that arrived stay with the
  // caller.
  if (status >= 0 && CheckIdle() < 0) status = kDmmMaxTimeExceeded;
  return link_.Finish(status);
}

std::int32_t ImpDmmMeasurement::FetchMultiPointTimeStamped(
    std::int32_t MaxTimeMilliseconds, std::int32_t Count, std::vector<double>& readings,
    std::vector<double>& seconds, std::vector<double>& fractions, ChunkEscort* escort) {
  // Traced just like the overload without a count, so the log does not tell the two apart.
  std::int32_t status = Start("FetchMultiPointTimeStamped", MaxTimeMilliseconds, {});
  if (status < 0) return link_.Finish(status);
  return link_.Finish(
      ReadDmmSamples(MaxTimeMilliseconds, Count, readings, &seconds, &fractions, escort));
}
