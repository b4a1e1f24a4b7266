#include "libzelk/dcf/document_source.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "libzelk/dcf/status.h"

namespace dcf {

LoadStatus TextSource::Fetch(const std::string& name, std::string& text) {
  auto found = documents_.find(name);
  if (found == documents_.end()) return {kErrConfigFileNotAvailable, name + ": no such document"};
  if (found->second.size() > kMaxDocumentBytes) {
    return {kErrConfigFileMalformed, name + ": larger than " + std::to_string(kMaxDocumentBytes) +
                                         " bytes"};
  }
  text = found->second;
  return {};
}

LocalFolderSource::LocalFolderSource(std::string folder, std::string model)
    : folder_(std::move(folder)), model_(std::move(model)) {}

LoadStatus LocalFolderSource::FromEnvironment(const std::string& model,
                                              std::optional<LocalFolderSource>& source) {
  const char* folder = std::getenv("ZELKLibs");
  if (folder == nullptr) return {kErrSimulationEnvMissing, "ZELKLibs is not set"};
  source.emplace(folder, model);
  return {};
}

std::string LocalFolderSource::JoinPath(const std::string& folder, const std::string& file) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + file;
  return folder + "/" + file;
}

bool LocalFolderSource::IsPlainFileName(const std::string& name) {
  return !name.empty() && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
         name.find("..") == std::string::npos;
}

LoadStatus LocalFolderSource::Fetch(const std::string& name, std::string& text) {
  // The module's model text comes from the instrument and library names from the documents:
  // neither may steer the read outside the folder.
  const std::string file = name == kModuleDocumentName ? model_ + ".dcf" : name;
  if (!IsPlainFileName(file)) {
    return {kErrConfigFileNotAvailable,
            "refused the name '" + file + "': it would leave the ZELKLibs folder"};
  }
  const std::string path = JoinPath(folder_, file);
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    return {kErrConfigFileNotAvailable, path + ": no such file"};
  }
  const auto size = std::filesystem::file_size(path, error);
  if (error) return {kErrConfigFileNotAvailable, path + ": " + error.message()};
  if (size > kMaxDocumentBytes) {
    return {kErrConfigFileMalformed, path + ": larger than " + std::to_string(kMaxDocumentBytes) +
                                         " bytes"};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return {kErrConfigFileNotAvailable, path + ": cannot be opened"};
  // Reads no more than the size checked above, even if the file grows meanwhile.
  text.assign(static_cast<size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (in.bad()) return {kErrConfigFileNotAvailable, path + ": read failed"};
  return {};
}

}  // namespace dcf
