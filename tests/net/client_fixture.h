// Opening a client on endpoint texts for a test, and reading back the endpoint lists.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "libzelk/net/net.h"

namespace net_test {

// The module-type request, the exchange most client tests make, and its reply's code.
inline constexpr std::uint32_t kModuleType = 0x7FFF0003;
inline constexpr std::uint32_t kModuleTypeReply = ~kModuleType;  // 0x8000FFFC

struct EntryView {
  std::string text;
  std::int32_t index;
  std::int32_t status;
  bool operator==(const EntryView&) const = default;
};

std::ostream& operator<<(std::ostream& out, const EntryView& entry);

// A client with its ok and failed lists; closed when the object goes.
struct OpenedClient {
  NetClient* client = nullptr;
  NetHostList ok;
  NetHostList failed;
  std::int32_t result = 0;

  OpenedClient() = default;
  OpenedClient(const OpenedClient&) = delete;
  OpenedClient& operator=(const OpenedClient&) = delete;
  ~OpenedClient() {
    if (client != nullptr) (void)net_close(client);
  }
};

std::unique_ptr<OpenedClient> OpenClient(const std::vector<std::string>& endpoints,
                                         std::uint32_t flags, NetTimeout timeout = {5, 0});

std::vector<EntryView> Entries(const NetHostList& list);

}  // namespace net_test
