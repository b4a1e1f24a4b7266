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
#include <type_traits>
#include <vector>

#include "libzelk/system/system_access.h"
#include "libzelk/system/system_requests.h"

namespace lxi {

template <typename SourceRecord, typename FirstValue>
class SourceKind {
 public:
  using Record = SourceRecord;
  using First = FirstValue;

  // `item_class` names the item class in the trace lines ("ImpSystemArmSource"); `first_name`
  // and `first_argument` name the kind's own value ("Enabled", "enabled").
  constexpr SourceKind(std::string_view item_class, const char* first_name,
                       const char* first_argument, const request::SourceRequests<First>& requests,
                       CachedValue<First> Record::*value,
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

// A source item of the kind `kKind` behind its interface `Lib`; the item class adds the
// operations of its own value, which call GetFirst, PutFirst and ConfigureBoth.
template <typename Lib, const auto& kKind>
class SourceItem : public Lib {
 public:
  using Kind = std::remove_cvref_t<decltype(kKind)>;
  using Record = typename Kind::Record;
  using First = typename Kind::First;

  SourceItem(LibSession& session, ImpSystemState& state, std::string name, std::int32_t index)
      : name_(std::move(name)), index_(index), sys_(session, state) {}

  std::int32_t get_Detection(std::int32_t* val) override {
    return sys_.GetItem(kKind.detection, Values(), name_, val);
  }
  std::int32_t put_Detection(std::int32_t val) override {
    return sys_.PutItem(kKind.detection, Values(), name_, val);
  }
  std::int32_t get_Filter(std::string* val) override {
    return sys_.GetItem(kKind.filter, Values(), name_, val);
  }
  std::int32_t put_Filter(const std::string& val) override {
    return sys_.PutItem(kKind.filter, Values(), name_, val);
  }
  std::int32_t get_EventId(std::string* val) override {
    return sys_.GetItem(kKind.event_id, Values(), name_, val);
  }
  std::int32_t put_EventId(const std::string& val) override {
    return sys_.PutItem(kKind.event_id, Values(), name_, val);
  }

  const std::string& Name() const { return name_; }
  std::int32_t Index() const { return index_; }

 protected:
  std::int32_t GetFirst(First* val) { return sys_.GetItem(kKind.first, Values(), name_, val); }
  std::int32_t PutFirst(First val) { return sys_.PutItem(kKind.first, Values(), name_, val); }

  // Two writes: the kind's own value, then the detection. Each is cached whatever happens; the
  // detection is sent only when the first write went through.
  std::int32_t ConfigureBoth(First first, std::int32_t detection) {
    sys_.Trace(kKind.configure,
               {sys_.Arg(kKind.first_argument, first), sys_.Arg("detection", detection)});
    Record& record = Values();
    (record.*kKind.first.value).Set(first);
    std::int32_t status = sys_.SetterGuard(kKind.configure, &name_);
    if (status == 0) status = net::Put(sys_.Link(), kKind.requests.first, name_, first);
    record.Detection.Set(detection);
    sys_.Step(status, kKind.requests.detection, name_, detection);
    return sys_.Check(status);
  }

 private:
  Record& Values() const { return (sys_.State().*kKind.records)[static_cast<std::size_t>(index_)]; }

  std::string name_;
  std::int32_t index_;
  SystemAccess sys_;
};

}  // namespace lxi
