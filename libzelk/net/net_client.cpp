// Clients: opening on an endpoint list, closing, flags, time-out and frame counts.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "libzelk/net/net_internal.h"

namespace {

// Parsed form of one endpoint text. A two-word text names no port, so the default set here stays
// in force.
struct Endpoint {
  std::string host;
  int port = net_protocol::kPort;
  int id = 0;
};

// Takes decimal digits with an optional minus sign; std::from_chars skips no blanks and accepts no
// plus sign. An overflowing number fails through the error code, and "12x" fails because the scan
// ends before the word does, although the value then already holds 12.
bool parse_number(std::string_view word, int* value) {
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), *value);
  return error == std::errc() && end == word.data() + word.size();
}

// Reads "host node" or "host port node". Every word must be whole: a text with more words or a
// number with trailing characters is refused rather than read in part.
std::int32_t parse_endpoint(const char* text, Endpoint* endpoint) {
  std::vector<std::string_view> words;
  std::string_view rest(text);
  constexpr std::string_view kBlanks = " \t\r\n\f\v";
  for (;;) {
    const auto start = rest.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    // The last word may have no blank after it; the search then gives npos, and the minimum cuts
    // that back to what remains.
    const auto end = std::min(rest.find_first_of(kBlanks), rest.size());
    words.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  if (words.size() != 2 && words.size() != 3) return kNetInvalidAddress;
  endpoint->host = std::string(words.front());
  if (words.size() == 3 && !parse_number(words[1], &endpoint->port)) return kNetInvalidAddress;
  if (!parse_number(words.back(), &endpoint->id)) return kNetInvalidAddress;
  // This range lets add_endpoint narrow the id to one byte without loss, and bounds a node-id
  // table to 256 slots.
  if (endpoint->id < 0 || endpoint->id > 0xff) return kNetInvalidAddress;
  return 0;
}

// The connection an endpoint shares: only one with the very same host text and port. (Matching a
// host text that merely contains the new one would send 10.0.0.1's traffic to 10.0.0.12.)
NetConnection* find_connection(NetClient& client, const Endpoint& endpoint) {
  for (auto& connection : client.connections) {
    if (connection->host == endpoint.host && connection->port == endpoint.port) {
      return connection.get();
    }
  }
  return nullptr;
}

// The answer comes from the node table alone, so remove_node has to empty the node's slot before
// it asks.
bool connection_in_use(const NetClient& client, const NetConnection* connection) {
  for (const auto& node : client.nodes) {
    if (node && node->connection == connection) return true;
  }
  return false;
}

// Removes a node and, with its last node, its connection.
void remove_node(NetClient& client, std::int32_t index) {
  NetNode* node = client.node(index);
  if (node == nullptr) return;
  NetConnection* connection = node->connection;
  // The slot may belong to another node: when register_node_ids removes an earlier duplicate, the
  // later node with the same id holds the slot and must stay in it.
  if (node->id < connection->nodes_by_id.size() && connection->nodes_by_id[node->id] == node) {
    connection->nodes_by_id[node->id] = nullptr;
  }
  if (client.current_node == index) client.current_node = -1;
  // A flush reaches the nodes it stamps through these raw pointers, so none may outlive the node
  // freed below.
  std::erase(connection->unstamped, node);
  // Replies kept for the node have nobody left to take them.
  for (auto kept = client.kept.begin(); kept != client.kept.end();) {
    if (kept->node != index) {
      ++kept;
      continue;
    }
    // The cost depends on the payload's size, so it is taken off before the erase destroys the
    // record. Markers cost 0 and leave the sum as it is.
    client.kept_bytes -= kept->cost();
    kept = client.kept.erase(kept);
  }
  // The slot is emptied rather than erased, so the indices of the other nodes stay valid. This
  // must precede the in-use check, which would otherwise still find this node.
  client.nodes[static_cast<std::size_t>(index)].reset();
  if (!connection_in_use(client, connection)) net_internal::drop_connection(client, connection);
}

// Creates the node (and, unless it can share one, the connection) of one endpoint entry.
std::int32_t add_endpoint(NetClient& client, NetHostEntry& entry, std::int32_t index) {
  Endpoint endpoint;
  // A text that fills the array without a terminator is longer than the maximum and is refused
  // here, before the parser reads on to a terminator.
  if (::strnlen(entry.text, sizeof entry.text) > kNetHostTextMax) return kNetInvalidAddress;
  const std::int32_t parsed = parse_endpoint(entry.text, &endpoint);
  if (parsed != 0) return parsed;
  try {
    NetConnection* connection = nullptr;
    if ((client.flags & kNetNeverShare) == 0) connection = find_connection(client, endpoint);
    bool made_connection = false;
    if (connection == nullptr) {
      auto fresh = std::make_unique<NetConnection>();
      fresh->host = endpoint.host;
      fresh->port = endpoint.port;
      connection = fresh.get();
      // Nodes can hold the raw pointer because the vector stores unique_ptrs: inserting or
      // rotating moves those, not the connection itself.
      client.connections.insert(client.connections.begin(), std::move(fresh));
      made_connection = true;
    }
    try {
      auto node = std::make_unique<NetNode>();
      node->connection = connection;
      node->id = static_cast<std::uint8_t>(endpoint.id);
      node->index = index;
      client.nodes[static_cast<std::size_t>(index)] = std::move(node);
    } catch (const std::bad_alloc&) {
      // A shared connection still serves earlier nodes, so just the one made by this call is
      // dropped.
      if (made_connection) net_internal::drop_connection(client, connection);
      throw;
    }
  } catch (const std::bad_alloc&) {
    return kNetNoMemory;
  }
  return 0;
}

// Registers every node in its connection's node-id table. When two endpoints on one connection
// carry the same node id the later one keeps it; the earlier ones fail as duplicates.
void register_node_ids(NetClient& client, const std::vector<NetHostEntry*>& entries,
                       NetHostList* failed) {
  for (auto& connection : client.connections) {
    int highest = -1;
    for (const auto& node : client.nodes) {
      if (node && node->connection == connection.get()) highest = std::max<int>(highest, node->id);
    }
    // A highest id of 5 gives six slots, 0 to 5; a connection without nodes gets -1 + 1 = 0 slots.
    connection->nodes_by_id.assign(static_cast<std::size_t>(highest + 1), nullptr);
  }
  std::vector<bool> duplicate(client.nodes.size(), false);
  // Counting down lets the last endpoint claim a slot first. With ids 3, 7, 3 on one connection,
  // index 2 takes slot 3, index 1 takes slot 7, and index 0 finds slot 3 filled and is marked.
  for (std::size_t i = client.nodes.size(); i-- > 0;) {
    NetNode* node = client.nodes[i].get();
    if (node == nullptr) continue;
    NetNode*& slot = node->connection->nodes_by_id[node->id];
    if (slot == nullptr) {
      slot = node;
    } else {
      duplicate[i] = true;
    }
  }
  // Entries and nodes share their index. A duplicate's connection survives its removal, since the
  // node that won the slot still uses it.
  for (std::size_t i = 0; i < client.nodes.size(); ++i) {
    if (!duplicate[i]) continue;
    entries[i]->status = kNetDuplicateEntry;
    net_host_move(entries[i], failed);
    remove_node(client, static_cast<std::int32_t>(i));
  }
}

std::int32_t open_client(NetClient** client, std::uint32_t flags, NetHostList* input,
                         NetHostList* ok, NetHostList* failed) {
  if (client == nullptr || input == nullptr || ok == nullptr || failed == nullptr) {
    return kNetInvalidClient;
  }
  // Both output lists are cleared below, so an input list that doubled as one would lose its
  // entries before they were read.
  if (input == ok || input == failed || ok == failed) return kNetInvalidClient;
  *client = nullptr;
  auto opened = std::make_unique<NetClient>();
  net_host_clear(ok);
  net_host_clear(failed);
  opened->flags = flags;
  // With this flag the client gets no nodes, and the input entries stay in their own list.
  if ((flags & kNetNoConnections) != 0) {
    *client = opened.release();
    return 0;
  }

  // The pointers are collected first because net_host_move rewrites an entry's next link, which
  // would lead a direct walk out of the input list.
  std::vector<NetHostEntry*> entries;
  for (NetHostEntry* e = net_host_first(input); e != nullptr; e = net_host_next(e)) {
    entries.push_back(e);
  }
  opened->nodes.resize(entries.size());

  for (std::size_t i = 0; i < entries.size(); ++i) {
    NetHostEntry& entry = *entries[i];
    entry.index = static_cast<std::int32_t>(i);
    entry.status = kNetNotInitialised;  // until its connection is decided
    // An entry without text succeeds with an empty node slot, so the indices of the entries after
    // it still match their input positions.
    if (entry.text[0] == '\0') {
      entry.status = 0;
      net_host_move(&entry, ok);
      continue;
    }
    const std::int32_t added = add_endpoint(*opened, entry, entry.index);
    if (added != 0) {
      entry.status = added;
      net_host_move(&entry, failed);
    } else {
      // This place is provisional: the status stays kNetNotInitialised until the connects are
      // done, and the entry may yet move to the failed list.
      net_host_move(&entry, ok);
    }
  }

  const std::int32_t connected = net_internal::connect_all(*opened);
  // A single connection's failure shows in its own status; a negative result here ends the whole
  // open. The unique_ptr then frees the client, and the caller's pointer stays null.
  if (connected < 0) return connected;

  register_node_ids(*opened, entries, failed);
  for (std::size_t i = 0; i < opened->nodes.size(); ++i) {
    const NetNode* node = opened->nodes[i].get();
    if (node == nullptr) continue;
    // Nodes on one connection succeed or fail together. The status is copied before remove_node,
    // which may free both the node and the connection.
    entries[i]->status = node->connection->status;
    if (entries[i]->status != 0) {
      net_host_move(entries[i], failed);
      remove_node(*opened, static_cast<std::int32_t>(i));
    }
  }
  *client = opened.release();
  return 0;
}

}  // namespace

// A result of 0 does not mean that the endpoints are usable, even if every one failed: the caller
// has to look at the failed list.
std::int32_t net_open(NetClient** client, std::uint32_t flags, NetHostList* input, NetHostList* ok,
                      NetHostList* failed) {
  // Memory running out anywhere fails the open as a whole; the half-made client is freed.
  return net_internal::guard_memory(
      [&] { return open_client(client, flags, input, ok, failed); });
}

std::int32_t net_close(NetClient* client) {
  if (client == nullptr) return kNetInvalidClient;
  delete client;
  return 0;
}

// The closed index is not reused, so closing it again gives kNetInvalidIndex.
std::int32_t net_close_node(NetClient* client, std::int32_t node) {
  if (client == nullptr) return kNetInvalidClient;
  if (client->node(node) == nullptr) return kNetInvalidIndex;
  remove_node(*client, node);
  return 0;
}

namespace {

// Setting and clearing share this check. A call that mixes in an open-only flag is refused whole
// and changes nothing, and a call with no bits at all is invalid.
std::int32_t check_flag_bits(const NetClient* client, std::uint32_t bits) {
  if (client == nullptr) return kNetInvalidClient;
  if ((bits & (kNetNoConnections | kNetNeverShare)) != 0) return kNetOpenOnlyFlag;
  if ((bits & (kNetDisabled | kNetSkipUnmatched)) == 0) return kNetInvalidCall;
  return 0;
}

}  // namespace

std::int32_t net_set_flags(NetClient* client, std::uint32_t bits) {
  const std::int32_t checked = check_flag_bits(client, bits);
  if (checked == 0) client->flags |= bits;
  return checked;
}

std::int32_t net_clear_flags(NetClient* client, std::uint32_t bits) {
  const std::int32_t checked = check_flag_bits(client, bits);
  if (checked == 0) client->flags &= ~bits;
  return checked;
}

std::uint32_t net_get_flags(const NetClient* client) {
  return client != nullptr ? client->flags : 0;
}

std::int32_t net_set_timeout(NetClient* client, const NetTimeout* timeout) {
  if (client == nullptr) return kNetInvalidClient;
  if (timeout == nullptr || timeout->seconds < 0 || timeout->nanoseconds < 0) {
    return kNetInvalidTime;
  }
  client->timeout = *timeout;
  return 0;
}

void net_get_timeout(const NetClient* client, NetTimeout* timeout) {
  if (client != nullptr && timeout != nullptr) *timeout = client->timeout;
}

std::int32_t net_set_sync_requests(NetClient* client, const std::uint32_t* codes,
                                   std::int32_t count) {
  if (client == nullptr) return kNetInvalidClient;
  if (count < 0 || (count > 0 && codes == nullptr)) return kNetInvalidBuffer;
  return net_internal::guard_memory([&] {
    // The new codes replace the old list as a copy, so the caller's array may go afterwards. A
    // count of 0 clears the list, also with a null pointer.
    client->sync_codes.assign(codes, codes + count);
    return 0;
  });
}

// Frames are counted per connection, so nodes that share one report the same number; -1 means
// there is no such node.
std::int32_t net_get_sent_count(const NetClient* client, std::int32_t node) {
  const NetNode* found = client != nullptr ? client->node(node) : nullptr;
  return found != nullptr ? found->connection->sent_frames : -1;
}

// Here -1 is also the connection's starting value, so it does not prove that the node is missing.
std::int32_t net_get_received_count(const NetClient* client, std::int32_t node) {
  const NetNode* found = client != nullptr ? client->node(node) : nullptr;
  return found != nullptr ? found->connection->received_frames : -1;
}

// A missing client or node gives false, not true.
bool net_connection_lost(const NetClient* client, std::int32_t node) {
  const NetNode* found = client != nullptr ? client->node(node) : nullptr;
  return found != nullptr && net_internal::carries_nothing_more(*found->connection);
}

std::int32_t net_flush(NetClient* client) {
  if (client == nullptr) return kNetInvalidClient;
  if (!client->send_pending) return 0;
  client->send_pending = false;
  return net_internal::guard_memory([client] {
    const std::int32_t result = net_internal::flush_all(*client);
    // What a failed send left in a buffer goes with the next flush, also one that no new request
    // starts (the receive of its reply).
    client->send_pending = std::any_of(client->connections.begin(), client->connections.end(),
                                       [](const auto& c) { return c->send_used > 0; });
    return result;
  });
}
