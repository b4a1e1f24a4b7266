#include "libzelk/dcf/loader.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "libzelk/dcf/reader.h"
#include "libzelk/status/status.h"

namespace dcf {
namespace {

// How deep the parser would recurse on a text, found without parsing it: the parser recurses
// once per element level and has no limit of its own, so a text nesting too deep is refused before
// it reaches the parser. The scan follows the parser's reading wherever the parser reads on: names,
// attribute values quoted or bare, character references (which run to the next ';', across
// anything), comments, CDATA sections, declarations and other "<!" and "<?" constructs. Where the
// parser would stop with an error the scan may read on differently: the levels it counts beyond
// that point only add to a maximum the parser never reaches. The parser reads the text byte by byte
// (its legacy encoding), as the scan does.
class NestingScan {
 public:
  explicit NestingScan(std::string_view text) : t_(text) {}

  // The deepest level reached, counted up to limit + 1 at most.
  int Deepest(int limit) {
    std::vector<std::string_view> open;  // the names of the open elements
    int deepest = 0;
    for (;;) {
      if (open.empty()) {  // between the top-level nodes
        SkipWhite();
        if (!At("<")) return deepest;
      } else if (!At("<")) {  // text of an element
        ReadTextUntil("<");
        if (p_ >= t_.size()) return deepest;
        continue;
      } else if (At("</")) {
        p_ += 2;
        if (!At(open.back())) return deepest;  // a mismatched end tag stops the parser
        p_ += open.back().size();
        SkipWhite();
        if (!At(">")) return deepest;
        ++p_;
        open.pop_back();
        continue;
      }
      // A node starting at '<'.
      if (At("<?xml", /*ignore_case=*/true)) {
        ReadDeclaration();
      } else if (At("<!--")) {
        SkipPast("-->");
      } else if (At("<![CDATA[")) {
        SkipPast("]]>");
      } else if (p_ + 1 < t_.size() && IsNameStart(t_[p_ + 1])) {
        ++p_;
        std::size_t name_start = p_;
        ReadName();
        std::string_view name = t_.substr(name_start, p_ - name_start);
        deepest = std::max(deepest, static_cast<int>(open.size()) + 1);
        if (deepest > limit) return deepest;
        switch (ReadAttributes()) {
          case TagEnd::kEmpty: break;
          case TagEnd::kOpen: open.push_back(name); break;
          case TagEnd::kStop: return deepest;
        }
      } else {
        SkipPast(">");  // anything else starting with '<' is read to the next '>'
      }
    }
  }

 private:
  enum class TagEnd { kEmpty, kOpen, kStop };

  static bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  // Bytes from 127 up count as letters, as the parser counts them.
  static bool IsNameStart(char c) {
    return IsAsciiAlpha(c) || c == '_' || static_cast<unsigned char>(c) >= 127;
  }
  static bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
  }
  static bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }
  static char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

  bool At(std::string_view s, bool ignore_case = false) const {
    if (t_.size() - p_ < s.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
      char a = t_[p_ + i];
      char b = s[i];
      if (ignore_case ? Lower(a) != Lower(b) : a != b) return false;
    }
    return true;
  }

  void SkipWhite() {
    while (p_ < t_.size() && IsWhite(t_[p_])) ++p_;
  }

  void SkipPast(std::string_view end) {
    std::size_t at = t_.find(end, p_);
    p_ = at == std::string_view::npos ? t_.size() : at + end.size();
  }

  void ReadName() {
    while (p_ < t_.size() && IsNameChar(t_[p_])) ++p_;
  }

  // One character of text or of a quoted value: a character reference "&#...;" or "&#x...;" runs
  // to the next ';' when the parser accepts it; anything else is one byte.
  void ReadChar() {
    if (t_[p_] == '&' && p_ + 2 < t_.size() && t_[p_ + 1] == '#') {
      bool hex = t_[p_ + 2] == 'x';
      std::size_t semicolon = t_.find(';', p_ + (hex ? 3 : 2));
      if (semicolon != std::string_view::npos) {
        // The digits are those after the last 'x' (or '#') before the ';'.
        std::size_t q = semicolon - 1;
        bool digits = true;
        for (; t_[q] != (hex ? 'x' : '#'); --q) {
          char c = t_[q];
          bool digit = (c >= '0' && c <= '9') ||
                       (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
          if (!digit) {
            digits = false;
            break;
          }
        }
        if (digits) {
          p_ = semicolon + 1;
          return;
        }
      }
    }
    ++p_;
  }

  void ReadTextUntil(std::string_view end) {
    while (p_ < t_.size() && !At(end)) ReadChar();
  }

  // name = value, the value quoted or bare; false where the parser stops.
  bool ReadAttribute() {
    if (p_ >= t_.size() || !IsNameStart(t_[p_])) return false;
    ReadName();
    SkipWhite();
    if (!At("=")) return false;
    ++p_;
    SkipWhite();
    if (At("'") || At("\"")) {
      std::string_view quote = t_.substr(p_, 1);
      ++p_;
      ReadTextUntil(quote);
      if (p_ >= t_.size()) return false;
      ++p_;
      return true;
    }
    while (p_ < t_.size() && !IsWhite(t_[p_]) && t_[p_] != '/' && t_[p_] != '>') {
      if (t_[p_] == '\'' || t_[p_] == '"') return false;
      ++p_;
    }
    return true;
  }

  TagEnd ReadAttributes() {
    for (;;) {
      SkipWhite();
      if (p_ >= t_.size()) return TagEnd::kStop;
      if (At("/>")) {
        p_ += 2;
        return TagEnd::kEmpty;
      }
      if (At(">")) {
        ++p_;
        return TagEnd::kOpen;
      }
      if (!ReadAttribute()) return TagEnd::kStop;
    }
  }

  // "<?xml": read to the first '>' between its parts; version, encoding and standalone are read as
  // attributes, any other part up to white space or '>'.
  void ReadDeclaration() {
    p_ += 5;
    while (p_ < t_.size()) {
      if (At(">")) {
        ++p_;
        return;
      }
      SkipWhite();
      if (At("version", true) || At("encoding", true) || At("standalone", true)) {
        if (!ReadAttribute()) {
          p_ = t_.size();
          return;
        }
      } else {
        while (p_ < t_.size() && t_[p_] != '>' && !IsWhite(t_[p_])) ++p_;
      }
    }
  }

  std::string_view t_;
  std::size_t p_ = 0;
};

LoadStatus Malformed(const std::string& name, const std::string& what) {
  return {kErrConfigFileMalformed, name + ": " + what};
}

// Fetches and parses one document.
LoadStatus FetchDocument(DocumentSource& source, const std::string& name,
                         Document& document) {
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

LoadStatus ParseDocument(const std::string& name, const std::string& text, Document& document) {
  if (text.size() > kMaxDocumentBytes) {
    return Malformed(name, "larger than " + std::to_string(kMaxDocumentBytes) + " bytes");
  }
  // The parser reads up to the first NUL.
  if (text.find('\0') != std::string::npos) return Malformed(name, "the text holds a NUL byte");
  // Bytes pass through as they are, UTF-8 or not; a leading byte-order mark is no content.
  std::string_view content = text;
  if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
  if (NestingScan(content).Deepest(kMaxNestingDepth) > kMaxNestingDepth) {
    return Malformed(name, "elements nest deeper than " + std::to_string(kMaxNestingDepth) +
                               " levels");
  }
  document.Clear();
  document.ClearError();
  document.Parse(content.data(), nullptr, TIXML_ENCODING_LEGACY);
  if (document.Error()) {
    std::string what = document.ErrorDesc();
    if (document.ErrorRow() > 0) {
      what = "line " + std::to_string(document.ErrorRow()) + ", column " +
             std::to_string(document.ErrorCol()) + ": " + what;
    }
    document.Clear();
    return Malformed(name, what);
  }
  return {};
}

LoadStatus LoadModuleDefinition(DocumentSource& source, ModuleDefinition& definition,
                                ModuleDocuments* documents) {
  {
    Document document;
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
    Document document;
    LoadStatus status = FetchDocument(source, library, document);
    if (!status.ok()) return status;
    if (!ReadLibraryDefinition(document, definition)) return Malformed(library, kNotDefinition);
    status = CheckLimits(library, definition);
    if (!status.ok()) return status;
  }
  return {};
}

}  // namespace dcf
