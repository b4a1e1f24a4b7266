/*
 * Serves source and slope by reading and rewriting two text lists, and passes the simpler
 * properties to shared helpers. The source and slope methods run a guard, load both lists with
 * FetchLists, decide by which list is empty, and store changes with WriteList. One status is
 * handed by reference through these helpers: once negative it stops further requests, though
 * WriteList still updates the cached record. Check receives the status last and raises a failure.
 */
#include "libzelk/system/events.h"

#include "libzelk/session/entry.h"

namespace request = lxi::request;
using lxi::ItemField;
using lxi::RemoveBlanks;
using Record = lxi::EventRecord;

namespace {

constexpr std::int32_t kRise = 0;
constexpr std::int32_t kFall = 1;

constexpr std::string_view kEvent = session::ClassName<ImpSystemEvent>();

// Ties the request to the record member that caches it, so that get and put work on the same pair.
const ItemField<Record, std::string> kDestinationPath{
    kEvent, "DestinationPath", "path", request::kDestinationPath, &Record::DestinationPath};
const ItemField<Record, std::int32_t> kDriveMode{kEvent, "DriveMode", "mode", request::kDriveMode,
                                                 &Record::DriveMode};

}  // namespace

void ImpSystemEvent::FetchLists(std::int32_t& status, std::string* sources,
                                std::string* inverted) const {
  const auto fetch = [&](const lxi::request::ItemProperty<std::string>& property,
                         const lxi::CachedValue<std::string>& cached, std::string* list) {
    *list = cached.value;
    // Tested before the incoming status, so a driver that is not initialised replaces whatever
    // code the guard left. The list already holds its cached text by then, so callers can go on
    // using it after any failure.
    if (const std::int32_t initialized = sys_.State().CheckInitialized(); initialized != 0) {
      status = initialized;
      return;
    }
    if (status < 0) return;
    std::optional<std::string> text;
    const std::int32_t rc = sys_.Query(property.get, name_, &text);
    utils::Keep(&status, rc);
    if (rc >= 0 && text) *list = std::move(*text);
  };
  // The order matters on failure: if this read fails, the inverted list is not requested and keeps
  // its cached text.
  fetch(request::kSourcesList, Record().SourcesList, sources);
  fetch(request::kInvertedSourcesList, Record().InvertedSourcesList, inverted);
}

void ImpSystemEvent::CheckLists(std::int32_t& status, const std::string& sources,
                                const std::string& inverted) const {
  // Each list is judged by itself. "LXI0" in one and "LXI1" in the other therefore pass here, and
  // the callers must refuse that pair themselves.
  for (const std::string* list : {&sources, &inverted}) {
    if (sys_.State().CheckInitialized() == 0 && status >= 0) {
      utils::Keep(&status, lxi::CheckNotRouted(*list));
    }
  }
}

// The record is set before the send, so it holds the new list even when the instrument refuses it
// or an earlier failure keeps it from being sent.
void ImpSystemEvent::WriteList(std::int32_t& status, bool inverted, const std::string& list) {
  if (inverted) {
    Record().InvertedSourcesList.Set(list);
    sys_.Step(status, request::kInvertedSourcesList, name_, list);
  } else {
    Record().SourcesList.Set(list);
    sys_.Step(status, request::kSourcesList, name_, list);
  }
}

std::int32_t ImpSystemEvent::Configure(std::int32_t driveMode, const std::string& source,
                                       const std::string& destinationPath, std::int32_t slope) {
  const session::OperationName kOperation = ZELK_OPERATION;
  sys_.Trace(kOperation, {sys_.Arg("mode", driveMode), sys_.Arg("source", source),
                          sys_.Arg("path", destinationPath), sys_.Arg("slope", slope)});
  std::int32_t status = sys_.SetterGuard(kOperation, &name_);
  // The check sees the source as the caller gave it, before blanks are removed.
  if (status == 0) status = lxi::CheckSingleItem(source);
  std::string driver = RemoveBlanks(source);
  // The instrument takes an empty source as one blank.
  if (driver.empty()) driver.push_back(' ');
  // Needed only in simulation, where get_Slope answers from this field; otherwise the slope is
  // derived from the lists.
  if (sys_.Simulating()) Record().Slope.Set(slope);
  const bool direct = slope == kRise;
  // Slope 0 empties the inverted list and then fills the sources list; any other slope empties the
  // sources list and fills the inverted one. Emptying comes first so that the two lists do not
  // both hold a source in between, a state the getters refuse.
  WriteList(status, direct, "");
  WriteList(status, !direct, driver);
  Record().DestinationPath.Set(destinationPath);
  sys_.Step(status, request::kDestinationPath, name_, destinationPath);
  Record().DriveMode.Set(driveMode);
  sys_.Step(status, request::kDriveMode, name_, driveMode);
  return sys_.Check(status);
}

std::int32_t ImpSystemEvent::get_Source(std::string* val) {
  const session::OperationName kOperation = ZELK_OPERATION;
  sys_.Trace(kOperation);
  std::int32_t status = sys_.GetterGuard(kOperation, val, &name_);
  std::string sources, inverted;
  FetchLists(status, &sources, &inverted);
  std::string source = inverted;
  // Emptiness is tested before blanks are removed. A sources list of one blank, as Configure
  // writes for an empty source, counts as filled here and is returned as "".
  if (!sources.empty()) {
    source = sources;
    if (!inverted.empty() && status >= 0) status = kErrRoutedSource;
  }
  source = RemoveBlanks(std::move(source));
  if (sys_.State().CheckInitialized() == 0 && status >= 0) {
    utils::Keep(&status, lxi::CheckNotRouted(source));
  }
  // Stored ahead of Check, so the caller's string is filled even when the status is a failure.
  if (val != nullptr) *val = std::move(source);
  return sys_.Check(status);
}

std::int32_t ImpSystemEvent::put_Source(const std::string& val) {
  const session::OperationName kOperation = ZELK_OPERATION;
  sys_.Trace(kOperation, {sys_.Arg("source", val)});
  std::int32_t status = sys_.SetterGuard(kOperation, &name_);
  if (status == 0) status = lxi::CheckSingleItem(val);
  const std::string source = RemoveBlanks(val);
  std::string sources, inverted;
  FetchLists(status, &sources, &inverted);
  // The filled list tells the present slope, so the new source goes there. With sources "" and
  // inverted "LAN1", putting "LAN2" rewrites the inverted list and the slope stays 1. With both
  // empty, the sources list is taken, which means slope 0. When both are filled, nothing is
  // written.
  if (inverted.empty()) {
    WriteList(status, false, source);
  } else if (sources.empty()) {
    WriteList(status, true, source);
  } else if (status >= 0) {
    status = kErrRoutedSource;
  }
  return sys_.Check(status);
}

std::int32_t ImpSystemEvent::get_DestinationPath(std::string* val) {
  return sys_.GetItem(kDestinationPath, Record(), name_, val);
}

std::int32_t ImpSystemEvent::put_DestinationPath(const std::string& val) {
  return sys_.PutItem(kDestinationPath, Record(), name_, val);
}

std::int32_t ImpSystemEvent::get_Slope(std::int32_t* val) {
  const session::OperationName kOperation = ZELK_OPERATION;
  sys_.Trace(kOperation);
  std::int32_t status = sys_.GetterGuard(kOperation, val, &name_);
  std::string sources, inverted;
  FetchLists(status, &sources, &inverted);
  CheckLists(status, sources, inverted);
  // The writes below have no null test of their own and depend on GetterGuard having failed the
  // status for a null val. After a failure val is left as it was.
  if (status >= 0) {
    if (sys_.Simulating()) {
      *val = Record().Slope.value;
    } else if (inverted.empty()) {
      *val = kRise;
    } else if (sources.empty()) {
      *val = kFall;
    } else {
      status = kErrRoutedSource;
    }
  }
  return sys_.Check(status);
}

std::int32_t ImpSystemEvent::put_Slope(std::int32_t val) {
  const session::OperationName kOperation = ZELK_OPERATION;
  sys_.Trace(kOperation, {sys_.Arg("slope", val)});
  std::int32_t status = sys_.SetterGuard(kOperation, &name_);
  std::string sources, inverted;
  FetchLists(status, &sources, &inverted);
  CheckLists(status, sources, inverted);
  // Leaves before any write, so unlike put_Source a failed call here does not touch the cached
  // record.
  if (status < 0) return sys_.Check(status);
  // Only the slope field changes; the cached lists stay put, so get_Source still finds the same
  // source.
  if (sys_.Simulating()) {
    Record().Slope.Set(val);
    return sys_.Check(status);
  }
  // With sources "" and inverted "LXI2", slope 0 enters here and ends with sources "LXI2" and
  // inverted "". Slope 1 in the same state matches neither branch, so nothing is sent.
  if ((sources.empty() && val == kRise) || (inverted.empty() && val == kFall)) {
    // The source moves to the other list: both emptied, then each takes the other's.
    WriteList(status, false, "");
    WriteList(status, true, "");
    WriteList(status, false, inverted);
    WriteList(status, true, sources);
  } else if (!sources.empty() && !inverted.empty()) {
    status = kErrRoutedSource;
  }
  return sys_.Check(status);
}

std::int32_t ImpSystemEvent::get_DriveMode(std::int32_t* val) {
  return sys_.GetItem(kDriveMode, Record(), name_, val);
}

std::int32_t ImpSystemEvent::put_DriveMode(std::int32_t val) {
  return sys_.PutItem(kDriveMode, Record(), name_, val);
}

std::int32_t ImpSystemEvents::get_WiredOrBiasMode(std::int32_t* val) {
  const session::OperationName kOperation = ZELK_OPERATION;
  sys_.Trace(kOperation);
  std::int32_t status = sys_.GetterGuard(kOperation, val, nullptr);
  // Gives val a result for the cases where the query is skipped, fails or is simulated.
  if (val != nullptr) *val = sys_.State().wiredOrBiasMode.value;
  if (status == 0) {
    // One byte, widened unsigned; a reply without it reads as 0.
    std::uint8_t mode = 0;
    status = sys_.Query(request::kWiredOrBiasMode.get, &mode);
    if (status >= 0 && !sys_.Simulating()) *val = mode;
  }
  return sys_.Check(status);
}

// Cached value and wire value are passed separately because they can differ: 258 is cached as 258
// but sent as 2.
std::int32_t ImpSystemEvents::put_WiredOrBiasMode(std::int32_t val) {
  return sys_.PutWire(ZELK_OPERATION, "mode", request::kWiredOrBiasMode,
                      sys_.State().wiredOrBiasMode, val, static_cast<std::uint8_t>(val), nullptr);
}
