#include "libzelk/dcf/document_source.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "libzelk/status/status.h"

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

int32_t GetLibFilePath(std::string_view file_name, std::string* path) {
  const char* folder = std::getenv("ZELKLibs");
  if (folder == nullptr) return kErrSimulationEnvMissing;
  *path = LocalFolderSource::JoinPath(folder, file_name);
  return 0;
}

LoadStatus LocalFolderSource::FromEnvironment(const std::string& model,
                                              std::optional<LocalFolderSource>& source) {
  // The folder's path with its separator: an empty file name leaves the folder as the prefix
  // that every file name of the source is joined to.
  std::string folder;
  if (const int32_t code = GetLibFilePath("", &folder); code != 0) {
    return {code, "ZELKLibs is not set"};
  }
  source.emplace(std::move(folder), model);
  return {};
}

std::string LocalFolderSource::JoinPath(std::string_view folder, std::string_view file) {
  std::string path(folder);
  if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '/';
  path += file;
  return path;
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
