// The remote-call transport: clients, connections and nodes over TCP, framed requests and replies
// with packed big-endian arguments.
//
// A client is opened on a list of endpoint texts ("host node" or "host port node"). Endpoints
// with equal host text and port share one TCP connection, on which each is a node addressed by
// its one-byte node id. Requests are only buffered (4096 bytes per connection); they leave when a
// buffer fills or when the client starts to read, so a caller can queue a request to every node
// and then collect the replies in order:
//
//   int32_t rc = net_send_operation(client, node, 0x7FFF0003, "");
//   int32_t st = 0, type = 0;
//   rc = net_receive_operation(client, &node, ~0x7FFF0003u, "%4 %4", &st, &type);
//
// Pack formats are texts of items separated by blanks: "%1", "%2", "%4", "%8" a scalar of that
// many bytes (argument: a pointer to the value), "%a1", "%a2", "%a4", "%a8" a 32-bit element count
// followed by that many elements (arguments: a pointer to the int32_t count and a pointer to the
// data pointer). An item may carry a second digit; "%84" packs two 32-bit words instead of one
// 64-bit value. A receive into a null data pointer allocates the array; free it with
// net_free_buffer (or hold it in a NetBuffer).
//
// Every wait runs in 250 ms slices counted against the client's time-out (25 s after open), but
// the waits for a reply's header, which end by the clock. A plain receive waits for its reply's
// header until one time-out (the one in force as it waits) after the later of two moments: when
// the write that carried its request went out whole, and when the last reply that the connection
// owed came (an awaited one, one kept for another node, one given up on or a fenced group's;
// replies that answer no request, copies and refused frames do not count). So the replies to
// requests that went out together are waited for together: a peer gone silent costs a batch of
// them one time-out, not one each, a peer that keeps answering is waited for as long as each reply
// comes within a time-out of the one before, and a request written later has a time-out of its
// own. A receive whose end has passed still takes a reply that has come. A header frame that has
// begun to come is not cut off: each of its bytes (and of the header of the payload frame read
// with it) moves the end of the wait for the rest to one time-out after that byte came, when that
// is later, so a header that stops fails one time-out after its last byte as read: bytes that came
// while another receive waited are stamped when they are read, so peers whose headers all stop at
// once cost a batch one time-out each, and a header whose bytes each come just within a time-out
// of the one before holds its receive up to a time-out per byte. The rest of a payload
// frame that an earlier receive gave up on, which the next receive drops first, is waited for as
// that receive's header is: a reply cut in its payload costs its own receive a time-out, and a
// receive after it waits no longer than for its own header. The waits of a fenced group, and those
// for the reply of a request that stands for one, end at their own deadline instead (below). The
// transport takes no locks and starts no threads: one thread at a time per client. Memory running
// out inside a function that returns a status gives kNetNoMemory; no exception leaves them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "libzelk/net/net_protocol.h"
#include "libzelk/status/status.h"

// ---- Records -------------------------------------------------------------------------------

struct NetClient;      // one opened endpoint list
struct NetConnection;  // one TCP connection of a client
struct NetNode;        // one endpoint: a node id on a connection

// Client flags.
inline constexpr std::uint32_t kNetNoConnections = 0x01;  // open creates no connection (open only)
inline constexpr std::uint32_t kNetNeverShare = 0x02;     // one connection per endpoint (open only)
inline constexpr std::uint32_t kNetDisabled = 0x10;       // sends and receives return 0 at once
inline constexpr std::uint32_t kNetSkipUnmatched = 0x20;  // skip replies of another code or node

// Size of each connection's send buffer: queued requests leave when it fills.
inline constexpr int kNetBufferSize = 4096;
// Size of each connection's receive buffer. A read takes as much of what the socket holds as fits,
// so the short replies to a request queued to every node of a mainframe (255 replies of a few
// dozen bytes) come in one read.
inline constexpr int kNetReceiveBufferSize = 16384;
// Longest endpoint text (characters, without the terminating NUL).
inline constexpr int kNetHostTextMax = 127;
// Largest payload of one frame.
inline constexpr int kNetMaxPayload = 0x7fff;

// A wait limit: whole seconds and nanoseconds, both non-negative when set.
struct NetTimeout {
  std::int32_t seconds = 0;
  std::int32_t nanoseconds = 0;
};

struct NetHostList;

// One endpoint of a caller's endpoint list. net_open moves each input entry to the ok or failed
// list and leaves its node index and status in it.
struct NetHostEntry {
  char text[kNetHostTextMax + 1] = {};
  std::int32_t index = -1;  // node index once opened
  std::int32_t status = 0;  // 0, or why the endpoint failed
  std::int32_t user = 0;    // free for the caller; the transport never reads it

  // List links, maintained by the net_host_* functions.
  NetHostEntry* prev = nullptr;
  NetHostEntry* next = nullptr;
  NetHostList* list = nullptr;
};

// A list of endpoint entries. The list owns its entries: they are freed by net_host_remove,
// net_host_clear, net_host_list_init and when the list itself goes away.
struct NetHostList {
  NetHostEntry* first = nullptr;
  NetHostEntry* last = nullptr;

  NetHostList() = default;
  ~NetHostList();
  NetHostList(const NetHostList&) = delete;
  NetHostList& operator=(const NetHostList&) = delete;
};

// ---- Endpoint lists ------------------------------------------------------------------------

// Makes the list empty, freeing any entries it holds.
void net_host_list_init(NetHostList* list);
// Appends an entry for the text (index -1, status 0). Null for a null list or text, a text of 128
// characters or more, or when memory runs out.
NetHostEntry* net_host_add(NetHostList* list, const char* text);
// Moves the entry to the end of another list.
void net_host_move(NetHostEntry* entry, NetHostList* list);
// Unlinks the entry from its list and frees it.
void net_host_remove(NetHostEntry* entry);
// Frees every entry of the list; returns how many there were.
int net_host_clear(NetHostList* list);
NetHostEntry* net_host_first(const NetHostList* list);
NetHostEntry* net_host_next(const NetHostEntry* entry);  // null at the end
// The first entry with that node index, or null.
NetHostEntry* net_host_find_index(const NetHostList* list, std::int32_t index);

// ---- Clients -------------------------------------------------------------------------------

// Creates a client on the input endpoints and connects it. Each input entry gets the node index of
// its position and moves to `ok` (connected, or an empty text that creates no node) or to `failed`
// with its status; `ok` and `failed` are emptied first. Returns 0 once the client exists, even
// when endpoints failed; kNetInvalidClient for a null argument or lists that are not distinct.
[[nodiscard]] std::int32_t net_open(NetClient** client, std::uint32_t flags, NetHostList* input,
                                    NetHostList* ok, NetHostList* failed);
// Closes every socket and frees the client. Sends nothing.
[[nodiscard]] std::int32_t net_close(NetClient* client);
// Removes one node; its connection goes when no other node uses it.
[[nodiscard]] std::int32_t net_close_node(NetClient* client, std::int32_t node);

[[nodiscard]] std::int32_t net_set_flags(NetClient* client, std::uint32_t bits);
[[nodiscard]] std::int32_t net_clear_flags(NetClient* client, std::uint32_t bits);
std::uint32_t net_get_flags(const NetClient* client);  // 0 for a null client

[[nodiscard]] std::int32_t net_set_timeout(NetClient* client, const NetTimeout* timeout);
void net_get_timeout(const NetClient* client, NetTimeout* timeout);

// Requests (read-only, without arguments, answered by every node) that the client may send on its
// own: when a request has the code of a reply that a receive gave up on (after a time-out or a
// refused frame: net_receive_operation), the first of these with another code goes to the node
// before it, so that the late reply, if it comes, is told from the answer. None after open: the
// same-code reply that comes first is then taken as the late one, and a refused frame gives
// nothing up. kNetInvalidBuffer for a null list of a positive count or a negative count.
[[nodiscard]] std::int32_t net_set_sync_requests(NetClient* client, const std::uint32_t* codes,
                                                 std::int32_t count);

// Whether a status is a failure of the link itself: the instrument could not be reached, or did
// not answer in time, rather than answering with something that was refused.
constexpr bool net_link_failed(std::int32_t status) {
  switch (status) {
    case kNetTimeout:
    case kNetConnectionLost:
    case kNetNotConnected:
    case kNetNotYetSent:
    case kNetPartlySent:
    case kNetCheckEachNode:
    case kNetNetworkDown:
    case kNetNetworkUnreachable:
    case kNetHostUnreachable:
      return true;
    default:
      return false;
  }
}

// The failure that a series of calls keeping its last failure holds after `earlier` when a later
// call fails with `later`: `later`, except kNetConnectionLost after kNetUndecodable or
// kNetBadResponse. A connection given up for a frame that was not one, or for a second refusal in
// a row, answers every later call with kNetConnectionLost at once, which only repeats that it was
// given up: the frame that gave it up stays the failure.
constexpr std::int32_t net_later_failure(std::int32_t earlier, std::int32_t later) {
  const bool gave_up = earlier == kNetUndecodable || earlier == kNetBadResponse;
  return gave_up && later == kNetConnectionLost ? earlier : later;
}

// Frames sent and received on the node's connection; -1 for a bad node.
[[nodiscard]] std::int32_t net_get_sent_count(const NetClient* client, std::int32_t node);
[[nodiscard]] std::int32_t net_get_received_count(const NetClient* client, std::int32_t node);

// Whether the node's connection can carry nothing more: the transport gave it up (after a cut-off
// request, a frame that was not one, or the refusals and copies net_receive_operation names), it
// has no socket, or the peer closed or reset it. Every later exchange on its nodes then fails at
// once. A look at the socket, reading nothing: bytes the peer sent before it closed hide the close
// until a receive has read them. False for a null client or a bad node.
bool net_connection_lost(const NetClient* client, std::int32_t node);

// Sends whatever requests are buffered. A lost connection's requests are dropped (nothing
// reconnects) and reported as kNetConnectionLost once the other connections have been served. A
// send that fails otherwise (kNetCheckEachNode; that connection's status kNetPartlySent) keeps the
// bytes that did not leave for the next flush, also one that only a receive starts.
[[nodiscard]] std::int32_t net_flush(NetClient* client);

// ---- Operations ----------------------------------------------------------------------------

// One argument pointer as the format walk sees it: the address, the size of what it points to and,
// when it points to a pointer, the size of that pointer's target. A size of 0 means unknown (void
// or a null pointer constant); -1 means "not a pointer".
struct NetArgument {
  void* pointer = nullptr;
  std::int32_t width = 0;
  std::int32_t element_width = -1;
};

struct NetArguments {
  const NetArgument* items = nullptr;
  std::size_t count = 0;
  // Where a receive writes how many of the format's fields the reply's payload held (an array
  // counts 2): all of them for a whole reply, fewer for a payload that stopped early, 0 for a reply
  // without payload. The field count a receive returns counts every field, held or not: a payload
  // frame of 0 bytes returns the format's count with 0 held, a reply without payload frame returns
  // 0 (request.h's result rule fails the first, as it does any payload that stops before its status
  // word, and takes the second as status 0). Null when the caller does not ask.
  std::int32_t* reached = nullptr;
};

// The untemplated forms of the four operations below.
[[nodiscard]] std::int32_t net_send_operation_args(NetClient* client, std::int32_t node,
                                                   std::uint32_t code, const char* format,
                                                   const NetArguments* arguments);
[[nodiscard]] std::int32_t net_receive_operation_args(NetClient* client, std::int32_t* node,
                                                      std::uint32_t expected, const char* format,
                                                      const NetArguments* arguments);
[[nodiscard]] std::int32_t net_send_fenced_operation_args(NetClient* client, std::int32_t node,
                                                          std::uint32_t code, bool* fenced,
                                                          const char* format,
                                                          const NetArguments* arguments);
[[nodiscard]] std::int32_t net_receive_fenced_operation_args(NetClient* client, std::int32_t node,
                                                             bool* closed, const char* format,
                                                             const NetArguments* arguments);

// Frees an array that a receive allocated. Null is fine.
void net_free_buffer(void* buffer);

// Owns an array that a receive allocated.
struct NetBufferDeleter {
  void operator()(void* buffer) const { net_free_buffer(buffer); }
};
template <typename T>
using NetBuffer = std::unique_ptr<T, NetBufferDeleter>;

// The text in a received "%a1" array: up to its first zero byte, never past `count` bytes. An
// empty text for a null pointer or a count below 1.
std::string net_received_text(const void* bytes, std::int32_t count);

namespace net_detail {

template <typename T>
inline constexpr std::int32_t kWidth = std::is_void_v<T> ? 0 : static_cast<std::int32_t>(sizeof(
                                           std::conditional_t<std::is_void_v<T>, char, T>));

template <typename P>
NetArgument MakeArgument(P pointer) {
  if constexpr (std::is_null_pointer_v<P>) {
    return NetArgument{nullptr, 0, 0};
  } else {
    using Target = std::remove_pointer_t<P>;
    NetArgument argument;
    argument.pointer = const_cast<void*>(static_cast<const volatile void*>(pointer));
    argument.width = kWidth<std::remove_cv_t<Target>>;
    if constexpr (std::is_pointer_v<Target>) {
      argument.element_width = kWidth<std::remove_cv_t<std::remove_pointer_t<Target>>>;
    }
    return argument;
  }
}

template <typename P>
inline constexpr bool kIsArgument = std::is_pointer_v<P> || std::is_null_pointer_v<P>;

template <typename P>
inline constexpr bool kIsWritable =
    std::is_null_pointer_v<P> || !std::is_const_v<std::remove_pointer_t<P>>;

}  // namespace net_detail

// Queues one request: a header frame and an argument frame packed by `format` from the argument
// pointers. Returns the format's field count (a scalar counts 1, an array 2) or a negative status;
// kNetArgumentMismatch when the arguments do not fit the format in number or width. Nothing is
// transmitted until the next flush, except what a full send buffer flushes while packing. A
// disabled client returns 0 at once.
// A flush that fails before the request's first frame is written leaves the connection as it
// was. One that fails later cuts the request off, and the instrument would read whatever followed
// as its rest: the connection is given up for good (socket closed, buffered bytes dropped), the
// failure is returned, and every later send or receive on its nodes returns kNetConnectionLost
// at once. The client's other connections go on. A request of the code of a reply given up for a
// refused frame goes after a sync request (net_set_sync_requests); when none is free (the node owes
// the reply of each: three lost replies, or a group that lost both and a refused reply of the sync
// request awaited after it, then a refused reply of the request sent alone), its reply and that
// one could be taken for each other: the connection is given up the same way, and the send returns
// kNetConnectionLost. One misframed reply never leaves a node so (see net_receive_operation).
template <typename... Args>
[[nodiscard]] std::int32_t net_send_operation(NetClient* client, std::int32_t node,
                                              std::uint32_t code, const char* format,
                                              Args... args) {
  static_assert((net_detail::kIsArgument<Args> && ...), "operation arguments are pointers");
  const std::array<NetArgument, sizeof...(Args)> items{net_detail::MakeArgument(args)...};
  const NetArguments arguments{items.data(), items.size()};
  return net_send_operation_args(client, node, code, format, &arguments);
}

// Reads the reply with code `expected` from node *node (-1: from any node; *node then names the
// node that answered) and unpacks its payload by `format`. Returns the field count, 0 for a reply
// without payload, or a negative status. Fields that the payload does not reach are left as they
// were; arrays it does not reach read as empty. A disabled client returns 0 at once and touches
// nothing. With kNetSkipUnmatched, replies of another code or node are skipped; replies that answer
// no request are skipped only until the receive's wait has ended (above). A reply that
// another node of the connection still awaits is not skipped but kept (outside the receive buffer,
// up to 1 MiB) and handed to that node's next receive, or to a receive from any node that wants its
// code; kept replies come before anything still on the wire. At most one is kept per request owed,
// so a reply that comes twice is still dropped the second time. A reply past the bound is dropped
// and leaves a marker in its place: the receive that reaches it fails at once with
// kNetReplyDropped, and later receives take their own replies. A reply that the link cuts off while
// it is kept leaves a marker too, with the link's failure (kNetTimeout, kNetConnectionLost) for its
// receive. A node's owed replies and markers together are bounded (4096): a request queued past
// that forgets the node's oldest owed reply (which, if it comes, is counted as the next owed reply
// of its code), or, when it owes none, its oldest marker (the node's receives then run one reply
// ahead: one takes the reply to the request after its own). A time-out gives up the one reply the
// receive waited for (for -1, the one with the expected code whose request was queued first) if
// none of it had come: that reply is dropped when it comes, so that it is not taken for the answer
// to a later request; the replies owed for other requests are still awaited. A node answers in
// order: once the reply to a later request comes, earlier replies that never came are not waited
// for any more. A reply with the code of an owed one given up on is taken as that one, never as the
// answer (see net_set_sync_requests). With sync requests set, a refused frame answers no request (a
// reply of a node id nobody has included, whatever its code), and a receive that fails so
// (kNetBadResponse, kNetUndecodable) before its reply began, on a connection that is kept, gives
// that reply up as a time-out does (for -1, the reply of the refused frame's node, none for a frame
// of no node): after one misframed reply a receive fails or takes its own reply, never another
// request's, and the next request of that code goes after a sync request. A refused frame of that
// reply's node is the node's next frame: it lets go the possible copies the node owes of its last
// group's replies (below), as the node's next reply does, so that they hold no sync request; a copy
// of a group's reply that comes only after such a frame (a second fault) is taken for a reply, and
// the node's receives of that code can then each take the reply to the request before, until a
// reply of another code. A client without sync requests counts a refused frame as the oldest reply
// its node owes of its code (of none, its oldest; a reply of nobody's node id with a code the node
// asked for awaits, as that reply) and gives nothing up: its receives can fall one reply behind
// after a misframed reply, each taking the reply to the request before, until a reply of another
// code. A reply refused for its tag (kNetBadResponse) is dropped with its payload frame, so the
// next reply is read as itself; with sync requests set, one that repeats the connection's last
// reply byte for byte (its tag, code and node) is a copy of it, dropped while the receive reads on.
// The sender counts a copy's frames, so each brings the tag due one or two frames on: 32,256 copies
// of a reply with a payload (64,512 of one without), counted across receives since that reply was
// read, give the connection up (that receive fails with kNetBadResponse) before the tag due comes
// round to the copy's own, when a copy would be read in step as an answer. A frame of a wrong
// length is dropped alone (kNetBadResponse): after stray bytes that parse as a frame the next reply
// is read as itself. With sync requests set, a plain receive that refuses a header frame drops the
// payload frame it may have left: the node's next frame, unless it reads as the header frame of a
// reply the node owes (8 bytes, an owed code, any tag). After a header frame cut short that still
// holds its tag and flags, which say a payload frame follows, that frame is waited for as the
// header's bytes are (so when it never comes, the receive fails with kNetBadResponse only once its
// wait ended: the receive's end, or the lone or group deadline). After one cut shorter (0 to 3
// bytes: it may have had no payload frame), and after a header frame of a node id nobody has whose
// flags say a payload frame follows and whose next frame is of a node of the connection (the
// reply's node id went wrong in its header frame alone; that frame counts as its node's, refused),
// only a frame that has come is dropped: a payload frame that comes later is left. The cost: after
// a header frame cut shorter of a reply that had no payload frame, the next reply of that node, if
// it came already and its code is not owed (a copy, a garbled code, a reply forgotten past the
// bound), loses its header frame, and its payload frame costs the next receive. A payload frame
// left (a header frame cut short inside a group, on a client without sync requests, or one that
// came late) is read by the next receive as a reply's header frame and refused too (a payload
// frame of 8 bytes reads as a header frame whose code is the payload's second word: in an open
// group, a code nothing owes, which ends it, and the group's replies that came whole are lost).
// Where
// a reply's payload frame should be, a frame of another node, or one of the same node that reads as
// its next reply's header frame (8 bytes, the tag due next, a code the node owes), is no payload
// frame: the reply counts as one without payload (its receive fails with kNetUndecodable; one kept
// for its node leaves a kNetUndecodable marker; one given up is dropped), and that frame is read as
// itself. So a reply whose payload frame never came costs its own receive (kNetTimeout, or
// kNetUndecodable when the next reply was there already) and no other. A reply sent twice, each a
// frame pair with a tag of its own, cannot be told from an answer by its frames: the node's next
// receive of its code takes it, and the receives of that code after it each take the reply to the
// request before, until a reply of another code is read. One refusal is a corrupt frame, and the
// frame count is in step again after it (which reply the next receive takes is told above). Two in
// a row, the second a well-formed reply of a code its node owes, refused for its tag, show that the
// frame count is off for good (a stray frame was counted): that receive fails with kNetBadResponse
// and the connection is given up. A reply that comes three times, its two copies byte for byte with
// the original's tag (the sender counted their frames), is such a pair when its code was owed (a
// fenced group's request): one such copy is refused (its receive fails, the group goes on), two
// give the connection up. kNetConnectionLost at once when the node's connection was given up (every
// connection, for -1): after a cut-off request, after those two refusals, after copies of one reply
// past their bound, or after a frame that was not a frame (a wrong magic byte or a reserved length
// bit set): that receive fails with kNetUndecodable, and nothing more is sent on the connection,
// since the framing of whatever follows cannot be trusted.
template <typename... Args>
[[nodiscard]] std::int32_t net_receive_operation(NetClient* client, std::int32_t* node,
                                                 std::uint32_t expected, const char* format,
                                                 Args... args) {
  static_assert((net_detail::kIsArgument<Args> && ...), "operation arguments are pointers");
  static_assert((net_detail::kIsWritable<Args> && ...), "reply fields must be writable");
  const std::array<NetArgument, sizeof...(Args)> items{net_detail::MakeArgument(args)...};
  const NetArguments arguments{items.data(), items.size()};
  return net_receive_operation_args(client, node, expected, format, &arguments);
}

// ---- Fenced groups ---------------------------------------------------------------------------
//
// A request whose reply may come more than once (the link or the instrument repeats it) and must
// never be taken for the answer a second time, however late the repeat, can go fenced: queued with
// a sync request (net_set_sync_requests) behind it in the same flight. The node answers in order,
// so its answer comes before the sync's reply, and so does every repeat of an earlier reply that
// comes while the request waits. The request and the sync's reply make a group; the caller reads
// every reply of the request's code that comes until the sync's reply (the candidates), and picks
// the answer among them, as a rule of its own (the last of them, unless it knows better):
//
//   bool fenced = false, closed = false;
//   rc = net_send_fenced_operation(client, node, 0x0002003E, &fenced, "%4 %8", &count, &wait);
//   while (fenced && !closed) {   // each reply is unpacked over the one before
//     rc = net_receive_fenced_operation(client, node, &closed, "%4 %8 %a8 %a4 %a4", ...);
//   }
//
// - The sync requests are taken in turn, one group after another, so that a repeat of one group's
//   sync reply cannot end the next group. When none is free (the client has none, or only the
//   request's own; or the node owes the reply of each, after three lost replies: below), the
//   request goes alone (`*fenced` false) and its first reply is its answer: read it with
//   net_receive_operation.
// - A reply of the request's code that a reply given up on claims (an earlier request of that code
//   timed out) is dropped, not handed out. A reply of the request's code is never counted as the
//   sync's reply.
// - A reply that no entry owes and whose code the node's requests carried before (the reply to a
//   plain request again, the other sync request's reply again) is a repeat: dropped, it neither
//   counts for the group nor ends it, also when another node's receive reads it. A reply of a code
//   nothing owes and no request carried is a corrupt one and stands for the sync's reply (with no
//   reply of the request's code before it, the group ends at once with kNetReplyMissing).
// - The sync's reply ends the group once a reply of the request's code came: the receive that meets
//   it returns 0 with `*closed` set and unpacks nothing. One that comes before any does not end it,
//   for it is a copy of an earlier sync reply or the sync's own after a lost answer, which only
//   the group's time tells apart (below). The group's end owes a possible copy of each of its two
//   replies: a repeat that comes before the node's next reply is dropped (a reply of the next group
//   lets the copies go), and one that comes during the next group of the same code is one of that
//   group's replies.
// - The group's waits together end one client time-out after the request was queued: the waits
//   for each reply's first byte, for the rest of its header frames and for the rest of a payload
//   frame an earlier receive left end at that deadline by the clock (up to one 250 ms slice late),
//   not at the sum of their slices, however their bytes come. A payload that stops half way is
//   waited for in idle slices of the time left when the receive began, not by the clock: a clock
//   must not cut off a reply that is still streaming in. When they end before the sync's reply:
//   - after a reply of the sync's code that came before any of the request's: the node answered
//     past both requests, and nothing of the group is given up. With no reply of the request's
//     code since, the answer was lost: kNetReplyMissing. With some, they may all be copies of
//     earlier replies: kNetReplyInDoubt, and the caller judges them.
//   - else, when a reply of the request's code came: 0 (`*closed` set), and the sync's reply is
//     given up (dropped when it comes);
//   - else kNetTimeout, and both replies are given up. The late reply may still come, so the next
//     request of the node with the request's code goes after a sync request, and with both sync
//     requests' replies owed, no other is free to fence it: the fenced send sends that sync
//     request alone and awaits its reply before the request goes, fenced by a sync request other
//     than the one awaited (a copy of its reply may still come). The waits for its header end one
//     client time-out after that sync request by the clock, as a group's do; a payload that stops
//     half way there is waited for in idle slices of a whole client time-out, since no group's
//     time narrows it. When that reply does not come, the send fails with kNetTimeout and the
//     request does not go; when it is refused (a header frame cut short), the send fails with
//     kNetBadResponse, and the reply is given up for the refusal: the replies of both sync
//     requests are owed then, as after three lost replies (below).
// - A reply of the request's code lets go the sync replies given up on before it (the node
//   answered past them): two groups in a row that lose their sync replies leave the next one a
//   sync request free.
// - A reply of the group that is refused (a wrong tag, a header frame of a wrong length, a payload
//   that does not decode) fails its receive, `*closed` clear: the group goes on and a later reply
//   supersedes it. A sync reply refused for its tag ends the group with kNetBadResponse. Any other
//   failure ends the group with that failure (`*closed` set).
//
// What it cannot tell:
// - A repeat of an earlier reply of the request's code that comes between the answer and the
//   sync's reply (two replies the instrument writes one after the other; measured gaps of 0.3 to
//   7.6 ms) is a candidate after the answer, and the last one. A caller that takes the last
//   candidate loses the answer to it; DmmFifo (libzelk/libdmm/fifo_reader.h) ranks them by their
//   readings instead, against the last 1024 answers it took, and states what is left. A repeat of
//   the answer itself there does no harm.
// - An answer lost while a repeat came before the sync's reply is a double fault: the repeat is the
//   only candidate. So is a repeat of an earlier group's reply of the request's code followed by a
//   repeat of that group's sync reply, both before the answer of a later group that takes the same
//   sync request: the second ends that group with the first as its only candidate.
// - Three lost replies that leave the reply of each sync request owed (both replies of a group and
//   the reply of the sync request awaited after it; or a group's sync reply, then both replies of
//   the next group): the next request of the code goes alone, and its reply is taken for the lost
//   one's and dropped, so its receive fails with kNetTimeout, its header waits ending one client
//   time-out after the request by the clock, as a group's do (its payload, as the awaited sync
//   reply's above, in idle slices of a whole client time-out). One or two such requests fail,
//   until a sync request is free again. A reply of that lone request refused for its frames is
//   given up for the refusal, and the next request of the code cannot be placed: the connection is
//   given up (net_send_operation). That takes four faults (or three, when the group that lost both
//   counts as one); no fewer give a connection up but one of net_receive_operation's (a frame that
//   is not one, a stray frame counted as a reply's, a reply that comes three times with its tag,
//   copies of one reply past their bound) and the two faults below.
// - A reply whose header frame was cut short leaves its payload frame, which the group's next
//   receive reads as a reply's header frame: refused for its length, or, of 8 bytes, read as a
//   reply of a code nothing owes, which ends the group with kNetBadResponse. The group's replies
//   that came whole are lost. A sync reply whose payload frame is shorter than a header frame
//   (the in-use query's, 5 bytes) does not end the group: it ends at its deadline, its answer
//   standing. Either way the cut sync reply leaves a run of refusals that no reply in step has
//   ended, so a reply of the node refused for its tag after it, of a code the node owes, is the
//   second refusal in a row, and gives the connection up (two faults). A reply of the group whose
//   payload frame never came counts as one without payload (see net_receive_operation): its
//   receive fails with kNetUndecodable, and the group goes on.
// - A reply of the request's code that comes three times, the copies with the original's tag, gives
//   the connection up (see net_receive_operation): the group ends with kNetBadResponse at the
//   second copy, an answer read before it still the caller's, and every later exchange fails with
//   kNetConnectionLost.

// Queues the request (as net_send_operation) and, when a sync request is free, a sync request
// behind it, opening the node's group; `*fenced` tells which. A group of the node that was not read
// to its end is given up first. After a group that lost both its replies, the send first sends a
// sync request alone and waits for its reply (above): it flushes the client then, and fails with
// the receive's failure (kNetTimeout one client time-out after that sync request, by the clock)
// without queueing the request. A request that goes alone where a group would go (no sync request
// free) is read by net_receive_operation, whose waits for its reply's header end one client
// time-out after the request by the clock.
template <typename... Args>
[[nodiscard]] std::int32_t net_send_fenced_operation(NetClient* client, std::int32_t node,
                                                     std::uint32_t code, bool* fenced,
                                                     const char* format, Args... args) {
  static_assert((net_detail::kIsArgument<Args> && ...), "operation arguments are pointers");
  const std::array<NetArgument, sizeof...(Args)> items{net_detail::MakeArgument(args)...};
  const NetArguments arguments{items.data(), items.size()};
  return net_send_fenced_operation_args(client, node, code, fenced, format, &arguments);
}

// Reads the next reply of the node's group (see above): a reply of the request's code unpacked by
// `format` (its field count, `*closed` clear) or the group's end (`*closed` set). kNetNothingToDo
// when the node has no group.
template <typename... Args>
[[nodiscard]] std::int32_t net_receive_fenced_operation(NetClient* client, std::int32_t node,
                                                        bool* closed, const char* format,
                                                        Args... args) {
  static_assert((net_detail::kIsArgument<Args> && ...), "operation arguments are pointers");
  static_assert((net_detail::kIsWritable<Args> && ...), "reply fields must be writable");
  const std::array<NetArgument, sizeof...(Args)> items{net_detail::MakeArgument(args)...};
  const NetArguments arguments{items.data(), items.size()};
  return net_receive_fenced_operation_args(client, node, closed, format, &arguments);
}

// ---- Format walk ---------------------------------------------------------------------------

// One item of a format as the walk hands it to a step.
struct NetFormatItem {
  bool array = false;
  std::int32_t size = 0;    // the size digit, 1-9 (only 1, 2, 4 and 8 can be packed)
  std::int32_t second = 0;  // the second digit, or 0
  NetArgument value;        // a scalar's value, or an array's data pointer
  NetArgument count;        // an array's element count
};

using NetFormatStep = std::int32_t (*)(void* context, const NetFormatItem& item);

// Walks a format, checking each argument against its item, and calls `step` once per item. Returns
// the field count or the first negative result (a format error, an argument mismatch, or the
// step's). A null format has no fields; null arguments are kNetInvalidBuffer.
[[nodiscard]] std::int32_t net_process_format(const char* format, const NetArguments* arguments,
                                              NetFormatStep step, void* context);
