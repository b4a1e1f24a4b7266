/*
 * Controls one output line of the trigger routing. The plain properties go through GetItem and
 * PutItem, each with a constant entry that binds the property to its request and its member of the
 * record. Configure, Pulse and the software state are written out by hand: they send several
 * writes, keep no value, or convert between number and flag. Requests address the line by its name
 * while values are found by the item's index, so items and records must stay in step.
 */
#include "libzelk/system/route_destinations.h"

#include "libzelk/session/entry.h"

namespace {

using lxi::Fill;
using lxi::ItemField;
using lxi::RemoveBlanks;
using Record = lxi::RouteDestinationRecord;
namespace request = lxi::request;

constexpr std::string_view kDestination =
    session::ClassName<ImpSystemInstrumentSpecificRouteDestination>();

// The last entry cleans the text: " LXI0, LXI1" becomes "LXI0,LXI1". Configure bypasses this entry
// and has to strip its lists itself.
const ItemField<Record, std::string> kSourcesList{
    kDestination,         "SourcesList", "list", request::kSourcesList,
    &Record::SourcesList, true,          true,   &RemoveBlanks};
const ItemField<Record, std::string> kInvertedSourcesList{kDestination,
                                                          "InvertedSourcesList",
                                                          "list",
                                                          request::kInvertedSourcesList,
                                                          &Record::InvertedSourcesList,
                                                          true,
                                                          true,
                                                          &RemoveBlanks};
// No cleaning function here, and Configure passes the path on as given too, so blanks inside a
// path survive.
const ItemField<Record, std::string> kDestinationPath{
    kDestination, "DestinationPath", "path", request::kDestinationPath, &Record::DestinationPath};
const ItemField<Record, std::int32_t> kDriveMode{kDestination, "DriveMode", "mode",
                                                 request::kDriveMode, &Record::DriveMode};
// Sent even for an empty name.
const ItemField<Record, bool> kOrEnabled{
    kDestination, "OrEnabled", "enabled", request::kOrEnabled, &Record::OrEnabled, false, false};

}  // namespace

// Leaves the record untouched, since a pulse has no value to cache. A guard status other than 0
// skips the command but still goes through Check.
std::int32_t ImpSystemInstrumentSpecificRouteDestination::Pulse() {
  const session::OperationName kOperation = ZELK_OPERATION;
  sys_.Trace(kOperation);
  std::int32_t status = sys_.SetterGuard(kOperation, &name_);
  if (status == 0) status = sys_.Command(request::kPulse, name_);
  return sys_.Check(status);
}

std::int32_t ImpSystemInstrumentSpecificRouteDestination::Configure(const std::string& sources,
                                                                    const std::string& invSources,
                                                                    bool enabled,
                                                                    std::int32_t mode,
                                                                    const std::string& path) {
  sys_.Trace(ZELK_OPERATION,
             {sys_.Arg("sources", sources), sys_.Arg("invSources", invSources),
              sys_.Arg("enabled", enabled), sys_.Arg("mode", mode), sys_.Arg("path", path)});
  const std::string direct = RemoveBlanks(sources);
  const std::string inverted = RemoveBlanks(invSources);
  const std::string none;
  // Refers into the state's record list. It stays valid through the method because nothing here
  // adds or removes items.
  lxi::RouteDestinationRecord& record = Record();
  // Carried through all the steps and checked only at the end, so a throw cannot leave the later
  // values uncached.
  std::int32_t status = kSuccess;
  // The record takes the final list at once, although the instrument is first sent an empty one.
  record.SourcesList.Set(direct);
  sys_.Step(status, request::kSourcesList, name_, none);
  record.InvertedSourcesList.Set(inverted);
  sys_.Step(status, request::kInvertedSourcesList, name_, none);
  record.SourcesList.Set(direct);
  // Both lists are empty on the instrument by now. Without that, moving LXI1 from the inverted to
  // the direct list would leave it in both until the inverted list is rewritten. If this write is
  // refused, the instrument keeps two empty lists while the record shows the new ones.
  sys_.Step(status, request::kSourcesList, name_, direct);
  record.InvertedSourcesList.Set(inverted);
  sys_.Step(status, request::kInvertedSourcesList, name_, inverted);
  record.OrEnabled.Set(enabled);
  sys_.Step(status, request::kOrEnabled, name_, enabled);
  record.DriveMode.Set(mode);
  // Sent after the lists, so the mode is applied to the new sources. The number is passed on
  // without a range check here.
  sys_.Step(status, request::kDriveMode, name_, mode);
  record.DestinationPath.Set(path);
  sys_.Step(status, request::kDestinationPath, name_, path);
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
  const session::OperationName kOperation = ZELK_OPERATION;
  sys_.Trace(kOperation);
  lxi::CachedValue<std::int32_t>& cached = Record().SoftwareState;
  std::int32_t status = sys_.GetterGuard(kOperation, val, &name_);
  // Done whatever the guard said, so a caller still gets the cached value when the guard or the
  // read fails. That is why null is tested again.
  if (val != nullptr) *val = cached.value;
  if (status == 0) {
    // The instrument holds the state as a flag; a reply without it reads as off.
    bool on = false;
    status = net::Get(sys_.Link(), request::kSoftwareState, name_, &on);
    if (status >= 0) {
      cached.Confirm();
      // A simulating session keeps the cached number, so 5 reads back as 5; otherwise the caller
      // gets 0 or 1. The reply goes to the caller only and is not stored in the record.
      if (!sys_.Simulating()) *val = on ? 1 : 0;
    }
  }
  return sys_.Check(status);
}

std::int32_t ImpSystemInstrumentSpecificRouteDestination::put_SoftwareState(std::int32_t val) {
  // The number is for the record and the comparison for the wire: 5 and -1 both go out as true.
  return sys_.PutWire(ZELK_OPERATION, "state", request::kSoftwareState, Record().SoftwareState, val,
                      val != 0, &name_, name_);
}
