/*
 * Reads and writes one alarm's values, keeping a cached record in the shared system state in step
 * with what is sent to the instrument. The kind supplies the record vector, request codes and
 * operation names, so the same code serves route, arm and trigger alarms. Writers carry one status
 * through a chain of steps: each value is cached first, then offered for sending, and the final
 * check turns that status into the result.
 */
#include "libzelk/system/alarm_item.h"

#include "libzelk/system/console.h"

namespace lxi {

// Resolved through the kind's member pointer on each call. index_ must lie inside that vector, and
// the reference lasts only until the vector reallocates.
AlarmRecord& Alarm::Record() const {
  return (sys_.State().*kind_.records)[static_cast<std::size_t>(index_)];
}

std::int32_t Alarm::GetRepeatCount(std::int32_t* val) {
  // The reply's count after a success, else the cached one.
  return sys_.GetValue(kind_.get_repeat_count, kind_.requests.repeat_count.get,
                       Record().RepeatCount, val, Fill::kPresetUntilSuccess, nullptr, name_);
}

std::int32_t Alarm::PutRepeatCount(std::int32_t val) {
  sys_.Trace(kind_.put_repeat_count, {sys_.Arg("count", val)});
  std::int32_t status = kSuccess;
  if (val < 0) {
    status = sys_.ReportInvalidValue(std::to_string(val), kind_.put_repeat_count, "count");
  }
  // Caching does not depend on the status: a count of -1 ends up in the record although the step
  // below, given the refusal, does not send it.
  Record().RepeatCount.Set(val);
  sys_.Step(status, kind_.requests.repeat_count, name_, val);
  return sys_.Check(status);
}

// The name is tested first, so an empty name with a count of -1 gives kErrNullPointer.
std::int32_t Alarm::ConfigureGuard(std::int32_t repeatCount) const {
  if (name_.empty()) return sys_.Report(kErrNullPointer, kind_.configure, "name");
  if (repeatCount < 0) {
    return sys_.ReportInvalidValue(std::to_string(repeatCount), kind_.configure, "repeatCount");
  }
  return kSuccess;
}

// The status comes in from the caller's guard and goes back updated. If the period is refused, the
// repeat count is still cached but not sent.
void Alarm::WriteTime(std::int32_t& status, double seconds, double fractionalSeconds, double period,
                      std::int32_t repeatCount) {
  AlarmRecord& record = Record();
  const request::AlarmRequests& r = kind_.requests;
  record.TimeSeconds.Set(seconds);
  sys_.Step(status, r.seconds, name_, seconds);
  record.TimeFraction.Set(fractionalSeconds);
  sys_.Step(status, r.fraction, name_, fractionalSeconds);
  record.Period.Set(period);
  sys_.Step(status, r.period, name_, period);
  record.RepeatCount.Set(repeatCount);
  sys_.Step(status, r.repeat_count, name_, repeatCount);
}

std::int32_t Alarm::ConfigureAndEnable(bool enabled, double seconds, double fractionalSeconds,
                                       double period, std::int32_t repeatCount) {
  sys_.Trace(kind_.configure, {sys_.Arg("enabled", enabled), sys_.Arg("seconds", seconds),
                               sys_.Arg("fractionalSeconds", fractionalSeconds),
                               sys_.Arg("period", period), sys_.Arg("repeatCount", repeatCount)});
  std::int32_t status = ConfigureGuard(repeatCount);
  AlarmRecord& record = Record();
  // Disabling has to come first, because the instrument refuses new time values while the alarm is
  // enabled.
  record.Enabled.Set(false);
  sys_.Step(status, kind_.requests.enabled, name_, false);
  WriteTime(status, seconds, fractionalSeconds, period, repeatCount);
  // After a refused count of -1 with enabled true, the record still ends as enabled, though none
  // of the six writes was sent.
  record.Enabled.Set(enabled);
  sys_.Step(status, kind_.requests.enabled, name_, enabled);
  return sys_.Check(status);
}

std::int32_t Alarm::ConfigureTime(double seconds, double fractionalSeconds, double period,
                                  std::int32_t repeatCount) {
  sys_.Trace(kind_.configure,
             {sys_.Arg("seconds", seconds), sys_.Arg("fractionalSeconds", fractionalSeconds),
              sys_.Arg("period", period), sys_.Arg("repeatCount", repeatCount)});
  std::int32_t status = ConfigureGuard(repeatCount);
  WriteTime(status, seconds, fractionalSeconds, period, repeatCount);
  status = sys_.Check(status);
  if (status != kSuccess) {
    Console() << LookupErrorText(status) << '\n';
    status = sys_.Check(status);
  }
  return status;
}

}  // namespace lxi
