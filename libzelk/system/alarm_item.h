// A time alarm of the system module, written once for its three kinds: route alarms, arm alarms
// and trigger alarms. They address the instrument by their names with the same five values and
// the same rules, under request codes of their own (an AlarmKind row); they differ only in the
// order of their interfaces and in what their Configure writes.
//
// The rules, per value (a refused value is still cached by its setter):
//   Enabled       the getter needs an output, the setter sends even for an empty name;
//   TimeSeconds   both refuse an empty name;
//   TimeFraction, Period   as Enabled;
//   RepeatCount   a negative count is refused (kErrInvalidValue) before it reaches the
//                 instrument; the getter gives the instrument's count after a success, else the
//                 cached one.
// Not initialised (kErrNotInitialized) wins over every other refusal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libzelk/system/system_access.h"
#include "libzelk/system/system_requests.h"

namespace lxi {

class AlarmKind {
 public:
  // `item_class` names the item class in the trace lines ("ImpSystemArmAlarm").
  constexpr AlarmKind(std::string_view item_class, const request::AlarmRequests& requests,
                      std::vector<AlarmRecord> ImpSystemState::*records)
      : requests(requests),
        records(records),
        enabled{item_class, "Enabled", "enabled", requests.enabled, &AlarmRecord::Enabled,
                false,      false},
        seconds{item_class, "TimeSeconds", "seconds", requests.seconds, &AlarmRecord::TimeSeconds},
        fraction{
            item_class, "TimeFraction", "fraction", requests.fraction, &AlarmRecord::TimeFraction,
            false,      false},
        period{item_class, "Period", "period", requests.period, &AlarmRecord::Period, false, false},
        get_repeat_count{item_class, "get_RepeatCount"},
        put_repeat_count{item_class, "put_RepeatCount"},
        configure{item_class, "Configure"} {}
  AlarmKind(const AlarmKind&) = delete;
  AlarmKind& operator=(const AlarmKind&) = delete;

  const request::AlarmRequests& requests;
  std::vector<AlarmRecord> ImpSystemState::*records;
  const ItemField<AlarmRecord, bool> enabled;
  const ItemField<AlarmRecord, double> seconds;
  const ItemField<AlarmRecord, double> fraction;
  const ItemField<AlarmRecord, double> period;
  const session::OperationName get_repeat_count;
  const session::OperationName put_repeat_count;
  const session::OperationName configure;
};

class Alarm {
 public:
  Alarm(LibSession& session, ImpSystemState& state, std::string name, std::int32_t index,
        const AlarmKind& kind)
      : name_(std::move(name)), index_(index), kind_(kind), sys_(session, state) {}

  // A plain value (enabled, seconds, fraction, period): its field read or written.
  template <typename T>
  std::int32_t Get(const ItemField<AlarmRecord, T>& field, T* val) {
    return sys_.GetItem(field, Record(), name_, val);
  }
  template <typename T>
  std::int32_t Put(const ItemField<AlarmRecord, T>& field, T val) {
    return sys_.PutItem(field, Record(), name_, val);
  }
  std::int32_t GetRepeatCount(std::int32_t* val);
  std::int32_t PutRepeatCount(std::int32_t val);

  // Six writes: disabled, the time in seconds and fraction, the period, the repeat count, then
  // the enabled flag asked for.
  std::int32_t ConfigureAndEnable(bool enabled, double seconds, double fractionalSeconds,
                                  double period, std::int32_t repeatCount);
  // Four writes: the time in seconds and fraction, the period and the repeat count; the alarm
  // stays as enabled or disabled as it was (the instrument refuses these values while it is
  // enabled). A warning's text is printed on the console.
  std::int32_t ConfigureTime(double seconds, double fractionalSeconds, double period,
                             std::int32_t repeatCount);

  const std::string& Name() const { return name_; }
  std::int32_t Index() const { return index_; }

 private:
  AlarmRecord& Record() const;
  // The refusals of a Configure before anything is written: an empty name, then a negative
  // count.
  [[nodiscard]] std::int32_t ConfigureGuard(std::int32_t repeatCount) const;
  // The common writes of both Configure forms: each value cached, then sent while the status
  // holds. The first refusal stops the sending.
  void WriteTime(std::int32_t& status, double seconds, double fractionalSeconds, double period,
                 std::int32_t repeatCount);

  std::string name_;
  std::int32_t index_;
  const AlarmKind& kind_;
  SystemAccess sys_;
};

// What DisableAll resets in the record of an alarm of every kind.
inline void DisableAlarm(AlarmRecord& record) { record.Enabled.value = false; }

// An alarm item of the kind `kKind` behind its interface `Lib`; the item class adds its
// Configure.
template <typename Lib, const AlarmKind& kKind>
class AlarmItem : public Lib {
 public:
  AlarmItem(LibSession& session, ImpSystemState& state, std::string name, std::int32_t index)
      : alarm_(session, state, std::move(name), index, kKind) {}

  std::int32_t get_Enabled(bool* val) override { return alarm_.Get(kKind.enabled, val); }
  std::int32_t put_Enabled(bool val) override { return alarm_.Put(kKind.enabled, val); }
  std::int32_t get_TimeSeconds(double* val) override { return alarm_.Get(kKind.seconds, val); }
  std::int32_t put_TimeSeconds(double val) override { return alarm_.Put(kKind.seconds, val); }
  std::int32_t get_TimeFraction(double* val) override { return alarm_.Get(kKind.fraction, val); }
  std::int32_t put_TimeFraction(double val) override { return alarm_.Put(kKind.fraction, val); }
  std::int32_t get_Period(double* val) override { return alarm_.Get(kKind.period, val); }
  std::int32_t put_Period(double val) override { return alarm_.Put(kKind.period, val); }
  std::int32_t get_RepeatCount(std::int32_t* val) override { return alarm_.GetRepeatCount(val); }
  std::int32_t put_RepeatCount(std::int32_t val) override { return alarm_.PutRepeatCount(val); }

  const std::string& Name() const { return alarm_.Name(); }
  std::int32_t Index() const { return alarm_.Index(); }

 protected:
  Alarm alarm_;
};

}  // namespace lxi
