#include "libzelk/system/route_destinations.h"

namespace lxisys {

namespace {

using Record = RouteDestinationRecord;

#define ZELK_DESTINATION(op) "ImpSystemInstrumentSpecificRouteDestination::" op

const ItemProperty<Record, std::string> kSourcesList{
    ZELK_DESTINATION("get_SourcesList"), ZELK_DESTINATION("put_SourcesList"), "list",
    request::kGetSources, request::kSetSources, &Record::SourcesList, true, true, &RemoveBlanks};
const ItemProperty<Record, std::string> kInvertedSourcesList{
    ZELK_DESTINATION("get_InvertedSourcesList"), ZELK_DESTINATION("put_InvertedSourcesList"),
    "list", request::kGetInvertedSources, request::kSetInvertedSources,
    &Record::InvertedSourcesList, true, true, &RemoveBlanks};
const ItemProperty<Record, std::string> kDestinationPath{
    ZELK_DESTINATION("get_DestinationPath"), ZELK_DESTINATION("put_DestinationPath"), "path",
    request::kGetDestinationPath, request::kSetDestinationPath, &Record::DestinationPath};
const ItemProperty<Record, std::int32_t> kDriveMode{
    ZELK_DESTINATION("get_DriveMode"), ZELK_DESTINATION("put_DriveMode"), "mode",
    request::kGetDriveMode, request::kSetDriveMode, &Record::DriveMode};
const ItemProperty<Record, bool> kOrEnabled{
    ZELK_DESTINATION("get_OrEnabled"), ZELK_DESTINATION("put_OrEnabled"), "enabled",
    request::kGetOrEnabled, request::kSetOrEnabled, &Record::OrEnabled, false, false};

}  // namespace

ImpSystemInstrumentSpecificRouteDestination::ImpSystemInstrumentSpecificRouteDestination(
    LibSession& session, ImpSystemState& state, std::string name, std::int32_t index)
    : name_(std::move(name)), index_(index), sys_(session, state) {}

RouteDestinationRecord& ImpSystemInstrumentSpecificRouteDestination::Record() const {
  return sys_.State().routeDestinationRecords[static_cast<std::size_t>(index_)];
}

std::int32_t ImpSystemInstrumentSpecificRouteDestination::Pulse() {
  static constexpr const char* kOperation = ZELK_DESTINATION("Pulse");
  sys_.Trace(kOperation);
  std::int32_t status = sys_.SetterGuard(kOperation, &name_);
  if (status == 0) status = sys_.Command(request::kPulse, std::tuple<const std::string&>(name_));
  return sys_.Check(status);
}

std::int32_t ImpSystemInstrumentSpecificRouteDestination::Configure(const std::string& sources,
                                                                    const std::string& invSources,
                                                                    bool enabled,
                                                                    std::int32_t mode,
                                                                    const std::string& path) {
  sys_.Trace(ZELK_DESTINATION("Configure"),
             {sys_.Arg("sources", sources), sys_.Arg("invSources", invSources),
              sys_.Arg("enabled", enabled), sys_.Arg("mode", mode), sys_.Arg("path", path)});
  const std::string direct = RemoveBlanks(sources);
  const std::string inverted = RemoveBlanks(invSources);
  const std::string none;
  RouteDestinationRecord& record = Record();
  std::int32_t status = kSuccess;
  record.SourcesList.Set(direct);
  sys_.Step(status, request::kSetSources, name_, none);
  record.InvertedSourcesList.Set(inverted);
  sys_.Step(status, request::kSetInvertedSources, name_, none);
  record.SourcesList.Set(direct);
  sys_.Step(status, request::kSetSources, name_, direct);
  record.InvertedSourcesList.Set(inverted);
  sys_.Step(status, request::kSetInvertedSources, name_, inverted);
  record.OrEnabled.Set(enabled);
  sys_.Step(status, request::kSetOrEnabled, name_, enabled);
  record.DriveMode.Set(mode);
  sys_.Step(status, request::kSetDriveMode, name_, mode);
  record.DestinationPath.Set(path);
  sys_.Step(status, request::kSetDestinationPath, name_, path);
  return sys_.Check(status);
}

std::int32_t ImpSystemInstrumentSpecificRouteDestination::get_SourcesList(std::string* val) {
  return sys_.GetItem(kSourcesList, Record(), name_, val);
}

std::int32_t ImpSystemInstrumentSpecificRouteDestination::put_SourcesList(const std::string& val) {
  return sys_.PutItem(kSourcesList, Record(), name_, val);
}

std::int32_t ImpSystemInstrumentSpecificRouteDestination::get_InvertedSourcesList(
    std::string* val) {
  return sys_.GetItem(kInvertedSourcesList, Record(), name_, val);
}

std::int32_t ImpSystemInstrumentSpecificRouteDestination::put_InvertedSourcesList(
    const std::string& val) {
  return sys_.PutItem(kInvertedSourcesList, Record(), name_, val);
}

std::int32_t ImpSystemInstrumentSpecificRouteDestination::get_DestinationPath(std::string* val) {
  return sys_.GetItem(kDestinationPath, Record(), name_, val);
}

std::int32_t ImpSystemInstrumentSpecificRouteDestination::put_DestinationPath(
    const std::string& val) {
  return sys_.PutItem(kDestinationPath, Record(), name_, val);
}

std::int32_t ImpSystemInstrumentSpecificRouteDestination::get_DriveMode(std::int32_t* val) {
  return sys_.GetItem(kDriveMode, Record(), name_, val);
}

std::int32_t ImpSystemInstrumentSpecificRouteDestination::put_DriveMode(std::int32_t val) {
  return sys_.PutItem(kDriveMode, Record(), name_, val);
}

std::int32_t ImpSystemInstrumentSpecificRouteDestination::get_OrEnabled(bool* val) {
  return sys_.GetItem(kOrEnabled, Record(), name_, val);
}

std::int32_t ImpSystemInstrumentSpecificRouteDestination::put_OrEnabled(bool val) {
  return sys_.PutItem(kOrEnabled, Record(), name_, val);
}

std::int32_t ImpSystemInstrumentSpecificRouteDestination::get_SoftwareState(std::int32_t* val) {
  static constexpr const char* kOperation = ZELK_DESTINATION("get_SoftwareState");
  sys_.Trace(kOperation);
  CachedValue<std::int32_t>& cached = Record().SoftwareState;
  std::int32_t status = sys_.GetterGuard(kOperation, val, &name_);
  if (val != nullptr) *val = cached.value;
  if (status == 0) {
    // The instrument holds the state as a flag; a reply without it reads as off.
    std::uint8_t on = 0;
    status = sys_.Ask(request::kGetSoftwareState, std::tuple<const std::string&>(name_), &on);
    if (status >= 0) {
      cached.Confirm();
      if (!sys_.Simulating()) *val = on != 0 ? 1 : 0;
    }
  }
  return sys_.Check(status);
}

std::int32_t ImpSystemInstrumentSpecificRouteDestination::put_SoftwareState(std::int32_t val) {
  return sys_.PutWire(ZELK_DESTINATION("put_SoftwareState"), "state", request::kSetSoftwareState,
                      Record().SoftwareState, val, val != 0, &name_, name_);
}

#undef ZELK_DESTINATION

}  // namespace lxisys
