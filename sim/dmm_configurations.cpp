#include "sim/dmm_configurations.h"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "sim/handlers.h"

namespace sim {

namespace {

using namespace dmm_code;
namespace refusal = dmm_configuration_status;

constexpr std::int32_t kTemperature = 108;

const char* FunctionName(std::int32_t function) {
  switch (function) {
    case 1:
      return "DC Volts";
    case 2:
      return "AC Volts";
    case 3:
      return "DC Current";
    case 4:
      return "AC Current";
    case 5:
      return "2W Ohms";
    case 101:
      return "4W Ohms";
    case 104:
      return "Frequency";
    case 105:
      return "Period";
    case 108:
      return "Temperature";
    default:
      return "Unknown";
  }
}

const char* TransducerName(std::int32_t type) {
  switch (type) {
    case 1:
      return "Thermocouple";
    case 2:
      return "Thermistor";
    case 3:
      return "2W RTD";
    case 1001:
      return "3W RTD";
    case 4:
      return "4W RTD";
    default:
      return "Unknown";
  }
}

// A setting of a saved configuration, as a whole number: the value saved, else the module's
// power-on value, else `fallback` for a setting the module does not keep.
std::int32_t SavedSetting(const DmmConfiguration& configuration, std::uint32_t get_code,
                          std::int32_t fallback) {
  NodeState node;
  node.properties = configuration.settings;
  const double value = DmmSetting(node, get_code);
  return value != 0.0 ? static_cast<std::int32_t>(value) : fallback;
}

// The name a request carries: refused when empty, holding a list separator, or too long.
std::int32_t CheckName(const std::string& name) {
  if (name.empty() || name.find_first_of(",;/") != std::string::npos) return refusal::kBadName;
  if (name.size() > DmmConfigurationStore::kMaxName) return refusal::kNameTooLong;
  return kStatusOk;
}

// The named configuration of the request, or null with the refusal set.
DmmConfiguration* Named(Call& call) {
  DmmConfiguration* found = DmmConfigurations(call.node_state).Find(call.args.Text());
  if (found == nullptr) call.status = refusal::kUnknown;
  return found;
}

struct ConfigurationRow {
  std::uint32_t code;
  Handler handler;
};

const ConfigurationRow kRows[] = {
    // Request "%a1": the name. Reply "%4". The settings as they are now, under a new id.
    {kSaveConfiguration,
     [](Call& call) {
       const std::string name = call.args.Text();
       DmmConfigurationStore& store = DmmConfigurations(call.node_state);
       call.status = CheckName(name);
       if (call.status == kStatusOk && store.Find(name) != nullptr) call.status = refusal::kExists;
       if (call.status == kStatusOk && store.saved.size() >= store.capacity) {
         call.status = refusal::kFull;
       }
       if (call.status != kStatusOk) return;
       store.saved.push_back(DmmConfiguration{name, store.next_id++, call.node_state.properties});
     }},
    // Request "%a1". Reply "%4". The saved settings become the module's.
    {kLoadConfiguration,
     [](Call& call) {
       if (const DmmConfiguration* found = Named(call))
         call.node_state.properties = found->settings;
     }},
    // Request "%a1". Reply "%4".
    {kDeleteConfiguration,
     [](Call& call) {
       if (const DmmConfiguration* found = Named(call)) {
         auto& saved = DmmConfigurations(call.node_state).saved;
         std::erase_if(saved, [&](const DmmConfiguration& c) { return &c == found; });
       }
     }},
    // Reply "%4".
    {kDeleteAllConfigurations,
     [](Call& call) { DmmConfigurations(call.node_state).saved.clear(); }},
    // Reply "%4 %4 %a1 %a4": the count, the names joined by commas (with their NUL) and the ids
    // in the same order.
    {kConfigurationList,
     [](Call& call) {
       const auto& saved = DmmConfigurations(call.node_state).saved;
       std::string names;
       std::vector<std::uint32_t> ids;
       for (const DmmConfiguration& c : saved) {
         if (!names.empty()) names += ',';
         names += c.name;
         ids.push_back(static_cast<std::uint32_t>(c.id));
       }
       call.out.I32(static_cast<std::int32_t>(saved.size())).Text(names).Array4(ids);
     }},
    // Request "%a1". Reply "%4 %a1": the description.
    {kConfigurationText,
     [](Call& call) {
       if (const DmmConfiguration* found = Named(call)) call.out.Text(DmmConfigurationText(*found));
     }},
};

}  // namespace

DmmConfiguration* DmmConfigurationStore::Find(std::string_view name) {
  const auto it =
      std::ranges::find_if(saved, [&](const DmmConfiguration& c) { return c.name == name; });
  return it == saved.end() ? nullptr : &*it;
}

const DmmConfiguration* DmmConfigurationStore::FindId(std::int32_t id) const {
  const auto it =
      std::ranges::find_if(saved, [&](const DmmConfiguration& c) { return c.id == id; });
  return it == saved.end() ? nullptr : &*it;
}

DmmConfigurationStore& DmmConfigurations(NodeState& node) {
  if (!node.dmm_configurations) node.dmm_configurations = std::make_shared<DmmConfigurationStore>();
  return *node.dmm_configurations;
}

std::string DmmConfigurationText(const DmmConfiguration& configuration) {
  const std::int32_t function = SavedSetting(configuration, kGetFunction, 1);
  nlohmann::json description = {{"Function", FunctionName(function)}};
  if (function == kTemperature) {
    description["Transducer Type"] =
        TransducerName(SavedSetting(configuration, kGetTransducerType, 4));
  }
  return nlohmann::json{{configuration.name, description}}.dump();
}

void AddDmmConfigurationHandlers(HandlerTable& table) {
  for (const ConfigurationRow& row : kRows) table.Add(Scope::kDmm, row.code, row.handler);
}

}  // namespace sim
