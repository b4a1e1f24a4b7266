// The bookkeeping of replies: which replies each node still owes and what an arriving one answers,
// the replies and markers kept for another node's receive, the fenced groups, and the sync
// requests the client sends on its own to keep a node's replies in step. Nothing here reads or
// writes the wire: net_operation.cpp does, and asks these functions what a reply is to whom.
#include <algorithm>
#include <chrono>
#include <ctime>

#include "libzelk/net/net_internal.h"

namespace net_internal {

using Kind = NetNode::OwedReply::Kind;

// ---- Time ----------------------------------------------------------------------------------

std::chrono::nanoseconds span_of(const NetTimeout& timeout) {
  return std::chrono::seconds(timeout.seconds) + std::chrono::nanoseconds(timeout.nanoseconds);
}

std::chrono::nanoseconds coarse_now() {
  timespec now{};
  (void)::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);  // cannot fail for this clock
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// ---- Owed replies --------------------------------------------------------------------------

std::size_t owed_position(const NetNode& node, std::uint64_t order) {
  std::size_t at = 0;
  while (at < node.owed.size() && node.owed[at].order != order) ++at;
  return at;
}

bool owes_reply(const NetNode& node, std::uint32_t reply_code) {
  return std::any_of(node.owed.begin(), node.owed.end(),
                     [reply_code](const NetNode::OwedReply& r) { return r.code == reply_code; });
}

// Takes the node's oldest marker out of the client's keeping.
void forget_oldest_marker(NetClient& client, NetNode& node) {
  const auto marker = std::find_if(client.kept.begin(), client.kept.end(), [&](const auto& kept) {
    return kept.dropped && kept.node == node.index;
  });
  if (marker == client.kept.end()) return;
  client.kept.erase(marker);
  --node.markers;
}

// Remembers that a request of the node carried `reply_code` (NetNode::carried).
void note_carried(NetNode& node, std::uint32_t reply_code) {
  auto& carried = node.carried;
  const auto at = std::lower_bound(carried.begin(), carried.end(), reply_code);
  if (at != carried.end() && *at == reply_code) return;
  if (carried.size() < kMostCarried) carried.insert(at, reply_code);
}

bool carried_before(const NetNode& node, std::uint32_t reply_code) {
  return std::binary_search(node.carried.begin(), node.carried.end(), reply_code);
}

void count_request(NetClient& client, NetNode& node, std::uint32_t reply_code) {
  if (node.owed.size() + node.markers >= kMostOwed) {
    if (!node.owed.empty()) {
      node.owed.pop_front();
    } else {
      forget_oldest_marker(client, node);
    }
  }
  note_carried(node, reply_code);
  node.owed.push_back(
      NetNode::OwedReply{reply_code, Kind::kAwaited, false, client.requests_queued++});
  if (!node.awaits_stamp) {
    node.connection->unstamped.push_back(&node);
    node.awaits_stamp = true;
  }
}

void stamp_sent(NetConnection& connection, std::chrono::nanoseconds now) {
  // A node's requests are queued and sent in order, so the replies not yet stamped are the newest.
  for (NetNode* node : connection.unstamped) {
    for (auto reply = node->owed.rbegin();
         reply != node->owed.rend() && reply->sent == NetNode::OwedReply::kNotSent; ++reply) {
      reply->sent = now;
    }
    node->awaits_stamp = false;
  }
  connection.unstamped.clear();
}

// Owes a possible copy of a reply of an ended group (NetNode::OwedReply::Kind::kCopy).
void owe_copy(NetClient& client, NetNode& node, std::uint32_t reply_code) {
  count_request(client, node, reply_code);
  node.owed.back().kind = Kind::kCopy;
}

// Lets go the owed replies ahead of the one at `end` that `gone` picks; returns where that reply
// stands then.
template <typename Pick>
std::size_t let_go_before(NetNode& node, std::size_t end, Pick gone) {
  const auto first = node.owed.begin();
  const auto last = first + static_cast<std::ptrdiff_t>(end);
  const auto kept = std::remove_if(first, last, gone);
  const auto now_at = static_cast<std::size_t>(kept - first);
  node.owed.erase(kept, last);
  return now_at;
}

// Lets go the possible copies owed ahead of the owed reply at `end`; returns where that reply
// stands then.
std::size_t expire_copies_before(NetNode& node, std::size_t end) {
  return let_go_before(node, end,
                       [](const NetNode::OwedReply& r) { return r.kind == Kind::kCopy; });
}

bool is_sync_reply(const NetClient& client, std::uint32_t reply_code) {
  return std::find(client.sync_codes.begin(), client.sync_codes.end(), ~reply_code) !=
         client.sync_codes.end();
}

// A reply of the group's request came: the node has answered past everything owed ahead of it. The
// possible copies owed there go, and so do the sync replies given up on there: if one still came,
// it would be a repeat (or, of the group's own sync code, a reply before any of the request's),
// which the group sets aside. Left owed, they would keep their sync requests from fencing the
// node's next groups.
void let_go_before_group_reply(const NetClient& client, NetNode& node, std::size_t end) {
  (void)let_go_before(node, end, [&client](const NetNode::OwedReply& r) {
    return r.kind == Kind::kCopy || (r.kind == Kind::kGivenUp && is_sync_reply(client, r.code));
  });
}

// Ends the node's group at the sync's reply, or once its time ran out after an early one: the
// node has answered past both requests and everything owed before them, all of which go. Owes a
// possible copy of both replies.
void close_group_answered(NetClient& client, NetNode& node, std::int32_t status) {
  NetNode::Group& group = *node.group;
  std::size_t last = owed_position(node, group.sync_order);
  if (last == node.owed.size()) last = owed_position(node, group.request_order);
  if (last < node.owed.size()) {
    node.owed.erase(node.owed.begin(), node.owed.begin() + static_cast<std::ptrdiff_t>(last + 1));
  }
  group.ended = true;
  group.status = status;
  owe_copy(client, node, group.reply_code);
  owe_copy(client, node, group.sync_reply_code);
}

Arrival count_arrival(NetClient& client, NetNode& node, std::uint32_t code) {
  auto& owed = node.owed;
  if (owed.empty()) return Arrival::kUnsolicited;
  // Usually the oldest is the one answered: the search ends at once and one request is taken off
  // the front, for a fraction of what the deque's general search and range erase cost.
  const std::size_t owing = owed.size();
  std::size_t answered = 0;
  while (answered < owing && owed[answered].code != code) ++answered;
  NetNode::Group* group = node.group && !node.group->ended ? &*node.group : nullptr;
  if (group != nullptr) {
    if (answered == owing) {
      if (carried_before(node, code)) return Arrival::kRepeat;
      answered = owed_position(node, group->sync_order);  // a corrupt code
    } else if (owed[answered].order == group->request_order) {
      ++group->replies;
      let_go_before_group_reply(client, node, answered);
      return Arrival::kInGroup;
    } else if (owed[answered].order == group->sync_order && group->replies == 0) {
      group->early_sync = true;
      return Arrival::kRepeat;
    }
    if (answered < owing && owed[answered].order == group->sync_order) {
      close_group_answered(client, node, group->replies > 0 ? 0 : kNetReplyMissing);
      return Arrival::kGroupEnd;
    }
  }
  if (answered == owing) answered = 0;
  const Kind kind = owed[answered].kind;
  for (std::size_t i = 0; i <= answered; ++i) owed.pop_front();
  if (kind == Kind::kCopy) return Arrival::kCopy;
  return kind == Kind::kAwaited ? Arrival::kAwaited : Arrival::kLate;
}

bool claim_misaddressed(NetClient& client, std::int32_t asked, const NetConnection& connection,
                        std::uint32_t code) {
  NetNode* node = client.node(asked);
  if (node == nullptr || node->connection != &connection || !owes_reply(*node, code)) return false;
  (void)count_arrival(client, *node, code);
  return true;
}

AwaitedReply oldest_awaited_reply(const NetClient& client, std::int32_t asked,
                                  std::uint32_t expected) {
  AwaitedReply oldest;
  const auto look_at = [&](NetNode& node) {
    const auto awaited = std::find_if(
        node.owed.begin(), node.owed.end(),
        [expected](const NetNode::OwedReply& r) { return !r.late() && r.code == expected; });
    if (awaited != node.owed.end() &&
        (oldest.reply == nullptr || awaited->order < oldest.reply->order)) {
      oldest = {&node, &*awaited};
    }
  };
  if (asked >= 0) {
    if (NetNode* node = client.node(asked)) look_at(*node);
    return oldest;
  }
  for (const auto& node : client.nodes) {
    if (node) look_at(*node);
  }
  return oldest;
}

const NetNode::OwedReply* give_up_awaited_reply(NetClient& client, std::int32_t asked,
                                                std::uint32_t expected, bool refused) {
  NetNode::OwedReply* oldest = oldest_awaited_reply(client, asked, expected).reply;
  if (oldest == nullptr) return nullptr;
  oldest->kind = Kind::kGivenUp;
  oldest->refused = refused;
  return oldest;
}

void let_go_copies_at_refusal(NetNode& node, std::uint64_t order) {
  (void)expire_copies_before(node, owed_position(node, order));
}

bool refusals_give_up(const NetClient& client) { return !client.sync_codes.empty(); }

// ---- Kept replies and markers --------------------------------------------------------------

void mark_dropped(NetClient& client, std::int32_t node, std::uint32_t code, std::int32_t status) {
  client.kept.push_back(NetKeptReply{node, code, false, true, status, {}});
  ++client.node(node)->markers;
}

std::deque<NetKeptReply>::iterator find_kept(NetClient& client, std::int32_t asked,
                                             std::uint32_t expected) {
  return std::find_if(client.kept.begin(), client.kept.end(), [&](const NetKeptReply& kept) {
    return asked >= 0 ? kept.node == asked : kept.code == expected;
  });
}

NetKeptReply take_kept(NetClient& client, std::deque<NetKeptReply>::iterator at) {
  NetKeptReply kept = std::move(*at);
  client.kept.erase(at);
  client.kept_bytes -= kept.cost();
  if (kept.dropped) --client.node(kept.node)->markers;
  return kept;
}

// ---- Fenced groups -------------------------------------------------------------------------

std::int32_t close_group(NetNode& target) {
  const std::int32_t status = target.group->status;
  target.group.reset();
  return status;
}

void give_up_group(NetClient& client, NetNode& target, std::int32_t failure) {
  NetNode::Group& group = *target.group;
  if (group.ended) return;
  if (group.early_sync && failure == kNetTimeout) {
    close_group_answered(client, target, group.replies > 0 ? kNetReplyInDoubt : kNetReplyMissing);
    return;
  }
  group.ended = true;
  group.status = group.replies > 0 && failure == kNetTimeout ? 0 : failure;
  std::size_t request = owed_position(target, group.request_order);
  if (failure == kNetTimeout) request = expire_copies_before(target, request);
  const std::size_t sync = owed_position(target, group.sync_order);
  if (sync < target.owed.size()) target.owed[sync].kind = Kind::kGivenUp;
  if (request == target.owed.size()) return;
  if (group.replies == 0) {
    target.owed[request].kind = Kind::kGivenUp;
  } else {
    target.owed.erase(target.owed.begin() + static_cast<std::ptrdiff_t>(request));
    owe_copy(client, target, group.reply_code);
  }
}

std::int32_t end_group(NetClient& client, NetNode& target, std::int32_t failure) {
  give_up_group(client, target, failure);
  return close_group(target);
}

NetTimeout group_time_left(const NetNode::Group& group) {
  const auto left = std::max(group.deadline - coarse_now(), std::chrono::nanoseconds(0));
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  return NetTimeout{static_cast<std::int32_t>(seconds.count()),
                    static_cast<std::int32_t>((left - seconds).count())};
}

// ---- Sync requests -------------------------------------------------------------------------

// Whether the sync request `sync` may go to the node with a request of `code`: it is another
// request, not `besides`, and the node does not owe its reply already (its reply must mark one
// place only).
bool sync_is_free(const NetNode& target, std::uint32_t sync, std::uint32_t code,
                  std::uint32_t besides) {
  return sync != code && sync != besides && !owes_reply(target, ~sync);
}

// The first of the client's sync requests that is free for a request of `code`, `besides` aside;
// 0 when none is.
std::uint32_t free_sync_code(const NetClient& client, const NetNode& target, std::uint32_t code,
                             std::uint32_t besides) {
  for (const std::uint32_t sync : client.sync_codes) {
    if (sync_is_free(target, sync, code, besides)) return sync;
  }
  return 0;
}

SyncAhead sync_code_for(const NetClient& client, const NetNode& target, std::uint32_t code) {
  if (target.owed.empty()) return {};  // the usual case: every earlier reply has come
  bool ambiguous = false;
  bool refused = false;  // a reply of the run that makes it ambiguous was given up for a refusal
  for (const NetNode::OwedReply& reply : target.owed) {
    if (reply.late() && reply.code == ~code) {
      ambiguous = true;
      refused = refused || reply.refused;
    } else if (ambiguous && is_sync_reply(client, reply.code) &&
               (reply.kind == Kind::kAwaited || reply.kind == Kind::kSyncAhead)) {
      ambiguous = false;
      refused = false;
    }
  }
  if (!ambiguous) return {};
  const std::uint32_t sync = free_sync_code(client, target, code, 0);
  return {sync, sync == 0 && refused};
}

bool leaves_no_fence(const NetClient& client, const NetNode& target, std::uint32_t code,
                     std::uint32_t ahead) {
  return free_sync_code(client, target, code, ahead) == 0;
}

std::uint32_t fence_code_for(const NetClient& client, NetNode& target, std::uint32_t code,
                             std::uint32_t besides) {
  const std::size_t count = client.sync_codes.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = (target.next_sync + i) % count;
    const std::uint32_t sync = client.sync_codes[at];
    if (!sync_is_free(target, sync, code, besides)) continue;
    target.next_sync = at + 1;
    return sync;
  }
  return 0;
}

}  // namespace net_internal
