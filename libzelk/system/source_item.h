// An arm or trigger source of the system module, written once for both kinds. Both address the
// instrument by their names with a detection mode, a LAN event filter and a LAN event id; an arm
// source adds whether it takes part in the arm logic (Enabled), a trigger source a delay of its
// own (Delay). A SourceKind row holds what differs: the trace names, the requests and where the
// records are. Every operation refuses an item whose name is empty (kErrNullPointer); not
// initialised (kErrNotInitialized) wins over that; a setter caches its value before either.
// Texts are cached and sent exactly as given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libzelk/system/system_access.h"
#include "libzelk/system/system_requests.h"

namespace lxi {

template <typename Record, typename First>
class SourceKind {
 public:
  // `item_class` names the item class in the trace lines ("ImpSystemArmSource"); `first_name`
  // and `first_argument` name the kind's own value ("Enabled", "enabled").
  SourceKind(std::string_view item_class, const char* first_name, const char* first_argument,
             const request::SourceRequests<First>& requests, CachedValue<First> Record::*value,
             std::vector<Record> ImpSystemState::*records)
      : requests(requests),
        records(records),
        first{item_class, first_name, first_argument, requests.first, value},
        detection{item_class, "Detection", "detection", requests.detection, &Record::Detection},
        filter{item_class, "Filter", "filter", requests.filter, &Record::Filter},
        event_id{item_class, "EventId", "eventId", requests.event_id, &Record::EventId},
        configure{item_class, "Configure"},
        first_argument(first_argument) {}
  SourceKind(const SourceKind&) = delete;
  SourceKind& operator=(const SourceKind&) = delete;

  const request::SourceRequests<First>& requests;
  std::vector<Record> ImpSystemState::*records;
  const ItemField<Record, First> first;
  const ItemField<Record, std::int32_t> detection;
  const ItemField<Record, std::string> filter;
  const ItemField<Record, std::string> event_id;
  const session::OperationName configure;
  const char* first_argument;
};

// A source item behind its interface `Lib`; the item class adds the operations of its own
// value, which call GetFirst, PutFirst and Configure.
template <typename Lib, typename Record, typename First>
class SourceItem : public Lib {
 public:
  using Kind = SourceKind<Record, First>;

  SourceItem(LibSession& session, ImpSystemState& state, std::string name, std::int32_t index,
             const Kind& kind)
      : name_(std::move(name)), index_(index), kind_(kind), sys_(session, state) {}

  std::int32_t get_Detection(std::int32_t* val) override {
    return sys_.GetItem(kind_.detection, Values(), name_, val);
  }
  std::int32_t put_Detection(std::int32_t val) override {
    return sys_.PutItem(kind_.detection, Values(), name_, val);
  }
  std::int32_t get_Filter(std::string* val) override {
    return sys_.GetItem(kind_.filter, Values(), name_, val);
  }
  std::int32_t put_Filter(const std::string& val) override {
    return sys_.PutItem(kind_.filter, Values(), name_, val);
  }
  std::int32_t get_EventId(std::string* val) override {
    return sys_.GetItem(kind_.event_id, Values(), name_, val);
  }
  std::int32_t put_EventId(const std::string& val) override {
    return sys_.PutItem(kind_.event_id, Values(), name_, val);
  }

  const std::string& Name() const { return name_; }
  std::int32_t Index() const { return index_; }

 protected:
  std::int32_t GetFirst(First* val) { return sys_.GetItem(kind_.first, Values(), name_, val); }
  std::int32_t PutFirst(First val) { return sys_.PutItem(kind_.first, Values(), name_, val); }

  // Two writes: the kind's own value, then the detection. Each is cached whatever happens; the
  // detection is sent only when the first write went through.
  std::int32_t ConfigureBoth(First first, std::int32_t detection) {
    sys_.Trace(kind_.configure,
               {sys_.Arg(kind_.first_argument, first), sys_.Arg("detection", detection)});
    Record& record = Values();
    (record.*kind_.first.value).Set(first);
    std::int32_t status = sys_.SetterGuard(kind_.configure, &name_);
    if (status == 0) status = net::Put(sys_.Link(), kind_.requests.first, name_, first);
    record.Detection.Set(detection);
    sys_.Step(status, kind_.requests.detection, name_, detection);
    return sys_.Check(status);
  }

 private:
  Record& Values() const { return (sys_.State().*kind_.records)[static_cast<std::size_t>(index_)]; }

  std::string name_;
  std::int32_t index_;
  const Kind& kind_;
  SystemAccess sys_;
};

}  // namespace lxi
