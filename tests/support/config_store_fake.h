// An in-memory IVI configuration store for tests: register it under CLSID_IviConfigStore and
// the driver's Initialize reads it through the real road.
//
//   testing_support::StoreContents contents;
//   contents.sessions["MyScanner"] = {...};
//   testing_support::RegisteredStore store(contents);   // unregistered when it goes
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/ivi/config_server.h"

namespace testing_support {

struct StoreSetting {
  std::string name;
  std::string type;   // "String", "Integer", "Real", "Boolean", "Structure"...
  std::string text;   // String
  LONG integer = 0;   // Integer
  double real = 0;    // Real
  bool boolean = false;
  // False: the item answers none of the value interfaces, not even the one its type names.
  bool answers_type = true;
};

struct StoreRange {
  LONG min, max, start;
};

struct StoreVirtualName {
  std::string name, map_to;
  std::vector<StoreRange> ranges;
};

struct StoreModule {
  std::vector<StoreSetting> settings;      // "Configurable Initial Settings"
  std::vector<std::string> physical_names;
};

struct StoreSession {
  std::string descriptor;
  bool has_asset = true;
  bool cache = true, interchange = false, query_status = false, range_check = true,
       record_coercions = false, simulate = false;
  std::string driver_setup;
  std::vector<StoreVirtualName> virtual_names;
  std::vector<StoreSetting> settings;
  std::optional<std::string> module;       // the session's software module, by name
  // The member whose read fails (for example "VirtualNames"); empty: none.
  std::string failing_member;
};

struct StoreContents {
  std::string process_default_location = "/store/process.xml";
  std::string master_location = "/store/master.xml";
  bool deserialize_fails = false;
  std::map<std::string, StoreSession> sessions;
  std::map<std::string, StoreModule> modules;
  // Filled by the store: the location it was deserialized from.
  std::string deserialized_from;
};

// Registers the store class for its lifetime; the store reads `contents` when created.
class RegisteredStore {
 public:
  explicit RegisteredStore(StoreContents& contents);
  ~RegisteredStore();
  RegisteredStore(const RegisteredStore&) = delete;
  RegisteredStore& operator=(const RegisteredStore&) = delete;

 private:
  ClassCookie cookie_;
};

}  // namespace testing_support
