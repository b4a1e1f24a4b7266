// Definition documents read from a switch module's flash over the link.
//
// The files are opened through the mainframe's node, naming the module by its slot within the
// mainframe; each document is read whole and the file closed again.
#pragma once

#include <cstdint>
#include <string>

#include "libzelk/dcf/document_source.h"

struct NetClient;

namespace dcf {

class FlashSource final : public DocumentSource {
 public:
  // `mainframeNode`: the node index of the module's mainframe record; `slotInMainframe`: the
  // module's slot number modulo 100.
  FlashSource(NetClient* client, std::int32_t mainframeNode, std::int32_t slotInMainframe)
      : client_(client), node_(mainframeNode), slot_(slotInMainframe) {}

  // kErrConfigFileNotAvailable when the module does not open the file. A read that fails part-way
  // returns the link's status (a truncated document must not pass for a malformed one); a file
  // larger than kMaxDocumentBytes gives kErrConfigFileMalformed.
  LoadStatus Fetch(const std::string& name, std::string& text) override;

 private:
  NetClient* client_;
  std::int32_t node_;
  std::int32_t slot_;
};

}  // namespace dcf
