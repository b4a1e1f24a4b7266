// Where a module's definition documents come from.
//
// On the instrument each switch module keeps "moduleDefinition.dcf" and the library documents it
// names in its own flash, which the driver reads over the link. When simulating, the documents are
// local files in the folder named by the environment variable ZELKLibs, the module document being
// the slot's model text followed by ".dcf". Loading works on whole texts through this interface,
// so the same code serves both and tests feed texts directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace dcf {

// The name under which a module keeps its own definition document.
inline constexpr char kModuleDocumentName[] = "moduleDefinition.dcf";

// The largest definition document accepted: 64 KiB, sized on what the costliest shape of document
// costs to read (bench/definition_cost.cpp measures the shapes). The parser compares each attribute
// of an element with every earlier one, so the cost grows with the square of an element's attribute
// count: one element holding as many attributes as fit (some 13,000) takes about half a second to
// parse, twice the size four times as long; no other shape takes more than a few milliseconds or
// a few megabytes. The simulated modules' documents are 0.8 to 7.6 KB; written in their style,
// a document at the limit holds about 300 multiplexer channels (a relay and a channel element
// each) or 500 matrix crosspoints. A template module keeps its relays in library documents.
inline constexpr size_t kMaxDocumentBytes = 64 * 1024;

// A status code with the text that says what happened and to which document. The switch module
// loader returns the code alone, without inserts, and writes the detail to the driver log.
struct LoadStatus {
  int32_t code = 0;
  std::string detail;

  bool ok() const { return code == 0; }
};

class DocumentSource {
 public:
  virtual ~DocumentSource() = default;

  // Reads the named document whole into text (at most kMaxDocumentBytes).
  virtual LoadStatus Fetch(const std::string& name, std::string& text) = 0;
};

// The path of a local definition file: the folder named by the environment variable ZELKLibs
// joined with the file name (LocalFolderSource::JoinPath). kErrSimulationEnvMissing (path
// untouched) when the variable is not set.
[[nodiscard]] int32_t GetLibFilePath(std::string_view file_name, std::string* path);

// Documents held in memory by name.
class TextSource final : public DocumentSource {
 public:
  void Add(const std::string& name, std::string text) { documents_[name] = std::move(text); }
  LoadStatus Fetch(const std::string& name, std::string& text) override;

 private:
  std::map<std::string, std::string> documents_;
};

// Documents in a local folder, for simulation.
class LocalFolderSource final : public DocumentSource {
 public:
  // folder: the folder's path as ZELKLibs gives it; model: the slot's model text.
  LocalFolderSource(std::string folder, std::string model);

  // A source on the folder named by ZELKLibs; kErrSimulationEnvMissing when it is not set.
  static LoadStatus FromEnvironment(const std::string& model,
                                    std::optional<LocalFolderSource>& source);

  // The module document is read from "<model>.dcf", every other name as it stands. A name that
  // could reach outside the folder (a path separator, "..", empty) is refused with
  // kErrConfigFileNotAvailable, as is a file that cannot be opened; a file larger than
  // kMaxDocumentBytes gives kErrConfigFileMalformed.
  LoadStatus Fetch(const std::string& name, std::string& text) override;

  // The folder joined with a file name: "/" between them unless the folder ends with "/" or "\"
  // (an empty folder does not, so it names the root).
  static std::string JoinPath(std::string_view folder, std::string_view file);

  // True for a plain file name that stays inside the folder.
  static bool IsPlainFileName(const std::string& name);

 private:
  std::string folder_;
  std::string model_;
};

}  // namespace dcf
