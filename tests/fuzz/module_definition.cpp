// Loads arbitrary definition documents and builds the topology of what loads: the text up to the
// first NUL byte is the module document, the rest every library document it names. A template
// module gets two boards whose keys come from the document's first bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libzelk/dcf/loader.h"
#include "libzelk/switch/switch_module_store.h"
#include "libzelk/switch/topology_builder.h"
#include "libzelk/utils/string_utils.h"

namespace {

class SplitSource final : public dcf::DocumentSource {
 public:
  SplitSource(std::string module, std::string library)
      : module_(std::move(module)), library_(std::move(library)) {}
  dcf::LoadStatus Fetch(const std::string& name, std::string& text) override {
    text = name == dcf::kModuleDocumentName ? module_ : library_;
    return {};
  }

 private:
  std::string module_;
  std::string library_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  SplitSource source(
      std::string(input.substr(0, split)),
      split == std::string_view::npos ? std::string() : std::string(input.substr(split + 1)));
  dcf::ModuleDefinition definition;
  dcf::ModuleDocuments documents;
  if (!dcf::LoadModuleDefinition(source, definition, &documents).ok()) return 0;

  if (documents.isTemplate) {
    std::vector<std::vector<std::int32_t>> boards(2);
    for (std::size_t i = 0; i < size && i < 26; ++i) boards[i / 13].push_back(data[i] % 8);
    if (!switching::ExpandRelayDefinitions(definition, boards).ok()) return 0;
  }

  // Two neighbouring slots of one graph, so that "_prev_" and "_next_" references meet.
  SwitchModuleStore store;
  switching::ChannelMap channels;
  switching::ConnectionList connections;
  switching::MultiwireChannelMap multiwire_channels;
  switching::MultiwireConnectionList multiwire_connections;
  std::vector<std::string> relay_names;
  for (std::int32_t slot : {3, 4}) {
    const std::string prefix = utils::slotPrefix(slot);
    switching::BuildRelayConnections(channels, connections, definition, {{"sig", 0}}, prefix, slot);
    switching::BuildMultiwireChannels(channels, multiwire_channels, multiwire_connections,
                                      definition, prefix);
  }
  switching::BuildRelayImages(switching::SlotImagesOf(store, 0), definition, relay_names, 3);
  return 0;
}
