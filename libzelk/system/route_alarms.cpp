#include "libzelk/system/route_alarms.h"

#include <string>

namespace {

using lxi::Fill;
using lxi::ItemField;
using Record = lxi::RouteAlarmRecord;
namespace request = lxi::request;

const ItemField<Record, bool> kEnabled{
    "ImpSystemInstrumentSpecificRouteAlarm::get_Enabled",
    "ImpSystemInstrumentSpecificRouteAlarm::put_Enabled", "enabled", request::kAlarmEnabled, &Record::Enabled, false, false};
const ItemField<Record, double> kTimeSeconds{
    "ImpSystemInstrumentSpecificRouteAlarm::get_TimeSeconds",
    "ImpSystemInstrumentSpecificRouteAlarm::put_TimeSeconds", "seconds",
    request::kAlarmSeconds, &Record::TimeSeconds};
const ItemField<Record, double> kTimeFraction{
    "ImpSystemInstrumentSpecificRouteAlarm::get_TimeFraction",
    "ImpSystemInstrumentSpecificRouteAlarm::put_TimeFraction", "fraction",
    request::kAlarmFraction, &Record::TimeFraction, false, false};
const ItemField<Record, double> kPeriod{
    "ImpSystemInstrumentSpecificRouteAlarm::get_Period",
    "ImpSystemInstrumentSpecificRouteAlarm::put_Period", "period", request::kAlarmPeriod, &Record::Period, false, false};

constexpr const char* kGetRepeatCount = "ImpSystemInstrumentSpecificRouteAlarm::get_RepeatCount";
constexpr const char* kPutRepeatCount = "ImpSystemInstrumentSpecificRouteAlarm::put_RepeatCount";
constexpr const char* kConfigure = "ImpSystemInstrumentSpecificRouteAlarm::Configure";

}  // namespace

ImpSystemInstrumentSpecificRouteAlarm::ImpSystemInstrumentSpecificRouteAlarm(
    LibSession& session, ImpSystemState& state, std::string name, std::int32_t index)
    : name_(std::move(name)), index_(index), sys_(session, state) {}

lxi::RouteAlarmRecord& ImpSystemInstrumentSpecificRouteAlarm::Record() const {
  return sys_.State().routeAlarmRecords[static_cast<std::size_t>(index_)];
}

std::int32_t ImpSystemInstrumentSpecificRouteAlarm::Configure(bool enabled, double seconds,
                                                              double fractionalSeconds,
                                                              double period,
                                                              std::int32_t repeatCount) {
  sys_.Trace(kConfigure, {sys_.Arg("enabled", enabled), sys_.Arg("seconds", seconds),
                          sys_.Arg("fractionalSeconds", fractionalSeconds),
                          sys_.Arg("period", period), sys_.Arg("repeatCount", repeatCount)});
  std::int32_t status = kSuccess;
  if (name_.empty()) {
    status = sys_.Report(kErrNullPointer, kConfigure, "name");
  } else if (repeatCount < 0) {
    status = sys_.ReportInvalidValue(std::to_string(repeatCount), kConfigure, "repeatCount");
  }
  lxi::RouteAlarmRecord& record = Record();
  record.Enabled.Set(false);
  sys_.Step(status, request::kAlarmEnabled, name_, false);
  record.TimeSeconds.Set(seconds);
  sys_.Step(status, request::kAlarmSeconds, name_, seconds);
  record.TimeFraction.Set(fractionalSeconds);
  sys_.Step(status, request::kAlarmFraction, name_, fractionalSeconds);
  record.Period.Set(period);
  sys_.Step(status, request::kAlarmPeriod, name_, period);
  record.RepeatCount.Set(repeatCount);
  sys_.Step(status, request::kAlarmRepeatCount, name_, repeatCount);
  record.Enabled.Set(enabled);
  sys_.Step(status, request::kAlarmEnabled, name_, enabled);
  return sys_.Check(status);
}

std::int32_t ImpSystemInstrumentSpecificRouteAlarm::get_Enabled(bool* val) {
  return sys_.GetItem(kEnabled, Record(), name_, val);
}

std::int32_t ImpSystemInstrumentSpecificRouteAlarm::put_Enabled(bool val) {
  return sys_.PutItem(kEnabled, Record(), name_, val);
}

std::int32_t ImpSystemInstrumentSpecificRouteAlarm::get_TimeSeconds(double* val) {
  return sys_.GetItem(kTimeSeconds, Record(), name_, val);
}

std::int32_t ImpSystemInstrumentSpecificRouteAlarm::put_TimeSeconds(double val) {
  return sys_.PutItem(kTimeSeconds, Record(), name_, val);
}

std::int32_t ImpSystemInstrumentSpecificRouteAlarm::get_TimeFraction(double* val) {
  return sys_.GetItem(kTimeFraction, Record(), name_, val);
}

std::int32_t ImpSystemInstrumentSpecificRouteAlarm::put_TimeFraction(double val) {
  return sys_.PutItem(kTimeFraction, Record(), name_, val);
}

std::int32_t ImpSystemInstrumentSpecificRouteAlarm::get_Period(double* val) {
  return sys_.GetItem(kPeriod, Record(), name_, val);
}

std::int32_t ImpSystemInstrumentSpecificRouteAlarm::put_Period(double val) {
  return sys_.PutItem(kPeriod, Record(), name_, val);
}

std::int32_t ImpSystemInstrumentSpecificRouteAlarm::get_RepeatCount(std::int32_t* val) {
  // The reply's count after a success, else the cached one.
  return sys_.GetValue(kGetRepeatCount, request::kAlarmRepeatCount.get, Record().RepeatCount, val,
                       Fill::kPresetUntilSuccess, nullptr, name_);
}

std::int32_t ImpSystemInstrumentSpecificRouteAlarm::put_RepeatCount(std::int32_t val) {
  sys_.Trace(kPutRepeatCount, {sys_.Arg("count", val)});
  std::int32_t status = kSuccess;
  if (val < 0) status = sys_.ReportInvalidValue(std::to_string(val), kPutRepeatCount, "count");
  Record().RepeatCount.Set(val);
  sys_.Step(status, request::kAlarmRepeatCount, name_, val);
  return sys_.Check(status);
}

