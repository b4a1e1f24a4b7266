// The chassis's I/O ports as the instrument names them (by default LXI and LAN), each with an
// input state and a driven state that can be read, not set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/system/lib_system.h"
#include "libzelk/system/named_items.h"
#include "libzelk/system/system_requests.h"

class ImpSystemInstrumentSpecificIOPort : public LibSystemInstrumentSpecificIOPort {
 public:
  ImpSystemInstrumentSpecificIOPort(LibSession& session, ImpSystemState& state, std::string name,
                                    std::int32_t index);

  // The instrument's state after a success, else the cached 0.
  ZELK_SYSTEM_ROWS_IO_PORT(ZELK_LIB, (ZELK_ROW_OVERRIDE, ImpSystemInstrumentSpecificIOPort))

  const std::string& Name() const { return name_; }
  std::int32_t Index() const { return index_; }

 private:
  lxi::IOPortRecord& Record() const;

  std::string name_;
  std::int32_t index_;
  lxi::SystemAccess sys_;
};

namespace lxi {

struct IOPortTraits {
  using Item = ImpSystemInstrumentSpecificIOPort;
  using Record = IOPortRecord;
  static constexpr const request::List& kList = request::kIOPortList;
  static CachedValue<std::string>& ListValue(ImpSystemState& s) { return s.ioPortList; }
  static std::vector<Record>& Records(ImpSystemState& s) { return s.ioPortRecords; }
  static Record NewRecord(bool) { return {}; }
  static constexpr const char* kClass = "ImpSystemInstrumentSpecificIOPorts";
  static constexpr const char* kListGetter = "get_ListOfIOPorts";
  static constexpr const char* kItemArgument = "source";
  static constexpr bool kUpperCase = true;
};

}  // namespace lxi

class ImpSystemInstrumentSpecificIOPorts : public LibSystemInstrumentSpecificIOPorts {
 public:
  ImpSystemInstrumentSpecificIOPorts(LibSession& session, ImpSystemState& state)
      : items_(lxi::SystemAccess(session, state)) {}

  std::int32_t get_ListOfIOPorts(std::string* val) override { return items_.get_List(val); }
  std::int32_t get_Count(std::int32_t* val) override { return items_.get_Count(val); }
  std::string get_Name(std::int32_t index) override { return items_.get_Name(index); }
  ItemInterface* get_Item(std::string name) override { return items_.get_Item(std::move(name)); }

  std::int32_t RefreshList() { return items_.RefreshList(); }
  std::int32_t ClearItems() { return items_.ClearItems(); }

 private:
  lxi::NamedItems<lxi::IOPortTraits> items_;
};
