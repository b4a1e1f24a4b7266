/*
 * Turns the texts a DocumentSource delivers into one filled ModuleDefinition. A document is
 * fetched, charged against a byte budget shared by the whole module, parsed, checked for depth and
 * handed to the functions of reader.h. The module document goes first, because it supplies the
 * library names and the wanted ids by which later definitions are picked. The first failure ends
 * the load.
 */
#include "libzelk/dcf/loader.h"

#include <algorithm>
#include <string>

#include "libzelk/dcf/reader.h"
#include "libzelk/status/status.h"

namespace dcf {
namespace {

// The depth of the deepest element, walked without recursion: 1 for a lone root element.
int ElementDepth(const tinyxml2::XMLDocument& document) {
  // Stays 0 for a document without elements. The counter follows the pointer, up one on each
  // descent and down one on each climb: a root, its child and a grandchild count 1, 2, 3.
  int deepest = 0;
  int depth = 1;
  const tinyxml2::XMLElement* element = document.FirstChildElement();
  while (element != nullptr) {
    deepest = std::max(deepest, depth);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement()) {
      element = child;
      ++depth;
      continue;
    }
    // Up to the nearest ancestor with a next sibling; past the root, Parent() is the document.
    while (element != nullptr && element->NextSiblingElement() == nullptr) {
      // At the root ToElement() gives null for the document, which ends both loops.
      element = element->Parent()->ToElement();
      --depth;
    }
    if (element != nullptr) element = element->NextSiblingElement();
  }
  return deepest;
}

LoadStatus Malformed(const std::string& name, const std::string& what) {
  return {kErrConfigFileMalformed, name + ": " + what};
}

// Fetches and parses one document, counting its bytes against what the module's documents may
// hold together (`bytesLeft`).
LoadStatus FetchDocument(DocumentSource& source, const std::string& name, Document& document,
                         size_t& bytesLeft) {
  std::string text;
  LoadStatus status = source.Fetch(name, text);
  if (!status.ok()) return status;
  if (text.size() > bytesLeft) {
    return Malformed(name, "the module's documents together are larger than " +
                               std::to_string(kMaxModuleBytes) + " bytes");
  }
  // Charged before parsing: after a module document of 65,536 bytes, 32,768 of the 98,304 remain
  // for all libraries.
  bytesLeft -= text.size();
  return ParseDocument(name, text, document);
}

// Called after each document is read, so that the first excess noted is reported under the name of
// the document holding it.
LoadStatus CheckLimits(const std::string& name, const ModuleDefinition& definition) {
  if (definition.outOfRange.empty()) return {};
  return Malformed(name, definition.outOfRange);
}

const char* kNotDefinition = "the root element is not wyqSwitch";

}  // namespace

LoadStatus ParseDocument(const std::string& name, const std::string& text, Document& document) {
  // Checked here as well because callers can pass a text that came from no source.
  if (text.size() > kMaxDocumentBytes) {
    return Malformed(name, "larger than " + std::to_string(kMaxDocumentBytes) + " bytes");
  }
  static const std::string kTooDeep =
      "elements nest deeper than " + std::to_string(kMaxNestingDepth) + " levels";
  document.Parse(text.data(), text.size());
  if (document.ErrorID() == tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED) return Malformed(name, kTooDeep);
  if (document.Error()) return Malformed(name, document.ErrorStr());
  // The parser lets one more level through when its innermost element is an empty-element tag.
  if (ElementDepth(document) > kMaxNestingDepth) {
    document.Clear();
    return Malformed(name, kTooDeep);
  }
  return {};
}

LoadStatus LoadModuleDefinition(DocumentSource& source, ModuleDefinition& definition,
                                ModuleDocuments* documents) {
  size_t bytesLeft = kMaxModuleBytes;
  {
    Document document;
    LoadStatus status = FetchDocument(source, kModuleDocumentName, document, bytesLeft);
    if (!status.ok()) return status;
    // The order matters: the module content registers the wanted ids, and the definitions read
    // next are kept only if their id is among them.
    if (!ReadModuleDefinition(document, definition) ||
        !ReadLibraryDefinition(document, definition)) {
      return Malformed(kModuleDocumentName, kNotDefinition);
    }
    status = CheckLimits(kModuleDocumentName, definition);
    if (!status.ok()) return status;
    if (documents != nullptr) documents->isTemplate = IsTemplateDefinition(document);
  }
  if (definition.libraries.size() > kMaxLibraryDocuments) {
    return Malformed(
        kModuleDocumentName,
        "names more than " + std::to_string(kMaxLibraryDocuments) + " library documents");
  }
  // Only the module content adds to this set, so it does not change during the loop, and libraries
  // named inside a library are not followed.
  for (const std::string& library : definition.libraries) {
    Document document;
    LoadStatus status = FetchDocument(source, library, document, bytesLeft);
    if (!status.ok()) return status;
    if (!ReadLibraryDefinition(document, definition)) return Malformed(library, kNotDefinition);
    status = CheckLimits(library, definition);
    if (!status.ok()) return status;
  }
  return {};
}

}  // namespace dcf
