// The six repeated-capability item classes of the driver and the class table that builds their
// objects at Initialize: one object per name the library lists, in its order, row by row
//
//   row  class name                  repeated capability  listed from
//   1    ZELKScannerSwitchChannel    SwitchChannel        Switch->Channels
//   2    ZELKScannerEvent            Event                System->Events
//   3    ZELKScannerTriggerAlarm     TriggerAlarm         System->Trigger->Alarms
//   4    ZELKScannerTriggerSource    TriggerSource        System->Trigger->Sources
//   5    ZELKScannerArmAlarm         ArmAlarm             System->Arm->Alarms
//   6    ZELKScannerArmSource        ArmSource            System->Arm->Sources
//
// Each class adds to RepCapItem only its names, its interface table and its library lookup. A
// switch channel serves two interfaces, the channel and its characteristics, on one object.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/com/gen_bodies.h"
#include "driver/com/gen_entries.h"
#include "driver/com/rep_cap_item.h"
#include "libzelk/scanner/lib_scanner_switch.h"
#include "libzelk/scanner/lib_scanner_system.h"

class ZELKScannerSwitchChannel
    : public com::RepCapItem<ZELKScannerSwitchChannel, com::ZELKScannerSwitchChannelEntries,
                             com::ZELKScannerSwitchChannelBodies> {
 public:
  static constexpr char kClassName[] = "ZELKScannerSwitchChannel";
  static constexpr char kRepCapName[] = "SwitchChannel";
  static std::span<const InterfaceEntry> InterfaceTable();
  LibScannerSwitchChannel* GetLibraryItem();
};

class ZELKScannerEvent : public com::RepCapItem<ZELKScannerEvent, com::ZELKScannerEventEntries,
                                                com::ZELKScannerEventBodies> {
 public:
  static constexpr char kClassName[] = "ZELKScannerEvent";
  static constexpr char kRepCapName[] = "Event";
  static std::span<const InterfaceEntry> InterfaceTable();
  LibScannerSystemEvent* GetLibraryItem();
};

class ZELKScannerTriggerAlarm
    : public com::RepCapItem<ZELKScannerTriggerAlarm, com::ZELKScannerTriggerAlarmEntries,
                             com::ZELKScannerTriggerAlarmBodies> {
 public:
  static constexpr char kClassName[] = "ZELKScannerTriggerAlarm";
  static constexpr char kRepCapName[] = "TriggerAlarm";
  static std::span<const InterfaceEntry> InterfaceTable();
  LibScannerSystemTriggerAlarm* GetLibraryItem();
};

class ZELKScannerTriggerSource
    : public com::RepCapItem<ZELKScannerTriggerSource, com::ZELKScannerTriggerSourceEntries,
                             com::ZELKScannerTriggerSourceBodies> {
 public:
  static constexpr char kClassName[] = "ZELKScannerTriggerSource";
  static constexpr char kRepCapName[] = "TriggerSource";
  static std::span<const InterfaceEntry> InterfaceTable();
  LibScannerSystemTriggerSource* GetLibraryItem();
};

class ZELKScannerArmAlarm
    : public com::RepCapItem<ZELKScannerArmAlarm, com::ZELKScannerArmAlarmEntries,
                             com::ZELKScannerArmAlarmBodies> {
 public:
  static constexpr char kClassName[] = "ZELKScannerArmAlarm";
  static constexpr char kRepCapName[] = "ArmAlarm";
  static std::span<const InterfaceEntry> InterfaceTable();
  LibScannerSystemArmAlarm* GetLibraryItem();
};

class ZELKScannerArmSource
    : public com::RepCapItem<ZELKScannerArmSource, com::ZELKScannerArmSourceEntries,
                             com::ZELKScannerArmSourceBodies> {
 public:
  static constexpr char kClassName[] = "ZELKScannerArmSource";
  static constexpr char kRepCapName[] = "ArmSource";
  static std::span<const InterfaceEntry> InterfaceTable();
  LibScannerSystemArmSource* GetLibraryItem();
};

// The entries are compiled once, in rep_cap_items.cpp.
ZELK_ZELKSCANNERSWITCHCHANNEL_ENTRIES(extern, ZELKScannerSwitchChannel)
ZELK_ZELKSCANNEREVENT_ENTRIES(extern, ZELKScannerEvent)
ZELK_ZELKSCANNERTRIGGERALARM_ENTRIES(extern, ZELKScannerTriggerAlarm)
ZELK_ZELKSCANNERTRIGGERSOURCE_ENTRIES(extern, ZELKScannerTriggerSource)
ZELK_ZELKSCANNERARMALARM_ENTRIES(extern, ZELKScannerArmAlarm)
ZELK_ZELKSCANNERARMSOURCE_ENTRIES(extern, ZELKScannerArmSource)

namespace com {

// One row of the driver's repeated-capability classes.
struct RepCapRow {
  const char* className;
  const char* repCapName;
  const IID* itemIid;  // what the collection's get_Item answers
  CNode* (*create)();  // a new item with one reference, or null
  // Appends the library's names, 1 to count, in its order; a failure raises ZELKException.
  void (*list)(LibScanner* library, std::vector<std::string>* names);
  // Listing ends quietly, keeping the names so far, when the library's part is not in use
  // (0x8004701D).
  bool quietWhenUnused;
};

// The six rows, in the order the tree builds them.
std::span<const RepCapRow> RepCapRows();
// The row of that exact class name, or null.
const RepCapRow* FindRepCapRow(std::string_view class_name);
// The framework's form of the table, ended by a null row; built once, safely on first use.
const RepCapClassEntry* const* RepCapClassTable();

}  // namespace com
