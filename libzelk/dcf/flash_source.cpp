#include "libzelk/dcf/flash_source.h"

#include <iterator>

#include "libzelk/status/status.h"
#include "libzelk/utils/flash_stream.h"

namespace dcf {

LoadStatus FlashSource::Fetch(const std::string& name, std::string& text) {
  utils::iflashstream in;
  if (in.open(client_, node_, slot_, name.c_str()) == nullptr) {
    // An open whose reply stopped before its status word is no answer, no refusal: it fails as a
    // read cut short does.
    if (in.status() == kErrUnexpectedResponse) {
      return {kErrUnexpectedResponse, name + ": opening it on the module failed"};
    }
    return {kErrConfigFileNotAvailable,
            name + ": the module in slot " + std::to_string(slot_) + " does not open it"};
  }
  text.clear();
  char chunk[4096];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxDocumentBytes) {
      (void)in.close();  // the document is refused whatever the close says
      return {kErrConfigFileMalformed,
              name + ": larger than " + std::to_string(kMaxDocumentBytes) + " bytes"};
    }
  }
  const std::int32_t status = in.status();
  (void)in.close();  // the content is what counts; a failed close changes nothing of it
  if (status < 0) return {status, name + ": reading it from the module failed"};
  return {};
}

}  // namespace dcf
