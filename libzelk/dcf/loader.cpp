#include "libzelk/dcf/loader.h"

#include <tinyxml.h>

#include <algorithm>
#include <string>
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

bool IsSpaceOrHigh(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// A "<" followed by this byte opens an element for the parser; after any other byte (not "/", "!"
// or "?") it opens an unknown node that runs to the next ">".
bool StartsElementName(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || byte == '_' ||
         byte >= 0x7F;
}

// The parser reads "<?" to the next ">", except that an XML declaration reads its quoted values
// whole. A value quoted after "=" that runs past that ">" leaves the declaration's end uncertain.
bool HasQuotedBracket(std::string_view text, size_t open, size_t close) {
  for (size_t i = open; i < close; ++i) {
    if (text[i] != '=') continue;
    size_t q = i + 1;
    while (q < close && IsSpaceOrHigh(text[q])) ++q;
    if (q >= close || (text[q] != '"' && text[q] != '\'')) continue;
    const size_t end = text.find(text[q], q + 1);
    if (end == std::string_view::npos || end > close) return true;
  }
  return false;
}

int LineOf(std::string_view text, size_t at) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

// What would keep the parser from reading the text safely: elements nested deeper than the limit
// (the parser recurses once per level), or a construct whose end the scan cannot tell; empty when
// none. The scan reads the text as the parser does, byte by byte: "<!--" runs to the next "-->",
// "<![CDATA[" to the next "]]>", an end tag, "<!", "<?" and a "<" that opens no element to the
// next ">", and a start tag to the next ">" outside its quoted attribute values. It may count
// deeper than the parser goes, never shallower.
std::string NestingProblem(std::string_view text, int limit) {
  int depth = 0;
  size_t i = 0;
  while ((i = text.find('<', i)) != std::string_view::npos) {
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("<!--")) {
      i = SkipPast(text, i + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      i = SkipPast(text, i + 9, "]]>");
    } else if (rest.starts_with("<?")) {
      const size_t close = text.find('>', i + 2);
      if (close != std::string_view::npos && HasQuotedBracket(text, i + 2, close)) {
        return "line " + std::to_string(LineOf(text, i)) + ": a \"<?\" holds a quoted \">\"";
      }
      i = close == std::string_view::npos ? close : close + 1;
    } else if (rest.starts_with("</")) {
      depth = std::max(0, depth - 1);
      i = SkipPast(text, i + 2, ">");
    } else if (rest.size() < 2 || !StartsElementName(rest[1])) {
      i = SkipPast(text, i + 1, ">");
    } else {
      if (++depth > limit) {
        return "elements nest deeper than " + std::to_string(limit) + " levels";
      }
      char quote = 0;
      size_t j = i + 1;
      for (; j < text.size(); ++j) {
        const char c = text[j];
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
  return {};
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
  // Parsed byte by byte, in the parser's legacy encoding: read as UTF-8 it would take the bytes
  // after a multi-byte lead as one character without looking at them, so a cut-short sequence
  // could hide a "<" or a quote from the nesting check. UTF-8 text passes through unchanged; only
  // a leading byte-order mark, which the legacy reading would not skip, is dropped.
  std::string_view body = text;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  if (std::string problem = NestingProblem(body, kMaxNestingDepth); !problem.empty()) {
    return Malformed(name, problem);
  }
  document.Parse(body.data(), nullptr, TIXML_ENCODING_LEGACY);  // body ends at text's NUL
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
