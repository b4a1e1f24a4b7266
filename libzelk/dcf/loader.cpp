#include "libzelk/dcf/loader.h"

#include <tinyxml.h>

#include <algorithm>
#include <string_view>

#include "libzelk/dcf/reader.h"
#include "libzelk/dcf/status.h"

namespace dcf {
namespace {

// Returns the index just past the first occurrence of the terminator at or after from, or npos.
size_t SkipPast(std::string_view text, size_t from, std::string_view terminator) {
  size_t at = text.find(terminator, from);
  return at == std::string_view::npos ? at : at + terminator.size();
}

// True when the elements of the text nest deeper than the limit. The scan follows tags only as
// far as nesting goes: comments, CDATA sections, declarations and quoted attribute values are
// stepped over so that a '<' or '>' inside them does not count.
bool NestsDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  size_t i = 0;
  while ((i = text.find('<', i)) != std::string_view::npos) {
    std::string_view rest = text.substr(i);
    if (rest.starts_with("<!--")) {
      i = SkipPast(text, i + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      i = SkipPast(text, i + 9, "]]>");
    } else if (rest.starts_with("<?")) {
      i = SkipPast(text, i + 2, "?>");
    } else if (rest.starts_with("<!")) {
      i = SkipPast(text, i + 2, ">");
    } else if (rest.starts_with("</")) {
      depth = std::max(0, depth - 1);
      i = SkipPast(text, i + 2, ">");
    } else {
      if (++depth > limit) return true;
      char quote = 0;
      size_t j = i + 1;
      for (; j < text.size(); ++j) {
        char c = text[j];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      if (j < text.size() && text[j - 1] == '/') --depth;  // an empty-element tag
      i = j;
    }
    if (i == std::string_view::npos) break;
  }
  return false;
}

LoadStatus Malformed(const std::string& name, const std::string& what) {
  return {kErrConfigFileMalformed, name + ": " + what};
}

// Fetches and parses one document.
LoadStatus FetchDocument(DocumentSource& source, const std::string& name,
                         TiXmlDocument& document) {
  std::string text;
  LoadStatus status = source.Fetch(name, text);
  if (!status.ok()) return status;
  return ParseDocument(name, text, document);
}

LoadStatus CheckLimits(const std::string& name, const ModuleDefinition& definition) {
  if (definition.outOfRange.empty()) return {};
  return Malformed(name, definition.outOfRange);
}

const char* kNotDefinition = "the root element is not wyqSwitch";

}  // namespace

LoadStatus ParseDocument(const std::string& name, const std::string& text,
                         TiXmlDocument& document) {
  if (text.size() > kMaxDocumentBytes) {
    return Malformed(name, "larger than " + std::to_string(kMaxDocumentBytes) + " bytes");
  }
  if (NestsDeeperThan(text, kMaxNestingDepth)) {
    return Malformed(name, "elements nest deeper than " + std::to_string(kMaxNestingDepth) +
                               " levels");
  }
  document.Parse(text.c_str());
  if (document.Error()) {
    return Malformed(name, std::string(document.ErrorDesc()) + " (line " +
                               std::to_string(document.ErrorRow()) + ", column " +
                               std::to_string(document.ErrorCol()) + ")");
  }
  return {};
}

LoadStatus LoadModuleDefinition(DocumentSource& source, ModuleDefinition& definition,
                                ModuleDocuments* documents) {
  {
    TiXmlDocument document;
    LoadStatus status = FetchDocument(source, kModuleDocumentName, document);
    if (!status.ok()) return status;
    if (!ReadModuleDefinition(document, definition) ||
        !ReadLibraryDefinition(document, definition)) {
      return Malformed(kModuleDocumentName, kNotDefinition);
    }
    status = CheckLimits(kModuleDocumentName, definition);
    if (!status.ok()) return status;
    if (documents != nullptr) documents->isTemplate = IsTemplateDefinition(document);
  }
  for (const std::string& library : definition.libraries) {
    TiXmlDocument document;
    LoadStatus status = FetchDocument(source, library, document);
    if (!status.ok()) return status;
    if (!ReadLibraryDefinition(document, definition)) return Malformed(library, kNotDefinition);
    status = CheckLimits(library, definition);
    if (!status.ok()) return status;
  }
  return {};
}

}  // namespace dcf
