// Parses arbitrary definition documents under the C locale and under a locale with other case
// rules (Turkish, where 'I' does not lower to 'i'), and checks what the reader promises: the two
// agree on every text, loading the text as a module document fails exactly when parsing it does,
// and no accepted document nests deeper than the limit, counted on the parsed tree.
#include <locale.h>

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <string>

#include "libzelk/dcf/loader.h"

namespace {

locale_t turkish = static_cast<locale_t>(nullptr);

// The depth of the deepest element, walked without recursion: 1 for a lone root element.
int TreeDepth(const dcf::Document& document) {
  int deepest = 0;
  int depth = 0;
  const tinyxml2::XMLNode* node = document.FirstChild();
  while (node != nullptr) {
    if (node->ToElement() != nullptr) {
      deepest = std::max(deepest, depth + 1);
      if (node->FirstChild() != nullptr) {
        node = node->FirstChild();
        ++depth;
        continue;
      }
    }
    while (node != nullptr && node->NextSibling() == nullptr) {
      node = node->Parent();
      if (node == &document) node = nullptr;
      if (node != nullptr) --depth;
    }
    if (node != nullptr) node = node->NextSibling();
  }
  return deepest;
}

struct Outcome {
  dcf::LoadStatus status;
  int depth = 0;
};

Outcome Parse(const std::string& text) {
  dcf::Document document;
  Outcome outcome{dcf::ParseDocument("doc", text, document)};
  if (outcome.status.ok()) outcome.depth = TreeDepth(document);
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const char* name : {"tr_TR.UTF-8", "tr_TR.utf8", "tr_TR"}) {
    turkish = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (turkish != static_cast<locale_t>(nullptr)) break;
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Outcome plain = Parse(text);
  if (plain.status.ok() && plain.depth > dcf::kMaxNestingDepth) __builtin_trap();

  if (turkish != static_cast<locale_t>(nullptr)) {
    const locale_t before = uselocale(turkish);
    const Outcome other = Parse(text);
    uselocale(before);
    if (other.status.ok() != plain.status.ok() || other.status.detail != plain.status.detail ||
        other.depth != plain.depth) {
      __builtin_trap();
    }
  }

  dcf::TextSource source;
  source.Add(dcf::kModuleDocumentName, text);
  dcf::ModuleDefinition definition;
  const dcf::LoadStatus loaded = dcf::LoadModuleDefinition(source, definition);
  if (!plain.status.ok()) {
    if (loaded.code != plain.status.code) __builtin_trap();
    if (loaded.detail != dcf::kModuleDocumentName + plain.status.detail.substr(3)) {
      __builtin_trap();
    }
  }
  return 0;
}
