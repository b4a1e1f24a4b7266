/*
 * Gives each route source its two text properties, a filter and an event id. Every accessor passes
 * a constant field entry, the item's record and its name to the shared GetItem or PutItem, so the
 * entries hold all that differs between the two.
 */
#include "libzelk/system/route_sources.h"

#include "libzelk/session/entry.h"

namespace {

using lxi::ItemField;
using Record = lxi::RouteSourceRecord;
namespace request = lxi::request;

constexpr std::string_view kSource = session::ClassName<ImpSystemInstrumentSpecificRouteSource>();

// Texts are cached and sent exactly as given, blanks included.
const ItemField<Record, std::string> kFilter{kSource, "Filter", "filter", request::kSourceFilter,
                                             &Record::Filter};
// Both members have the same type, so a swapped member pointer would still compile and mix up the
// two cached texts.
const ItemField<Record, std::string> kEventId{kSource, "EventId", "eventID",
                                              request::kSourceEventId, &Record::EventId};

}  // namespace

std::int32_t ImpSystemInstrumentSpecificRouteSource::get_Filter(std::string* val) {
  return sys_.GetItem(kFilter, Record(), name_, val);
}

// The record is looked up on each call, as the state's list may move its records when a refresh
// appends to it.
std::int32_t ImpSystemInstrumentSpecificRouteSource::put_Filter(const std::string& val) {
  return sys_.PutItem(kFilter, Record(), name_, val);
}

std::int32_t ImpSystemInstrumentSpecificRouteSource::get_EventId(std::string* val) {
  return sys_.GetItem(kEventId, Record(), name_, val);
}

std::int32_t ImpSystemInstrumentSpecificRouteSource::put_EventId(const std::string& val) {
  return sys_.PutItem(kEventId, Record(), name_, val);
}
