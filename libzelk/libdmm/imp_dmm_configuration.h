// The DMM's named configurations: save, load and delete on the module, the list of names, and
// what a configuration measures, read from the descriptions the module gives as JSON texts.
//
//   dmm.Configuration->Save("bias");             // the module's settings under "bias"
//   dmm.Configuration->GetFunction("bias");      // 1 when "bias" measures DC volts
//
// The descriptions are held in one JSON object (the configuration's name, then its members
// "Function" and, for temperature, "Transducer Type"). A lookup of a name not held reads every
// configuration's description into it; a successful Save, Delete or DeleteAll drops them all.
// Another session's saves and deletes drop nothing: ReadDescription reads one configuration's
// description again, in place of the one held (or as the first one held, when none is: the
// lookups then answer for the names read and read them all for any other), so that the lookups
// answer for it as the module holds it now. The scanner does so for each scan step that names
// another configuration than the last step routed, and for each configuration its list names when
// the scan starts: one request more each, a name that no configuration has included. A
// description that names only another configuration than the one asked is a reply left over on
// the link (a copy of an earlier reply): the read reads past it with the list of configurations
// and asks once more; a second such reply fails the read with kNetBadResponse. A read that fails
// raises its own failure and leaves the descriptions held as they were, for later lookups. The
// ids by which a DMM scan list names configurations are kept in the DMM state
// (ImpDmmState::RefreshConfigurationIds).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libzelk/libdmm/dmm_interfaces.h"
#include "libzelk/libdmm/dmm_link.h"

namespace libdmm {

// A name of a description and the value it stands for.
struct NamedValue {
  std::string_view name;
  std::int32_t value;
};

// The names of a configuration list, split at its commas; empty pieces (a leading, trailing or
// doubled comma) are no names.
std::vector<std::string> SplitConfigurationNames(std::string_view names);

// The module's configuration list: the count, the names text and the ids, as the reply carries
// them (the names and the ids absent when the reply did not carry them).
struct ConfigurationList {
  std::int32_t count = 0;
  std::optional<std::string> names;
  net::Array<std::int32_t> ids;

  // The list request to the node and its reply, read whatever the send gave. A reply that stops
  // right after a count of 0 is an empty store (its status word the result); one that stops before
  // its count, or a count of another value before its names or ids, is
  // kDmmConfigurationMapInconsistent.
  [[nodiscard]] std::int32_t Read(net::Link node);
  // Whether the reply is a list: a count of 0 (an empty store, whatever follows it), or a
  // positive count with both the names and the ids. A negative count is a malformed reply.
  bool WellFormed() const {
    return count == 0 || (count > 0 && names.has_value() && ids.data != nullptr);
  }
};

}  // namespace libdmm

class ImpDmmConfiguration : public LibDmmConfiguration {
 public:
  ImpDmmConfiguration(LibSession* session, ImpDmmState* state);

  // GetFunction raises kDmmConfigurationMissing when the descriptions hold no object of that
  // name, kDmmConfigurationMapInconsistent when it has no string "Function"; a function name the
  // driver does not know reads as 1. Not traced; while the descriptions are held it needs no
  // connection. get_Count, get_List and Exists fail with kDmmConfigurationMapInconsistent on a
  // list that is not well formed (a negative count among them); get_Count writes the count also
  // then. get_List gives the names text exactly as received, "" on failure.
#include "libzelk/libdmm/imp_dmm_configuration.inc"

  // The transducer type of a temperature configuration (the values of the DMM's TransducerType),
  // as GetFunction with the member "Transducer Type".
  std::int32_t GetTransducerType(const std::string& configName);

  // Reads the named configuration's description from the module again, in place of the one held
  // for that name: one saved since is found, one replaced answers as it is now, and one the module
  // refuses as unknown (kErrNoDmmConfiguration) or whose description does not name it is held as
  // none, so that the lookups raise kDmmConfigurationMissing. Any other failure (a link that is
  // gone or silent, a text that does not read, a second reply out of step) is raised and leaves
  // the descriptions held as they were: the caller learns nothing of the name from them, later
  // lookups of other names still answer. A warning in a reply is queued. One request (three when
  // a reply out of step is read past); not traced.
  void ReadDescription(const std::string& configName);

 private:
  // A request by name: traced with the name, checked, sent; a success that changes the module's
  // store (`drops_texts`) drops the descriptions.
  [[nodiscard]] std::int32_t ByName(std::string_view operation,
                                    const libdmm::request::ConfigurationRequest& request,
                                    const std::string& configName, bool drops_texts);
  // Reads every configuration's description into the held object; a failure raises and leaves
  // nothing held.
  std::int32_t LoadConfigurationTexts();
  // Asks for the named configuration's description and reads it into `read` (an object; what
  // follows the text's leading value is not read). A reply that names other configurations and
  // not this one answered an earlier request: the list of configurations, a request of another
  // code, reads past the reply of this one still to come, and the description is asked for once
  // more; kNetBadResponse when that reply is out of step too. kDmmConfigurationMapInconsistent
  // for a text that is not an object, the request's failure as it came. Neither raised nor
  // checked: a warning is returned.
  [[nodiscard]] std::int32_t AskDescription(const std::string& configName, nlohmann::json* read);
  // The string member `member` of the named configuration's description, mapped by `table`.
  std::int32_t LookUp(const std::string& configName, const char* member,
                      std::span<const libdmm::NamedValue> table);

  libdmm::DmmLink link_;
  std::optional<nlohmann::json> texts_;  // absent until read, and after every drop
  bool complete_ = false;                // texts_ holds every configuration the module listed
};
