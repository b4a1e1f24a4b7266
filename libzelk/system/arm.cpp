#include "libzelk/system/arm.h"

#include "libzelk/session/entry.h"

namespace request = lxi::request;
using lxi::Fill;

namespace {

const lxi::AlarmKind& ArmAlarmKind() {
  static const lxi::AlarmKind kind(session::ClassName<ImpSystemArmAlarm>(), request::kArmAlarm,
                                   &ImpSystemState::armAlarmRecords);
  return kind;
}

const ImpSystemArmSource::Kind& ArmSourceKind() {
  static const ImpSystemArmSource::Kind kind(
      session::ClassName<ImpSystemArmSource>(), "Enabled", "enabled", request::kArmSource,
      &lxi::ArmSourceRecord::Enabled, &ImpSystemState::armSourceRecords);
  return kind;
}

}  // namespace

ImpSystemArmAlarm::ImpSystemArmAlarm(LibSession& session, ImpSystemState& state, std::string name,
                                     std::int32_t index)
    : AlarmItem(session, state, std::move(name), index, ArmAlarmKind()) {}

ImpSystemArmSource::ImpSystemArmSource(LibSession& session, ImpSystemState& state, std::string name,
                                       std::int32_t index)
    : SourceItem(session, state, std::move(name), index, ArmSourceKind()) {}

std::int32_t ImpSystemArmSources::get_OrEnabled(bool* val) {
  return sys_.GetValue(ZELK_OPERATION, request::kArmSourcesOrEnabled.get,
                       sys_.State().armSourcesOrEnabled, val, Fill::kPreset, nullptr);
}

std::int32_t ImpSystemArmSources::put_OrEnabled(bool val) {
  return sys_.PutValue(ZELK_OPERATION, "enabled", request::kArmSourcesOrEnabled,
                       sys_.State().armSourcesOrEnabled, val, nullptr);
}

std::int32_t ImpSystemArm::get_ArmCount(std::int32_t* val) {
  return sys_.GetValue(ZELK_OPERATION, request::kArmCount.get, sys_.State().armCount, val,
                       Fill::kPreset, nullptr);
}

std::int32_t ImpSystemArm::put_ArmCount(std::int32_t val) {
  return sys_.PutValue(ZELK_OPERATION, "count", request::kArmCount, sys_.State().armCount, val,
                       nullptr);
}

std::int32_t ImpSystemArm::get_Delay(double* val) {
  return sys_.GetValue(ZELK_OPERATION, request::kArmDelay.get, sys_.State().armDelay, val,
                       Fill::kPreset, nullptr);
}

std::int32_t ImpSystemArm::put_Delay(double val) {
  return sys_.PutValue(ZELK_OPERATION, "delay", request::kArmDelay, sys_.State().armDelay, val,
                       nullptr);
}
