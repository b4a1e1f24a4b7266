#include "libzelk/libdmm/imp_dmm_configuration.h"

#include <utility>

#include "libzelk/net/request.h"
#include "libzelk/session/entry.h"
#include "libzelk/status/status.h"
#include "libzelk/utils/kept_status.h"

using namespace libdmm;
using namespace libdmm::request;

namespace {

// The description's "Function" strings and the DMM's Function values.
constexpr NamedValue kFunctions[] = {
    {"DC Volts", 1},    {"AC Volts", 2},  {"DC Current", 3},         {"AC Current", 4},
    {"2W Ohms", 5},     {"4W Ohms", 101}, {"AC Plus DC Volts", 106}, {"AC Plus DC Current", 107},
    {"Frequency", 104}, {"Period", 105},  {"Temperature", 108},
};

// The description's "Transducer Type" strings and the DMM's TransducerType values.
constexpr NamedValue kTransducers[] = {
    {"Thermocouple", 1}, {"Thermistor", 2}, {"2W RTD", 3}, {"3W RTD", 1001}, {"4W RTD", 4},
};

// What a name outside its table reads as.
constexpr std::int32_t kUnknownName = 1;

// How often a description is asked for before a reply out of step fails the read.
constexpr int kDescriptionAsks = 2;

// Adds the members of the text's leading JSON value (what follows it is not read) to `into`, a
// member already there taking the later value. False, with `into` unchanged, when the text does
// not begin with an object.
bool MergeDescription(const std::string& text, nlohmann::json& into) {
  nlohmann::json value;
  nlohmann::detail::json_sax_dom_parser<nlohmann::json> builder(value, /*allow_exceptions=*/false);
  const bool parsed =
      nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json,
                                /*strict=*/false);
  if (!parsed || builder.is_errored() || !value.is_object()) return false;
  into.update(value);
  return true;
}

// Whether a description read names configurations, none of them `name`: the answer to an earlier
// request of the same code.
bool NamesAnother(const nlohmann::json& read, const std::string& name) {
  return !read.empty() && !read.contains(name);
}

}  // namespace

// ---- The configuration list and the id table ----

namespace libdmm {

std::vector<std::string> SplitConfigurationNames(std::string_view names) {
  std::vector<std::string> split;
  while (!names.empty()) {
    const std::size_t comma = names.find(',');
    const std::string_view piece = names.substr(0, comma);
    if (!piece.empty()) split.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    names.remove_prefix(comma + 1);
  }
  return split;
}

std::int32_t ConfigurationList::Read(net::Link node) {
  const net::CutWatch cuts;
  const std::int32_t status = net::SendThenReceive(node, kConfigurationList, &count, &names, &ids);
  if (status != kErrUnexpectedResponse) return status;
  // A reply that stopped after a count of 0 lists an empty store: nothing follows that count. One
  // that stopped before its count, or before the list of another count, holds no list.
  constexpr std::int32_t kThroughCount = 2;  // the status word and the count
  const std::optional<net::Cut>& cut = cuts.Last();
  if (cut && cut->reached >= kThroughCount && count == 0) return cut->status;
  return kDmmConfigurationMapInconsistent;
}

}  // namespace libdmm

std::int32_t ImpDmmState::RefreshConfigurationIds(LibSession& session) {
  configuration_ids.clear();
  ConfigurationList list;
  std::int32_t status = list.Read(net::Link{session.GetConnectionManager().GetClient(0), dmm_node});
  if (status < 0) return status;
  if (!list.WellFormed()) return kDmmConfigurationMapInconsistent;
  if (list.count == 0) return status;

  const std::vector<std::string> names = SplitConfigurationNames(*list.names);
  if (names.size() != static_cast<std::size_t>(list.ids.count)) {
    return kDmmConfigurationMapInconsistent;
  }
  // A name listed twice keeps its later id.
  for (std::size_t i = 0; i < names.size(); ++i)
    configuration_ids[names[i]] = list.ids.data.get()[i];
  return status;
}

std::int32_t ImpDmmState::FindConfigurationId(std::string_view name, std::int32_t* id) const {
  const auto it = configuration_ids.find(std::string(name));
  if (it == configuration_ids.end()) return kDmmConfigurationMissing;
  *id = it->second;
  return kSuccess;
}

// ---- ImpDmmConfiguration ----

ImpDmmConfiguration::ImpDmmConfiguration(LibSession* session, ImpDmmState* state)
    : link_(session, state, session::ClassName<ImpDmmConfiguration>()) {}

std::int32_t ImpDmmConfiguration::ByName(std::string_view operation,
                                         const ConfigurationRequest& request,
                                         const std::string& configName, bool drops_texts) {
  link_.Trace(operation, {link_.Log().FormatStringArg("configName", configName)});
  std::int32_t status = link_.CheckState();
  if (status >= 0) status = net::SendThenReceive(link_.Node(), request, configName);
  if (status >= 0 && drops_texts) texts_.reset();
  return link_.Finish(status);
}

std::int32_t ImpDmmConfiguration::Load(const std::string& configName) {
  return ByName("Load", kLoadConfiguration, configName, false);
}
std::int32_t ImpDmmConfiguration::Save(const std::string& configName) {
  return ByName("Save", kSaveConfiguration, configName, true);
}
std::int32_t ImpDmmConfiguration::Delete(const std::string& configName) {
  return ByName("Delete", kDeleteConfiguration, configName, true);
}

std::int32_t ImpDmmConfiguration::DeleteAll() {
  link_.Trace("DeleteAll");
  std::int32_t status = link_.CheckState();
  if (status >= 0) status = link_.SendThenReceive(kDeleteAllConfigurations);
  if (status >= 0) texts_.reset();
  return link_.Finish(status);
}

std::int32_t ImpDmmConfiguration::get_Count(std::int32_t* val) {
  std::int32_t status = link_.StartGet("get_Count", val);
  if (status < 0) return link_.Finish(status);
  ConfigurationList list;
  status = list.Read(link_.Node());
  if (status >= 0) {
    *val = list.count;
    if (!list.WellFormed()) status = kDmmConfigurationMapInconsistent;
  }
  return link_.Finish(status);
}

std::int32_t ImpDmmConfiguration::get_List(std::string* val) {
  std::int32_t status = link_.StartGet("get_List", val);
  if (val == nullptr) return link_.Finish(status);
  std::string text;
  if (status >= 0) {
    ConfigurationList list;
    status = list.Read(link_.Node());
    if (status >= 0 && !list.WellFormed()) {
      status = kDmmConfigurationMapInconsistent;
    } else if (status >= 0 && list.count > 0) {
      text = *list.names;
    }
  }
  *val = std::move(text);
  return link_.Finish(status);
}

bool ImpDmmConfiguration::Exists(const std::string& configName) {
  link_.Trace("Exists");
  // An uninitialised DMM holds no configuration: false, and nothing reported.
  if (link_.CheckState() < 0) return false;
  ImpDmmState& state = link_.State();
  const std::int32_t status = state.RefreshConfigurationIds(link_.Session());
  // A list that cannot be read is no answer; one that warns answers.
  if (status != kSuccess) (void)link_.Finish(status);  // raises a failure, queues a warning
  std::int32_t id = 0;
  return state.FindConfigurationId(configName, &id) >= 0;
}

std::int32_t ImpDmmConfiguration::LoadConfigurationTexts() {
  // Whatever happens below, nothing stale stays held: a load that fails part-way leaves no
  // descriptions, so the next lookup reads them all again.
  texts_.reset();
  std::int32_t status = link_.CheckState();
  if (status >= 0) {
    ConfigurationList list;
    status = list.Read(link_.Node());
    nlohmann::json all = nlohmann::json::object();
    for (const std::string& name : SplitConfigurationNames(list.names.value_or(""))) {
      if (status < 0) break;
      nlohmann::json read;
      utils::Keep(&status, AskDescription(name, &read));
      if (status >= 0) all.update(read);
    }
    if (status >= 0) {
      texts_ = std::move(all);
      complete_ = true;
    }
  }
  return link_.Finish(status);
}

std::int32_t ImpDmmConfiguration::AskDescription(const std::string& configName,
                                                 nlohmann::json* read) {
  std::int32_t status = kSuccess;
  for (int asked = 0; asked < kDescriptionAsks; ++asked) {
    if (asked > 0) {
      ConfigurationList past;
      utils::Keep(&status, past.Read(link_.Node()));
      if (status < 0) return status;
    }
    std::optional<std::string> text;
    const std::int32_t answer =
        net::SendThenReceive(link_.Node(), kConfigurationText, configName, &text);
    // A reply that stopped before its text is as unreadable as a success without one.
    if (answer == kErrUnexpectedResponse) return kDmmConfigurationMapInconsistent;
    if (answer < 0) return answer;
    *read = nlohmann::json::object();
    // A success without a text cannot be read either.
    if (!(text.has_value() && MergeDescription(*text, *read))) {
      return kDmmConfigurationMapInconsistent;
    }
    // The warning of a reply out of step is that of the request it answered.
    if (!NamesAnother(*read, configName)) return utils::KeptStatus(status, answer);
  }
  return kNetBadResponse;
}

void ImpDmmConfiguration::ReadDescription(const std::string& configName) {
  std::int32_t status = link_.CheckState();
  // Read into an object of its own: what is held changes only once the description has read.
  nlohmann::json read;
  if (status >= 0) status = AskDescription(configName, &read);
  if (status >= 0 || status == kErrNoDmmConfiguration) {
    if (!texts_) {
      texts_ = nlohmann::json::object();
      complete_ = false;
    }
    texts_->erase(configName);
    if (status >= 0) texts_->update(read);
    // The module holds none of that name, or describes none: the lookups raise that it is missing.
    if (!texts_->contains(configName)) (*texts_)[configName] = nullptr;
  }
  // What is held may be what the module no longer holds: no answer is given from it.
  if (status != kSuccess && status != kErrNoDmmConfiguration) {
    (void)link_.Finish(status);  // raises the read's failure, queues its warning
  }
}

std::int32_t ImpDmmConfiguration::LookUp(const std::string& configName, const char* member,
                                         std::span<const NamedValue> table) {
  std::int32_t status = kSuccess;
  // Descriptions read one by one answer for their names alone.
  if (!texts_ || (!complete_ && !texts_->contains(configName))) {
    status = LoadConfigurationTexts();  // raises on failure
  }

  std::int32_t result = 0;
  const auto entry = texts_->find(configName);
  if (entry == texts_->end() || !entry->is_object()) {
    status = kDmmConfigurationMissing;
  } else {
    const auto value = entry->find(member);
    if (value == entry->end() || !value->is_string()) {
      status = kDmmConfigurationMapInconsistent;
    } else {
      result = kUnknownName;
      const auto& name = value->get_ref<const std::string&>();
      for (const NamedValue& row : table) {
        if (row.name == name) result = row.value;
      }
    }
  }
  (void)link_.Finish(status);  // raises a failure; the result is the value
  return result;
}

std::int32_t ImpDmmConfiguration::GetFunction(const std::string& configName) {
  return LookUp(configName, "Function", kFunctions);
}

std::int32_t ImpDmmConfiguration::GetTransducerType(const std::string& configName) {
  return LookUp(configName, "Transducer Type", kTransducers);
}
