// The arm of the scanner's system facade and the arm and trigger collections with their items.
//
// The scans are armed "Immediate" (InitTrigger 1), by "Software" (3), or by the arm line "BPL4"
// (1004), whose route destination lists the enabled hardware sources and alarms; the three
// exclude one another. The scanner appends an enabled hardware source or alarm to the line's
// inverted sources list (",LXI2,ALARM0") and takes it out whole (source_lists.h). Trigger
// sources and alarms only reach the route sources and alarms of the same name: the trigger
// source proper is chosen with ImpScannerSystemTrigger::put_TriggerSource.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "libzelk/scanner/facade_access.h"
#include "libzelk/scanner/item_list.h"
#include "libzelk/scanner/lib_scanner_system.h"
#include "libzelk/scanner/system_facades.h"
#include "libzelk/system/system_interfaces.h"

// ---- Items ----

namespace scanner {

// What every source item shares: its name, and the filter and event id of the route source of
// that name. The fixed sources ("Immediate", "Software") have no route source: their filter and
// event id are refused with `kFixedRefusal`.
template <typename Lib, std::int32_t kFixedRefusal>
class RouteSourceItem : public Lib {
 public:
  RouteSourceItem(std::string name, LibSession* session, ImpScannerState* state)
      : name_(std::move(name)), access_(session, state) {}

  // Filter and EventId, forwarded (written from the member table).
#include "libzelk/scanner/route_source_item.inc"

  const std::string& Name() const { return name_; }

 protected:
  LibSystemInstrumentSpecificRouteSource& Target() const {
    if (FindFixedSource(name_) != nullptr) (void)access_.Fail(kFixedRefusal);  // raised
    return access_.RouteSource(name_);
  }

  std::string name_;
  FacadeAccess access_;
};

// What every alarm item shares: its name, and the time, period and repeat count of the route
// alarm of that name (arm and trigger alarms of one name are the same route alarm).
template <typename Lib>
class RouteAlarmItem : public Lib {
 public:
  RouteAlarmItem(std::string name, LibSession* session, ImpScannerState* state)
      : name_(std::move(name)), access_(session, state) {}

  // TimeSeconds, TimeFraction, Period and RepeatCount, forwarded (written from the member table).
#include "libzelk/scanner/route_alarm_item.inc"

  const std::string& Name() const { return name_; }

 protected:
  LibSystemInstrumentSpecificRouteAlarm& Target() const { return access_.RouteAlarm(name_); }

  std::string name_;
  FacadeAccess access_;
};

}  // namespace scanner

class ImpScannerSystemArmSource
    : public scanner::RouteSourceItem<LibScannerSystemArmSource, kErrArmSourcesExclusive> {
 public:
  using RouteSourceItem::RouteSourceItem;

  // put_Enabled, then put_Detection, which always fails.
  std::int32_t Configure(bool enabled, std::int32_t detection) override;
  // "Immediate" and "Software" by the scans' arm value; a hardware source when the arm line
  // lists it.
  std::int32_t get_Enabled(bool* val) override;
  // See the header comment; a source that conflicts with the arm in force is refused with
  // 0x80074004 and changes nothing.
  std::int32_t put_Enabled(bool val) override;
  // Not supported: 0x80047011.
  std::int32_t get_Detection(std::int32_t* val) override;
  std::int32_t put_Detection(std::int32_t val) override;
};

class ImpScannerSystemTriggerSource
    : public scanner::RouteSourceItem<LibScannerSystemTriggerSource, kErrInvalidEventSource> {
 public:
  using RouteSourceItem::RouteSourceItem;

  // Not supported: 0x80047011.
  std::int32_t Configure(double delay, std::int32_t detection) override;
  std::int32_t get_Delay(double* val) override;
  std::int32_t put_Delay(double val) override;
  std::int32_t get_Detection(std::int32_t* val) override;
  std::int32_t put_Detection(std::int32_t val) override;
};

class ImpScannerSystemArmAlarm : public scanner::RouteAlarmItem<LibScannerSystemArmAlarm> {
 public:
  using RouteAlarmItem::RouteAlarmItem;

  // Disabled first, then repeat count, seconds, fraction and period, then enabled as asked.
  std::int32_t Configure(bool enabled, double timeSeconds, double timeFraction, double period,
                         std::int32_t repeatCount) override;
  // The route alarm's flag while the arm line lists the alarm; an enabled route alarm that the
  // line does not list is inconsistent (0x80074005).
  std::int32_t get_Enabled(bool* val) override;
  // Enabling needs the scans armed by the arm line (else 0x80074004); the route alarm is
  // switched and the line's inverted sources list keeps step with it.
  std::int32_t put_Enabled(bool val) override;
};

class ImpScannerSystemTriggerAlarm : public scanner::RouteAlarmItem<LibScannerSystemTriggerAlarm> {
 public:
  using RouteAlarmItem::RouteAlarmItem;

  // The route alarm's Configure with its present enabled state.
  std::int32_t Configure(double timeSeconds, double timeFraction, double period,
                         std::int32_t repeatCount) override;
  // Enabled, forwarded (written from the member table).
#include "libzelk/scanner/imp_scanner_system_trigger_alarm.inc"
};

// ---- Collections ----

namespace scanner {

// The alarm collections: items from the list, names and count from the route alarms of the
// system sub-driver (none without it, as the list counts).
template <typename Lib, typename Item>
class RouteAlarmCollection : public ItemCollection<Lib, Item> {
 public:
  RouteAlarmCollection(LibSession* session, ImpScannerState* state, std::string_view owner)
      : ItemCollection<Lib, Item>(session, state, NameSource::kRouteAlarms, false, owner) {}

  std::string get_Name(std::int32_t index) override { return Alarms().Name.Get(index); }
  std::int32_t get_Count(std::int32_t* val) override {
    if (this->access_.SystemAbsent()) return this->items_.Count(val);
    return Alarms().Count.Get(val);
  }

 protected:
  LibSystemInstrumentSpecificRouteAlarms& Alarms() const {
    return *this->access_.System().Routing()->routeAlarms;
  }
};

}  // namespace scanner

class ImpScannerSystemArmSources
    : public scanner::ItemCollection<LibScannerSystemArmSources, ImpScannerSystemArmSource> {
 public:
  ImpScannerSystemArmSources(LibSession* session, ImpScannerState* state)
      : ItemCollection(session, state, scanner::NameSource::kRouteSources, true,
                       session::ClassName<ImpScannerSystemArmSources>()) {}

  // The arm line lists no source, drives, and arms both scans.
  std::int32_t DisableAll() override;
  // The negation of the arm line's OrEnabled, both ways.
  std::int32_t get_OrEnabled(bool* val) override;
  std::int32_t put_OrEnabled(bool val) override;
};

class ImpScannerSystemTriggerSources
    : public scanner::ItemCollection<LibScannerSystemTriggerSources,
                                     ImpScannerSystemTriggerSource> {
 public:
  ImpScannerSystemTriggerSources(LibSession* session, ImpScannerState* state)
      : ItemCollection(session, state, scanner::NameSource::kRouteSources, true,
                       session::ClassName<ImpScannerSystemTriggerSources>()) {}
};

class ImpScannerSystemArmAlarms
    : public scanner::RouteAlarmCollection<LibScannerSystemArmAlarms, ImpScannerSystemArmAlarm> {
 public:
  ImpScannerSystemArmAlarms(LibSession* session, ImpScannerState* state)
      : RouteAlarmCollection(session, state, session::ClassName<ImpScannerSystemArmAlarms>()) {}

  // put_Enabled(false) on every alarm of the list, filled first, in list order.
  std::int32_t DisableAll() override;
};

class ImpScannerSystemTriggerAlarms
    : public scanner::RouteAlarmCollection<LibScannerSystemTriggerAlarms,
                                           ImpScannerSystemTriggerAlarm> {
 public:
  ImpScannerSystemTriggerAlarms(LibSession* session, ImpScannerState* state)
      : RouteAlarmCollection(session, state, session::ClassName<ImpScannerSystemTriggerAlarms>()) {}

  // Every time alarm of the chassis disabled at once.
  std::int32_t DisableAll() override { return Alarms().DisableAll(); }
};

// ---- The arm ----

// The collections are made and owned by the system facade.
// get_ArmCount: the switch scan's repeat count plus one while the switch is in use, else the DMM
// scan's, else 1. put_ArmCount: repeat count - 1 to the switch scan, then the DMM scan; 0 repeats
// until aborted. A count below 0 is refused (0x80047010) before anything is sent.
// The class is written from the member table (system_facades.h).
