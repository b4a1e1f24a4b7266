// The transport's records and the functions its source files share. Not for callers outside
// libzelk/net: they use net.h.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "libzelk/net/net.h"

// The instrument's status word for an unsupported operation is the transport's status of that name.
static_assert(kNetOperationNotSupported == ToStatus(net_protocol::kNotSupported));

struct NetNode {
  NetConnection* connection = nullptr;
  std::uint8_t id = 0;
  std::int32_t index = -1;

  // A reply this node still owes: the code it will carry, what it is to the node's receives, and
  // the place of its request among all the client's requests. Every kind but an awaited one is
  // dropped when it comes, so that it is never taken as the answer to a later request.
  struct OwedReply {
    enum class Kind : std::uint8_t {
      kAwaited,  // a receive waits for it, or will
      // A receive gave up on it, timed out or failed at a refused frame before it (`refused`), or
      // its fenced group's time ran out: it arrives late, if at all.
      kGivenUp,
      // The reply of a sync request sent ahead of a request with the code of a reply given up on
      // (sync_code_for): nobody waits for it, and once it comes, everything before it has come or
      // will not come.
      kSyncAhead,
      // A possible second coming of a reply of a fenced group that has ended: it is dropped if it
      // comes before the node's next reply (a reply of a later group lets it go too), and a new
      // group of its code lets it go (a copy that comes inside that group is one of its replies).
      kCopy,
    };
    std::uint32_t code = 0;
    Kind kind = Kind::kAwaited;
    // Set on a reply given up because its receive met a refused frame before it (not after a
    // time-out): the reply may have been that frame, and never come. Only a sync request's reply
    // can tell where it stands, so a request of its code that no sync request can go ahead of
    // cannot be placed (sync_code_for).
    bool refused = false;
    static constexpr std::chrono::nanoseconds kNotSent = std::chrono::nanoseconds::min();

    std::uint64_t order = 0;
    // When the write that carried its request went out whole (flush_all), on the monotonic clock;
    // kNotSent until then. A plain receive's waits for the reply end one client time-out after
    // it at the earliest (net_operation.cpp, WaitEnd).
    std::chrono::nanoseconds sent = kNotSent;

    bool late() const { return kind != Kind::kAwaited; }
  };

  // A fenced group (net_send_fenced_operation): a request whose reply may come more than once and
  // the sync request queued behind it. Until the sync's reply, every reply with the request's code
  // is one of the group's; the sync's reply ends it. Its waits for the replies' headers end
  // `deadline` after the request was queued, by the clock; a payload that stops half way is waited
  // for in idle slices of the time left when its receive began (GroupTimeout), and may end later.
  struct Group {
    std::uint32_t reply_code = 0;          // the request's reply code
    std::uint64_t request_order = 0;       // its owed entry
    std::uint32_t sync_reply_code = 0;     // the sync's reply code
    std::uint64_t sync_order = 0;          // its owed entry
    std::chrono::nanoseconds deadline{0};  // on the monotonic clock
    std::int32_t replies = 0;  // replies with the request's code so far, read or refused
    // Set when a reply of the sync's code came before any reply of the request's: a copy of an
    // earlier sync reply, or the sync's own reply after a lost answer. It does not end the group.
    bool early_sync = false;
    // Set once the sync's reply came (read, maybe kept for the group's receive) or the rest of the
    // group was given up: no more replies are the group's, and the group's receive that meets the
    // end returns `status`.
    bool ended = false;
    std::int32_t status = 0;
  };
  // Oldest first: one entry per request queued to the node, taken off as replies arrive. A node
  // answers its requests in the order they came, so a reply for a later entry means the earlier
  // ones were never answered (the instrument dropped them) and will not come any more.
  std::deque<OwedReply> owed;
  // The node's markers among the client's kept replies (NetKeptReply::dropped): counted with its
  // owed replies against their bound.
  std::size_t markers = 0;
  // The group whose replies are still to come, if any.
  std::optional<Group> group;
  // The reply codes the node's requests carried, sorted (at most kMostCarried): while a group is
  // open, a reply of one of these codes that no entry owes is a repeat of one that came before.
  std::vector<std::uint32_t> carried;
  // Which of the client's sync requests the node's next group takes: they take them in turn, so
  // that a copy of one group's sync reply cannot end the next group.
  std::size_t next_sync = 0;
  // A request sent alone where a group would go (a fenced send that found no sync request free),
  // or a sync request sent alone and awaited before a group: the waits for its reply's header end
  // by the clock, one client time-out after it was queued, as a group's waits do.
  struct LoneRequest {
    std::uint64_t order = 0;               // its owed entry
    std::chrono::nanoseconds deadline{0};  // on the monotonic clock
  };
  std::optional<LoneRequest> lone;
  // Set while the node is in its connection's list of nodes whose newest owed replies wait for
  // the time of the flush that sends their requests (NetConnection::unstamped).
  bool awaits_stamp = false;
};

// A reply that came while a receive waited for another node of its connection, and that its own
// node still awaited: held here, outside the connection's receive buffer, until that node's next
// receive takes it (or a receive for any node that wants its code). A reply that could not be kept
// (the bound on kept bytes was reached, or the link failed while it was read) leaves a marker in
// its place: its node and code without a payload, and the status the receive it was due to fails
// with instead of taking the reply after it (kNetReplyDropped for the bound, else the link's).
struct NetKeptReply {
  std::int32_t node = -1;
  std::uint32_t code = 0;
  bool has_payload = false;
  bool dropped = false;               // a marker
  std::int32_t status = 0;            // a marker's failure
  std::vector<std::uint8_t> payload;  // the payload frame's bytes, the status word first

  // What it counts against the client's bound on kept bytes: its payload and a share for the
  // record itself, so that replies without a payload are bounded too. Markers are bounded by
  // count instead (NetNode::markers).
  std::size_t cost() const { return dropped ? 0 : cost_of(payload.size()); }
  static constexpr std::size_t cost_of(std::size_t payload_bytes) { return payload_bytes + 64; }
};

struct NetConnection {
  std::string host;
  int port = 0;
  int fd = -1;

  std::array<std::uint8_t, kNetBufferSize> send_buffer{};
  int send_used = 0;

  std::array<std::uint8_t, kNetReceiveBufferSize> receive_buffer{};
  int receive_position = 0;  // first unread byte
  int receive_unread = 0;    // unread bytes from receive_position on

  std::int32_t sent_frames = 0;
  std::int32_t received_frames = -1;

  int fairness = 0;

  // The frame being read: payload bytes not yet consumed, and the node index it belongs to.
  std::int32_t frame_remaining = 0;
  std::int32_t frame_node = -1;

  std::int32_t status = 0;  // last send or connect failure

  // Replies refused in a row (for their tag, or a frame dropped for its length); an in-step reply
  // sets it back to 0. At the second, when that one is an otherwise well-formed reply of an owed
  // code refused for its tag, the frame count is out of step for good: the connection is given up.
  int refusals = 0;

  // The last reply read in step: a reply that comes again byte for byte, with this tag and code
  // from this node, is a copy of it (node -1: none yet). `frame` is the frame count at its header
  // frame: the copies dropped since are bounded by the frames read after it.
  struct LastReply {
    std::int32_t node = -1;
    std::uint16_t tag = 0;
    std::uint32_t code = 0;
    std::int32_t frame = 0;
  };
  LastReply last_reply;

  // When bytes last came from the socket (read_bytes), on the monotonic clock. While a receive
  // waits for the rest of a frame that has begun, the bytes it holds of it are the newest, so this
  // is when the frame's last byte came: a plain receive waits for the rest of a header one client
  // time-out after it at least (net_operation.cpp, WaitEnd::header_end).
  std::chrono::nanoseconds read_at = std::chrono::nanoseconds::min();
  // When the last reply that the connection owed came whole (the read of its last bytes): an
  // awaited one, one kept for another node's receive, one given up on or a fenced group's. A plain
  // receive's waits end one client time-out after it at the earliest, so a mainframe that answers
  // slowly but keeps answering is waited for. Replies that answer no request, copies and refused
  // frames do not move it.
  std::chrono::nanoseconds replied_at = std::chrono::nanoseconds::min();
  // The nodes whose requests were queued since the connection's last flush that sent everything
  // (NetNode::awaits_stamp): that flush stamps their owed replies with its time (stamp_sent), so
  // a flush costs the requests it sends and not every reply owed.
  std::vector<NetNode*> unstamped;

  // Set when a request was cut off half written (the frames on the link can never be completed),
  // or when a frame came that is not a frame (the framing of what follows cannot be trusted): the
  // connection is given up for good (socket closed, nothing buffered) and every later exchange on
  // its nodes fails with kNetConnectionLost.
  bool broken = false;

  std::vector<NetNode*> nodes_by_id;  // indexed by node id

  NetConnection() = default;
  ~NetConnection();
  NetConnection(const NetConnection&) = delete;
  NetConnection& operator=(const NetConnection&) = delete;

  int send_free() const { return kNetBufferSize - send_used; }
  const std::uint8_t* unread() const { return receive_buffer.data() + receive_position; }
  void consume(int bytes) {
    receive_position += bytes;
    receive_unread -= bytes;
    if (receive_unread == 0) receive_position = 0;
  }
  // Moves the unread bytes to the start of the receive buffer.
  void compact();
};

struct NetClient {
  std::uint32_t flags = 0;
  // The node table: one slot per endpoint given to open, empty for endpoints without a node.
  std::vector<std::unique_ptr<NetNode>> nodes;
  // The connections in their service order (the waits rotate it).
  std::vector<std::unique_ptr<NetConnection>> connections;
  std::int32_t current_node = -1;
  bool send_pending = false;
  NetTimeout timeout{25, 0};
  // Read-only requests without arguments that every node answers, sent on the client's own to
  // bring a node back in step after a time-out (net_set_sync_requests).
  std::vector<std::uint32_t> sync_codes;
  // Requests queued so far: numbers the owed replies in the order their requests were queued.
  std::uint64_t requests_queued = 0;
  // Replies kept for the receives of their nodes, oldest first, and the bytes they hold (bounded).
  std::deque<NetKeptReply> kept;
  std::size_t kept_bytes = 0;

  NetNode* node(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= nodes.size()) return nullptr;
    return nodes[static_cast<std::size_t>(index)].get();
  }
};

namespace net_internal {

// The most bytes a client keeps of replies that wait for their nodes' receives. A reply that would
// go past it is dropped as it comes and leaves a marker in its place: the receive it was due to
// fails at once with kNetReplyDropped, and the node's later receives take their own replies.
inline constexpr std::size_t kMostKeptBytes = std::size_t{1} << 20;

// Requests queued to a node that never reads its replies are not remembered without end: a node's
// owed replies and its markers together are bounded. A request queued past the bound forgets the
// node's oldest owed reply (which, if it comes, is counted as the next owed reply of its code), or,
// when the node owes none, its oldest marker: the node's receives then run one reply ahead, one of
// them taking the reply to the request after its own, and the last waiting in vain.
inline constexpr std::size_t kMostOwed = 4096;

// The most reply codes a node remembers its requests carried (NetNode::carried). The driver's
// requests carry a few hundred codes; past the bound a new code is not remembered, and a repeat of
// its reply in a group counts as a corrupt code.
inline constexpr std::size_t kMostCarried = 1024;

// The field sizes that can be packed: the size digit of a format item is 1 to 9, but only these
// widths travel.
constexpr bool is_packable_size(std::int32_t size) {
  return size == 1 || size == 2 || size == 4 || size == 8;
}

// Runs the body of a transport function behind the C-style interface. The records and the waits
// allocate (tables, poll lists); running out of memory there must end the call with a status,
// not with an exception through the caller's C-style code.
template <typename Body>
[[nodiscard]] std::int32_t guard_memory(Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
    return kNetNoMemory;
  }
}

// A copy of a client's time-out, spent in 250 ms slices.
class WaitBudget {
 public:
  explicit WaitBudget(const NetTimeout& timeout) : left_(timeout) {}
  // Takes one idle slice off the budget.
  void spend_slice();
  bool expired() const { return left_.seconds <= 0 && left_.nanoseconds <= 0; }

 private:
  NetTimeout left_;
};

inline constexpr int kSliceMilliseconds = 250;

// Maps an errno value to a transport status code.
[[nodiscard]] std::int32_t map_errno(int error);

// Starts a non-blocking connect of one connection: 0 connected, kNetWouldBlock in progress, or the
// failure (the socket is then closed). A connected socket blocks in its reads, one slice at most.
[[nodiscard]] std::int32_t start_connect(NetConnection& connection);
// Starts and completes the connects of all the client's connections, leaving each connection's
// status. Returns how many connected, or the failure of the wait itself.
[[nodiscard]] std::int32_t connect_all(NetClient& client);

// Reads from a connection's socket into `buffer` until at least `minimum` bytes arrived (taking up
// to `maximum` whenever more is there). Each read returns what is there at once, or waits up to one
// slice for bytes to come, counted against `budget`; once the budget is spent (a time-out of
// {0, 0} from the start) a read only takes what is there. Returns 0, kNetTimeout when the budget
// ran out first, kNetConnectionLost when the peer closed, or another read error; `received` tells
// how many bytes arrived in any case. A read that brings bytes notes its time
// (NetConnection::read_at).
[[nodiscard]] std::int32_t read_bytes(NetConnection& connection, std::uint8_t* buffer, int minimum,
                                      int maximum, WaitBudget& budget, int* received);

// Reads until `bytes` (at most the buffer size) unread bytes are in the connection's receive
// buffer, taking whatever else the socket holds too. One wait with its own copy of the time-out. 0,
// kNetTimeout, or a read error.
[[nodiscard]] std::int32_t read_more(NetConnection& connection, int bytes,
                                     const NetTimeout& timeout);

// Makes `bytes` unread bytes available in the connection's receive buffer (see read_more). Most
// calls find them there already, and return at once.
[[nodiscard]] inline std::int32_t fill(NetConnection& connection, int bytes,
                                       const NetTimeout& timeout) {
  if (connection.receive_unread >= bytes) return 0;
  return read_more(connection, bytes, timeout);
}

// A connection with data to read, in service order; null when `deadline` (on the monotonic clock)
// passes first. Once it has passed, one look without waiting still finds a connection whose bytes
// have come.
NetConnection* wait_readable(NetClient& client, std::chrono::nanoseconds deadline);

// Sends the buffered output of every connection. 0, kNetTimeout, a wait failure,
// kNetConnectionLost when a connection was lost (its unsent bytes are dropped), or
// kNetCheckEachNode when another send failed. Each connection's status tells how it fared. A
// connection whose bytes all went stamps the replies owed for its requests with the time
// (stamp_sent).
[[nodiscard]] std::int32_t flush_all(NetClient& client);

// Flushes the client so that `bytes` fit into the connection's send buffer. A failure of another
// connection is not this connection's: once its own bytes went out, 0.
[[nodiscard]] std::int32_t make_room(NetClient& client, NetConnection& connection, int bytes);

// Closes and frees a connection that no node uses any more.
void drop_connection(NetClient& client, NetConnection* connection);

// Whether the connection can carry nothing more: given up (NetConnection::broken), without a
// socket, or closed by the peer or reset, as a look at the socket without reading from it shows.
// Bytes the peer sent before it closed are still to be read, and hide the close until they are.
bool carries_nothing_more(const NetConnection& connection);

// Gives up a connection whose framing is broken, either way: closes its socket, drops what it
// holds buffered and marks it lost. Its nodes stay; the client's other connections go on.
void break_connection(NetClient& client, NetConnection& connection);

// ---- The bookkeeping of replies (net_replies.cpp) --------------------------------------------

std::chrono::nanoseconds span_of(const NetTimeout& timeout);
// The monotonic time to the clock's tick (a few milliseconds). Every receive reads it once, for a
// bound that needs no finer grain, at a fraction of the cost of the precise clock.
std::chrono::nanoseconds coarse_now();

// What a reply is to its node: the answer to a request still awaited, one the caller gave up on
// (or a sync reply nobody waits for), one that answers no request at all, one of the replies of
// the node's fenced group, the sync reply that ends that group, a reply that the open group sets
// aside without counting it (a repeat of a reply that came before, or a reply of the sync's code
// before any of the request's), or the possible copy of a reply of an ended group.
enum class Arrival { kAwaited, kLate, kUnsolicited, kInGroup, kGroupEnd, kRepeat, kCopy };

// The position of the owed reply with that place among the node's requests; the end when it is
// not owed any more.
std::size_t owed_position(const NetNode& node, std::uint64_t order);
// Whether the node owes a reply with that code, of any kind.
bool owes_reply(const NetNode& node, std::uint32_t reply_code);
// Counts a request's reply as owed by its node. At the bound on what the node owes, the oldest
// owed reply is forgotten first, or, when the node owes none, its oldest marker.
void count_request(NetClient& client, NetNode& node, std::uint32_t reply_code);
// Stamps the replies owed for the requests queued to the connection since its last whole flush
// with the time `now`, at which their write went out whole.
void stamp_sent(NetConnection& connection, std::chrono::nanoseconds now);
// The owed reply a plain receive of `expected` from the node asked for waits for, and its node:
// the oldest reply with that code still awaited (for any node, the one whose request was queued
// first), the one a time-out gives up. Null when none is awaited.
struct AwaitedReply {
  NetNode* node = nullptr;
  NetNode::OwedReply* reply = nullptr;
};
AwaitedReply oldest_awaited_reply(const NetClient& client, std::int32_t asked,
                                  std::uint32_t expected);
// Whether a reply is one that its node's receive still waits for: kept when another node's receive
// reads it.
inline bool awaited(Arrival arrival) {
  return arrival == Arrival::kAwaited || arrival == Arrival::kInGroup ||
         arrival == Arrival::kGroupEnd;
}
// Whether a reply that arrived so answers a request of its node (NetConnection::replied_at).
inline bool answers_request(Arrival arrival) {
  return awaited(arrival) || arrival == Arrival::kLate;
}
// Counts a reply with `code` as arrived from the node. It answers the oldest owed request that
// carries its code; requests owed before that one were never answered and are forgotten, since the
// node answers in order. A reply with a code that nothing owed carries (a corrupt one) answers the
// oldest request.
//
// While the node's group is open:
// - a reply with the group's code that no older given-up reply claims is one of the group's and is
//   not counted (more may come); the possible copies owed ahead of the group go with it, and so do
//   the sync replies given up on ahead of it (the node answered past them);
// - the sync's reply ends the group and counts for both requests and every one before them, but
//   only after a reply of the group's: one that comes before any is set aside (kRepeat), since it
//   is a copy of an earlier sync reply or the sync's own after a lost answer, which only the
//   group's deadline tells apart (give_up_group);
// - a reply of a code that no entry owes and that the node's requests carried before is a repeat
//   and set aside; one of any other code nothing owes is a corrupt one and stands for the sync's
//   reply, never for the group's request.
// The group's end owes a possible copy of each of its two replies.
Arrival count_arrival(NetClient& client, NetNode& node, std::uint32_t code);
// A reply that came with the node id of no node, or of a node that awaits nothing, while the node
// asked for awaits a reply with its code on the same connection, was most likely that node's reply
// with its node id gone wrong. It is counted as that reply, though not taken as the answer, so that
// the node's next reply with that code is not taken for it. Whether it was. With sync requests set,
// a reply of no node's id is not claimed: it is refused and gives the reply waited for up
// (give_up_unanswered), which holds also when the real reply comes after it.
bool claim_misaddressed(NetClient& client, std::int32_t asked, const NetConnection& connection,
                        std::uint32_t code);
// After a time-out, or a refused frame before its reply (give_up_unanswered), the caller has given
// up on the one reply it waited for: the oldest reply with
// the expected code still awaited from the node asked for (for any node, the one whose request was
// queued first). It is dropped when it comes; the replies owed for other requests are still
// awaited, so a reply that is merely late costs its own receive and no other. `refused` marks a
// reply given up because its receive met a refused frame (NetNode::OwedReply::refused). The reply
// given up, or null when none was awaited.
const NetNode::OwedReply* give_up_awaited_reply(NetClient& client, std::int32_t asked,
                                                std::uint32_t expected, bool refused);
// A frame of the node refused in a plain receive is the node's next frame: the possible copies
// (Kind::kCopy) the node owes ahead of the reply at `order` go, as they go when the node's next
// reply is counted. Left owed, the copy of a group's sync reply would hold its sync request
// through the refusal, and after a second one no sync request would be free to place a request.
void let_go_copies_at_refusal(NetNode& node, std::uint64_t order);
// Whether a refusal in a plain receive (a frame refused for its tag or length) answers no request
// and gives up the reply the receive waited for: with sync requests set, which place a request of
// that reply's code behind a sync reply. A client without them keeps the older rule: the refused
// frame counts as the oldest reply its node owes of its code (or, of none, its oldest), and nothing
// is given up, so its receives can fall one reply behind after a misframed reply.
bool refusals_give_up(const NetClient& client);

// Leaves a marker for a reply its node awaited but that could not be kept: its node and code, and
// the status its receive fails with.
void mark_dropped(NetClient& client, std::int32_t node, std::uint32_t code, std::int32_t status);
// The kept reply (or marker) a receive takes first: the node's oldest when a node is asked for; for
// any node, the oldest with the expected code. The end when there is none.
std::deque<NetKeptReply>::iterator find_kept(NetClient& client, std::int32_t asked,
                                             std::uint32_t expected);
// Takes a kept reply or a marker out of the client's keeping.
NetKeptReply take_kept(NetClient& client, std::deque<NetKeptReply>::iterator at);

// The end of the node's group: the result of the group's receive that meets it. The group goes.
std::int32_t close_group(NetNode& target);
// Gives up the rest of the node's group when its waits ran out or its receive failed, and ends the
// group; its end is then `failure`, or, when only its time ran out:
// - after a reply of the sync's code that came before any of the request's (early_sync): the node
//   has answered past both requests, which go with every one owed before them, and the possible
//   copies of both are owed as after the sync's reply. The end is kNetReplyMissing when no reply
//   of the request's came (the answer was lost), else kNetReplyInDoubt (the replies that came
//   after it may all be copies: the caller judges them);
// - otherwise the sync's reply is given up (dropped when it comes), and so is the request's unless
//   a reply of its came, which then stands as the answer (end 0): a copy of it is owed instead. A
//   possible copy owed ahead of the group goes: it had the group's whole time to come.
void give_up_group(NetClient& client, NetNode& target, std::int32_t failure);
// Gives up the rest of the group and returns its end.
std::int32_t end_group(NetClient& client, NetNode& target, std::int32_t failure);
// What is left of the group's time: its deadline less now, never below zero.
NetTimeout group_time_left(const NetNode::Group& group);

// The client's time-out while a group's receive runs: what is left of the group's time when the
// receive began. The header waits end at the group's deadline by the clock; the waits that count
// idle slices against this time-out (a payload's bytes) end no later than it after they began. The
// client's own time-out comes back after.
class GroupTimeout {
 public:
  GroupTimeout(NetClient& client, const NetNode::Group& group)
      : client_(client), saved_(client.timeout) {
    client.timeout = group_time_left(group);
  }
  ~GroupTimeout() { client_.timeout = saved_; }
  GroupTimeout(const GroupTimeout&) = delete;
  GroupTimeout& operator=(const GroupTimeout&) = delete;

 private:
  NetClient& client_;
  NetTimeout saved_;
};

// What a request needs ahead of it (sync_code_for).
struct SyncAhead {
  std::uint32_t code = 0;  // the sync request to send ahead of it; 0: none
  // Set when a reply given up for a refusal could be taken for its reply and no sync request is
  // free to go ahead: the request cannot be placed (its connection is given up).
  bool unplaceable = false;
};
// A request with the code of a reply given up on could not be told from that reply if it came
// late: the reply that comes first might be either. A sync request of another code goes first
// then; the node answers in order, so its reply tells that everything before it has come or will
// not come. A sync reply owed already after the given-up one (for a request, not a possible copy)
// tells the same. No code when no sync request is needed (or the client has none that fits).
SyncAhead sync_code_for(const NetClient& client, const NetNode& target, std::uint32_t code);
// Whether, with the sync request `ahead` sent ahead of a request of `code`, no other sync request
// would be free to fence that request's group (the node owes the reply of each: after a group lost
// both its replies). The fenced send then awaits the reply of `ahead` before the request goes.
bool leaves_no_fence(const NetClient& client, const NetNode& target, std::uint32_t code,
                     std::uint32_t ahead);
// The sync request that fences a group of the node with a request of `code`: the client's sync
// requests in turn, from the one after the node's last fence, skipping one whose reply the node
// owes already (its reply must mark one place only), the request's own and `besides` (0: none; a
// sync request whose reply was just awaited, of which a copy may still come). 0 when none is
// free.
std::uint32_t fence_code_for(const NetClient& client, NetNode& target, std::uint32_t code,
                             std::uint32_t besides);

}  // namespace net_internal
