/*
 * Opens a client for a test and turns its host lists into values that gtest can compare and print.
 */
#include "tests/net/client_fixture.h"

namespace net_test {

std::unique_ptr<OpenedClient> OpenClient(const std::vector<std::string>& endpoints,
                                         std::uint32_t flags, NetTimeout timeout) {
  auto opened = std::make_unique<OpenedClient>();
  NetHostList input;
  for (const std::string& text : endpoints) net_host_add(&input, text.c_str());
  opened->result = net_open(&opened->client, flags, &input, &opened->ok, &opened->failed);
  // Set once the client exists, so the opening itself does not run under `timeout`; a null client
  // is still returned in its holder, with `result` for the caller to check.
  if (opened->client != nullptr) (void)net_set_timeout(opened->client, &timeout);
  return opened;
}

std::ostream& operator<<(std::ostream& out, const EntryView& entry) {
  // `std::hex` sticks to the stream: without `std::dec` the next entry's index 10 would print as
  // a.
  return out << '{' << '"' << entry.text << '"' << ", " << entry.index << ", 0x" << std::hex
             << static_cast<std::uint32_t>(entry.status) << std::dec << '}';
}

std::vector<EntryView> Entries(const NetHostList& list) {
  std::vector<EntryView> views;
  for (const NetHostEntry* e = net_host_first(&list); e != nullptr; e = net_host_next(e)) {
    // The text is copied into a string, so the views stay valid after the list goes.
    views.push_back({e->text, e->index, e->status});
  }
  return views;
}

}  // namespace net_test
