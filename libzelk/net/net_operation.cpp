// Operations on the wire: frames, the operation header, packing and unpacking of arguments, and the
// four operations of net.h (the plain and the fenced send and receive) built on them. What a reply
// is to whom (owed, kept, a fenced group's) is net_replies.cpp's to tell.
//
// A request is a header frame ("%2 %2 %4": sequence tag, flags 1, operation code) and an argument
// frame, both to the same node. A reply is a header frame with the complemented code and, when
// bit 0 of its flags is set, a payload frame whose first field is the instrument's status word.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "libzelk/net/net_internal.h"

namespace {

using net_internal::Arrival;
using net_internal::awaited;
using net_internal::claim_misaddressed;
using net_internal::close_group;
using net_internal::coarse_now;
using net_internal::count_arrival;
using net_internal::count_request;
using net_internal::end_group;
using net_internal::fence_code_for;
using net_internal::fill;
using net_internal::find_kept;
using net_internal::give_up_awaited_reply;
using net_internal::give_up_group;
using net_internal::GroupTimeout;
using net_internal::is_packable_size;
using net_internal::kMostKeptBytes;
using net_internal::leaves_no_fence;
using net_internal::let_go_copies_at_refusal;
using net_internal::mark_dropped;
using net_internal::owed_position;
using net_internal::owes_reply;
using net_internal::refusals_give_up;
using net_internal::span_of;
using net_internal::sync_code_for;
using net_internal::take_kept;

constexpr int kFrameHeaderSize = 4;
constexpr int kOperationHeaderSize = 8;
constexpr std::uint16_t kLengthReserved = 0x8000;

std::uint16_t tag_of(std::int32_t frame_count) {
  return static_cast<std::uint16_t>(static_cast<std::uint16_t>(frame_count) ^
                                    net_protocol::kTagMask);
}

// Counts one more frame. A long-lived connection goes past 2^31 frames: the count goes round (only
// its low 16 bits make a tag).
void count_frame(std::int32_t& count) {
  count = static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + 1u);
}

// The tag that the next frame read from the connection carries when it is in step: the tag of the
// frame after the last one counted, the count going round as count_frame makes it.
std::uint16_t due_tag(const NetConnection& connection) {
  std::int32_t frame_count = connection.received_frames;
  count_frame(frame_count);
  return tag_of(frame_count);
}

std::uint16_t load16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

std::uint32_t load32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void store16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

void store32(std::uint8_t* p, std::uint32_t v) {
  store16(p, static_cast<std::uint16_t>(v >> 16));
  store16(p + 2, static_cast<std::uint16_t>(v));
}

// One element from memory into big-endian wire bytes. With the second digit 4 an 8-byte element is
// two 32-bit words, each converted on its own.
void encode(std::uint8_t* wire, const void* memory, std::int32_t size, std::int32_t second) {
  switch (size) {
    case 1:
      std::memcpy(wire, memory, 1);
      break;
    case 2: {
      std::uint16_t v;
      std::memcpy(&v, memory, 2);
      store16(wire, v);
      break;
    }
    case 4: {
      std::uint32_t v;
      std::memcpy(&v, memory, 4);
      store32(wire, v);
      break;
    }
    default:
      if (second == 4) {
        std::uint32_t words[2];
        std::memcpy(words, memory, 8);
        store32(wire, words[0]);
        store32(wire + 4, words[1]);
      } else {
        std::uint64_t v;
        std::memcpy(&v, memory, 8);
        store32(wire, static_cast<std::uint32_t>(v >> 32));
        store32(wire + 4, static_cast<std::uint32_t>(v));
      }
  }
}

void decode(void* memory, const std::uint8_t* wire, std::int32_t size, std::int32_t second) {
  switch (size) {
    case 1:
      std::memcpy(memory, wire, 1);
      break;
    case 2: {
      const std::uint16_t v = load16(wire);
      std::memcpy(memory, &v, 2);
      break;
    }
    case 4: {
      const std::uint32_t v = load32(wire);
      std::memcpy(memory, &v, 4);
      break;
    }
    default:
      if (second == 4) {
        const std::uint32_t words[2] = {load32(wire), load32(wire + 4)};
        std::memcpy(memory, words, 8);
      } else {
        const std::uint64_t v = std::uint64_t{load32(wire)} << 32 | load32(wire + 4);
        std::memcpy(memory, &v, 8);
      }
  }
}

// `count` elements of `Size` bytes, as decode() converts them one at a time.
template <std::int32_t Size>
void decode_run(std::uint8_t* memory, const std::uint8_t* wire, std::int32_t count,
                std::int32_t second) {
  for (std::int32_t i = 0; i < count; ++i) decode(memory + i * Size, wire + i * Size, Size, second);
}

// The data pointer behind an array argument (a pointer to the caller's data pointer).
void* data_of(const NetArgument& argument) {
  if (argument.pointer == nullptr) return nullptr;
  void* data;
  std::memcpy(&data, argument.pointer, sizeof data);
  return data;
}

std::int32_t count_of(const NetArgument& argument) {
  std::int32_t count;
  std::memcpy(&count, argument.pointer, sizeof count);
  return count;
}

// ---- Sending -------------------------------------------------------------------------------

// Size pass: the payload length of an argument frame.
struct SizePass {
  std::int64_t total = 0;
};

std::int32_t size_step(void* context, const NetFormatItem& item) {
  auto& pass = *static_cast<SizePass*>(context);
  if (item.array) {
    if (item.count.pointer == nullptr) return kNetInvalidBuffer;
    const std::int64_t count = count_of(item.count);
    if (count < 0 || !is_packable_size(item.size)) return kNetSizeNotSupported;
    const std::int64_t bytes = count * item.size;
    if (bytes > 0 && data_of(item.value) == nullptr) return kNetInvalidBuffer;
    pass.total += 4 + bytes;
  } else {
    if (!is_packable_size(item.size)) return kNetSizeNotSupported;
    if (item.value.pointer == nullptr) return kNetInvalidBuffer;
    pass.total += item.size;
  }
  return 0;
}

// Pack pass: writes elements into the node's connection's send buffer, flushing the client's
// connections whenever the next element does not fit.
struct Packer {
  NetClient& client;
  NetConnection& connection;

  std::int32_t make_room(int bytes) {
    if (connection.send_free() >= bytes) return 0;
    return net_internal::make_room(client, connection, bytes);
  }

  std::int32_t element(const void* memory, std::int32_t size, std::int32_t second) {
    const std::int32_t room = make_room(size);
    if (room < 0) return room;
    encode(connection.send_buffer.data() + connection.send_used, memory, size, second);
    connection.send_used += size;
    return 0;
  }

  // Bytes are copied in chunks as large as the free space, so a payload may exceed the buffer.
  std::int32_t bytes(const std::uint8_t* memory, std::int64_t length) {
    while (length > 0) {
      const std::int32_t room = make_room(1);
      if (room < 0) return room;
      const int chunk = static_cast<int>(std::min<std::int64_t>(length, connection.send_free()));
      std::memcpy(connection.send_buffer.data() + connection.send_used, memory,
                  static_cast<std::size_t>(chunk));
      connection.send_used += chunk;
      memory += chunk;
      length -= chunk;
    }
    return 0;
  }

  std::int32_t elements(const void* memory, std::int32_t count, std::int32_t size,
                        std::int32_t second) {
    if (size == 1) return bytes(static_cast<const std::uint8_t*>(memory), count);
    const auto* p = static_cast<const std::uint8_t*>(memory);
    for (std::int32_t i = 0; i < count; ++i, p += size) {
      const std::int32_t written = element(p, size, second);
      if (written < 0) return written;
    }
    return 0;
  }
};

std::int32_t pack_step(void* context, const NetFormatItem& item) {
  auto& packer = *static_cast<Packer*>(context);
  if (!item.array) return packer.element(item.value.pointer, item.size, item.second);
  const std::int32_t count = count_of(item.count);
  const std::int32_t written = packer.element(&count, 4, 0);
  if (written < 0 || count == 0) return written;
  return packer.elements(data_of(item.value), count, item.size, item.second);
}

// Appends a frame header to the connection's send buffer and counts the frame.
std::int32_t write_frame_header(NetClient& client, const NetNode& node, std::int32_t length) {
  NetConnection& connection = *node.connection;
  if (connection.send_used + kFrameHeaderSize >= kNetBufferSize) {
    const std::int32_t made = net_internal::make_room(client, connection, kFrameHeaderSize);
    if (made < 0) return made;
  }
  std::uint8_t* p = connection.send_buffer.data() + connection.send_used;
  p[0] = net_protocol::kFrameMagic;
  p[1] = node.id;
  store16(p + 2, static_cast<std::uint16_t>(length));
  connection.send_used += kFrameHeaderSize;
  count_frame(connection.sent_frames);
  return 0;
}

// Everything of a request after its first frame header: the operation header's fields, the
// argument frame's header and the packed arguments.
std::int32_t write_request_rest(NetClient& client, const NetNode& node, std::uint16_t tag,
                                std::uint32_t code, std::int32_t length, const char* format,
                                const NetArguments* arguments) {
  Packer packer{client, *node.connection};
  std::int32_t result = packer.element(&tag, 2, 0);
  if (result == 0) result = packer.element(&net_protocol::kRequestFlags, 2, 0);
  if (result == 0) result = packer.element(&code, 4, 0);
  if (result == 0) result = write_frame_header(client, node, length);
  if (result == 0) result = net_process_format(format, arguments, pack_step, &packer);
  return result < 0 ? result : 0;
}

// ---- Receiving -----------------------------------------------------------------------------

struct ResponseHeader {
  // The node the reply came from; for a frame dropped for its length (kNetBadResponse), its node.
  std::int32_t node = -1;
  std::uint16_t tag = 0;
  std::uint16_t flags = 0;
  std::uint32_t code = 0;
  // Set when the reply came from a node id that no node of the connection has (and was dropped).
  bool stray = false;
  // Set when the frame read was dropped whole for its length or its node id: a refused frame.
  bool refused = false;
  // What that frame may have left on the link: the payload frame of the reply whose header frame it
  // was, which a plain receive drops (drop_payload_left).
  enum class Left : std::uint8_t {
    kNothing,
    // A header frame of a node cut short that still holds its tag and flags, which say a payload
    // frame follows: the node's next frame, waited for.
    kAnnounced,
    // A header frame of a node cut shorter: it may have had a payload frame, the node's next frame.
    kPossible,
    // A header frame of nobody's node id whose flags say a payload frame follows, and no frame of
    // that id after it: when a frame of a node of the connection follows, the reply's node id went
    // wrong in its header frame.
    kAfterStray,
  };
  Left left = Left::kNothing;
  // Whether the reply's tag is the one due: it is in step.
  bool in_step = false;
};

std::int32_t missing_bytes_status(const NetConnection& connection, std::int32_t result) {
  if (result == kNetTimeout && connection.status != 0) return connection.status;
  return result;
}

// Reads and drops what is left of the frame being read, `fill_one` making a byte available when
// none is: by default a payload's wait, in idle slices of the client's time-out.
template <typename FillOne>
std::int32_t discard_frame(NetConnection& connection, FillOne&& fill_one) {
  while (connection.frame_remaining > 0) {
    if (connection.receive_unread == 0) {
      const std::int32_t filled = fill_one();
      if (filled < 0) return filled;
    }
    const int chunk = std::min(connection.receive_unread, connection.frame_remaining);
    connection.consume(chunk);
    connection.frame_remaining -= chunk;
  }
  connection.status = 0;
  return 0;
}

std::int32_t discard_frame(NetClient& client, NetConnection& connection) {
  return discard_frame(connection, [&] { return fill(connection, 1, client.timeout); });
}

// Whether the frame header at `p` is one: the magic byte, and the length's reserved bit clear.
bool is_frame(const std::uint8_t* p) {
  return p[0] == net_protocol::kFrameMagic && (load16(p + 2) & kLengthReserved) == 0;
}

// The node of the connection with that node id; null when it has none.
const NetNode* node_of_id(const NetConnection& connection, std::uint8_t id) {
  return id < connection.nodes_by_id.size() ? connection.nodes_by_id[id] : nullptr;
}

// Takes the next frame header from the connection, a frame of its own (not a reply's header frame).
std::int32_t read_frame_header(NetClient& client, NetConnection& connection) {
  if (connection.frame_remaining > 0) return kNetPartialMessage;
  const std::int32_t filled = fill(connection, kFrameHeaderSize, client.timeout);
  if (filled < 0) return missing_bytes_status(connection, filled);
  const std::uint8_t* p = connection.unread();
  const bool frame = is_frame(p);
  const std::uint8_t id = p[1];
  const std::uint16_t length = load16(p + 2);
  connection.consume(kFrameHeaderSize);
  count_frame(connection.received_frames);
  if (!frame) {
    // Not a frame: where the next one starts cannot be told any more, and whatever is read from
    // here on could be taken for a reply. The connection is given up, so that no further request
    // goes out on it (one might take readings whose reply could not be read).
    net_internal::break_connection(client, connection);
    return kNetUndecodable;
  }
  const NetNode* node = node_of_id(connection, id);
  connection.frame_remaining = length;
  connection.frame_node = node != nullptr ? node->index : -1;
  if (node != nullptr) client.current_node = node->index;
  return 0;
}

constexpr int kHeaderFrameSize = kFrameHeaderSize + kOperationHeaderSize;

// Makes `bytes` unread bytes available, waiting until the deadline: a slice at a time, each checked
// against the clock, so that the wait ends at its deadline and not at the sum of its idle slices (a
// slice is never shorter than its 250 ms, and often a little longer). Each read returns once a
// byte came, so bytes that trickle in do not stretch the wait either. Once the deadline has
// passed, a wait that `looks_past` its end still takes the bytes that have come, and fails only
// when they are not enough. 0 once they are there, kNetTimeout at the deadline, or the link's
// failure.
std::int32_t fill_by(NetConnection& connection, int bytes, std::chrono::nanoseconds deadline,
                     bool looks_past = false) {
  constexpr NetTimeout kOneSlice{0, net_internal::kSliceMilliseconds * 1000000};
  constexpr NetTimeout kAtOnce{0, 0};
  while (connection.receive_unread < bytes) {
    const bool over = coarse_now() >= deadline;
    if (over && !looks_past) return kNetTimeout;
    const std::int32_t filled =
        fill(connection, connection.receive_unread + 1, over ? kAtOnce : kOneSlice);
    if (filled == kNetTimeout && over) return kNetTimeout;
    if (filled < 0 && filled != kNetTimeout) return filled;
  }
  return 0;
}

// When the waits for a reply's header end, by the clock. The bytes of a payload that its receive
// reads count idle slices of the client's time-out instead: a clock must not cut off a reply that
// is still streaming in. (The rest of a payload frame that an earlier receive left is waited for as
// a header is: read_response_header.)
// - A fenced group's, and those of a request sent alone where a group would go (NetNode::lone),
//   end at their deadline, set when the request was queued.
// - A plain receive's end one client time-out (the one in force as it waits) after the later of
//   two moments: when the write that carried the request it waits for went out whole, and when the
//   last reply its connection owed came (NetConnection::replied_at). Requests that went out
//   together are so waited for together: a mainframe gone silent costs a batch one time-out, not
//   one per request, while one that answers slowly but keeps answering is waited for as long as
//   it does. A request queued later goes out later and has a time-out of its own: one lost reply
//   does not shorten the waits after it. Once the end has passed, a receive still takes what has
//   come before it fails.
// - A header frame that has begun to come is not cut off either: in a plain receive each of its
//   bytes (and of the payload frame's header read with it) moves the end of the wait for the rest
//   to one client time-out after that byte came, when that is later (header_end). One that stops
//   fails one time-out after its last byte. Only the frame being read counts: once its header has
//   come, a reply that answers no request or a copy ends the receive at at() as before, and a
//   refused frame ends it at once, so a peer that sends nothing else keeps a receive past at() for
//   the bytes of one header at most, each within a time-out of the one before.
class WaitEnd {
 public:
  explicit WaitEnd(std::chrono::nanoseconds deadline) : deadline_(deadline) {}
  // A plain receive of `expected` from the node asked for (-1: any node) that began at `began`:
  // the end for a request that is not owed, or whose write has not gone out whole.
  WaitEnd(const NetClient& client, std::int32_t asked, std::uint32_t expected,
          std::chrono::nanoseconds began)
      : client_(&client), asked_(asked), expected_(expected), deadline_(began) {}

  // The end as it stands now (a reply of the connection moves a plain receive's end).
  std::chrono::nanoseconds at() const {
    if (client_ == nullptr) return deadline_;
    const auto span = span_of(client_->timeout);
    const net_internal::AwaitedReply awaited =
        net_internal::oldest_awaited_reply(*client_, asked_, expected_);
    if (awaited.reply == nullptr) return deadline_ + span;
    const auto sent =
        awaited.reply->sent == NetNode::OwedReply::kNotSent ? deadline_ : awaited.reply->sent;
    return std::max(sent, awaited.node->connection->replied_at) + span;
  }
  // Whether a wait past the end still takes what has come (a plain receive's).
  bool looks_past() const { return client_ != nullptr; }
  // The end of a wait for more bytes of a reply's header on the connection, `at` being at(): for a
  // plain receive when a frame has begun to come (unread bytes stand at its start, or a frame is
  // read in part), one client time-out after its last byte came, when that is later. The bytes of
  // the frame being read are the newest the socket gave (a read straight into a caller's array
  // takes place only with none unread), so the read that brought its last byte is the
  // connection's last read (NetConnection::read_at).
  std::chrono::nanoseconds header_end(const NetConnection& connection,
                                      std::chrono::nanoseconds at) const {
    const bool begun = connection.receive_unread > 0 || connection.frame_remaining > 0;
    if (client_ == nullptr || !begun) return at;
    return std::max(at, connection.read_at + span_of(client_->timeout));
  }

 private:
  const NetClient* client_ = nullptr;
  std::int32_t asked_ = -1;
  std::uint32_t expected_ = 0;
  std::chrono::nanoseconds deadline_;  // a group's or lone request's; a plain receive's start
};

// Makes `bytes` unread bytes of a reply's header available, waiting until `end`: a byte at a
// time, each that comes moving the end as header_end says.
std::int32_t fill_header(NetConnection& connection, int bytes, const WaitEnd& end) {
  if (connection.receive_unread >= bytes) return 0;
  const auto at = end.at();  // nothing that comes while the header is read moves it
  for (;;) {
    const std::int32_t filled = fill_by(connection, connection.receive_unread + 1,
                                        end.header_end(connection, at), end.looks_past());
    if (filled < 0 || connection.receive_unread >= bytes) return filled;
  }
}

// A well-formed reply from a node id that no node of the connection has cannot be given to anyone.
// Its header frame is dropped, and so is its payload frame when the frame after it carries the same
// node id: left in the stream, that frame would be read as the next reply's header and fail that
// receive too. A frame after it of a node of the connection is left: the reply's node id may have
// gone wrong in its header frame alone, and that frame is then its node's payload frame, which a
// plain receive with sync requests set drops when it may (ResponseHeader::Left::kAfterStray,
// drop_payload_left); otherwise the next receive reads it. Any other frame after it is left to be
// read as itself. Its code is kept so the receive can tell which request it was meant to answer.
std::int32_t drop_stray_reply(NetClient& client, NetConnection& connection, ResponseHeader* header,
                              const WaitEnd& end) {
  std::int32_t filled = fill_header(connection, kHeaderFrameSize, end);
  if (filled < 0) return missing_bytes_status(connection, filled);
  const std::uint8_t* p = connection.unread();
  const std::uint8_t id = p[1];
  const bool has_payload =
      (load16(p + kFrameHeaderSize + 2) & net_protocol::kPayloadFollows) != 0;
  if (has_payload) {
    filled = fill_header(connection, kHeaderFrameSize + kFrameHeaderSize, end);
    if (filled < 0) return missing_bytes_status(connection, filled);
  }
  p = connection.unread();
  header->stray = true;
  header->refused = true;
  header->code = load32(p + kFrameHeaderSize + 4);
  connection.consume(kHeaderFrameSize);
  count_frame(connection.received_frames);
  if (!has_payload) return kNetUndecodable;
  // The payload frame goes too, when it is one of the same node. Any other frame is left to the
  // plain receive, which tells whether it is a node's (ResponseHeader::kAfterStray).
  p = connection.unread();
  if (is_frame(p) && p[1] == id) {
    const std::int32_t read = read_frame_header(client, connection);
    if (read < 0) return read;
    discard_frame(client, connection);
  } else {
    header->left = ResponseHeader::Left::kAfterStray;
  }
  return kNetUndecodable;
}

// Counts a refusal on the connection: a reply refused for its tag, or a frame dropped whole for its
// length. One alone is a corrupt frame, and the frame count is in step again after it (which reply
// a receive may take after it is receive's and give_up_unanswered's to tell). The second in a
// row, when it is an otherwise well-formed reply of a code its node owes, shows that the frame
// count is out of step (a stray frame was counted as a reply's): every later reply would be refused
// too, while requests went on taking readings out of the instrument. The connection is given up
// then, as after a frame that is not a frame.
void count_refusal(NetClient& client, NetConnection& connection, bool owed_reply) {
  if (connection.refusals > 0 && owed_reply) {
    net_internal::break_connection(client, connection);
    return;
  }
  ++connection.refusals;
}

// What a reply's tag tells, read before the reply is counted as arrived: whether it is the one due
// (an in-step reply ends a run of refusals, and is the connection's last reply), and, for one out
// of step, whether its node owed a reply of its code (count_refusal).
struct TagCheck {
  bool in_step = false;
  bool owed_reply = false;
};
TagCheck check_tag(NetConnection& connection, const NetNode& sender, const ResponseHeader& header) {
  if (header.in_step) {
    connection.refusals = 0;
    connection.last_reply = {header.node, header.tag, header.code, connection.received_frames};
    return {true, false};
  }
  return {false, owes_reply(sender, header.code)};
}

// Whether a reply refused for its tag is the connection's last reply again, byte for byte: its tag,
// its code and its node. The sender counted the copy's frames, so what follows it is in step.
bool repeats_last_reply(const NetConnection& connection, const ResponseHeader& header) {
  const NetConnection::LastReply& last = connection.last_reply;
  return last.node == header.node && last.tag == header.tag && last.code == header.code;
}

// The most frames read after the last reply in step while copies of it are dropped. Each copy
// takes the tag due one or two frames further on; 65,536 frames after the reply the tag due is its
// own again, and a copy there would be read in step, as an answer. Copies that come that often are
// no longer a repeat of one reply: the stream is out of step, and the connection is given up. The
// bound leaves room below the wrap for the few frames a receive may refuse between two copies.
constexpr std::uint32_t kMostFramesAfterLastReply = 65536 - 1024;

// Whether the copies of the last reply read so far reach that bound.
bool copies_reach_bound(const NetConnection& connection) {
  const auto after = static_cast<std::uint32_t>(connection.received_frames) -
                     static_cast<std::uint32_t>(connection.last_reply.frame);
  return after >= kMostFramesAfterLastReply;
}

// Reads a reply's header frame. The frame header and its 8 bytes are taken together once all 12
// have arrived, and, when a payload frame follows, once that frame's header has arrived too. So a
// reply that a time-out cut anywhere before its payload is read whole by the next receive; taking
// the header frame alone would leave the payload frame to be read as the next reply's header. The
// waits for those bytes end as `end` says.
std::int32_t read_response_header(NetClient& client, NetConnection& connection,
                                  ResponseHeader* header, const WaitEnd& end) {
  // The rest of a payload frame that an earlier receive gave up on. Its bytes are waited for as the
  // header's after it are (WaitEnd::header_end): a frame that stopped coming costs the receive that
  // read it a time-out, and a receive after it waits no longer than for its own header.
  if (connection.frame_remaining > 0) {
    const std::int32_t discarded =
        discard_frame(connection, [&] { return fill_header(connection, 1, end); });
    if (discarded < 0) return discarded;
  }
  std::int32_t filled = fill_header(connection, kFrameHeaderSize, end);
  if (filled < 0) return missing_bytes_status(connection, filled);
  const std::uint8_t* p = connection.unread();
  const std::uint16_t length = load16(p + 2);
  const std::uint8_t id = p[1];
  const NetNode* node = node_of_id(connection, id);
  const bool well_formed = is_frame(p);
  if (well_formed && node == nullptr && length == kOperationHeaderSize) {
    return drop_stray_reply(client, connection, header, end);
  }
  if (!well_formed || node == nullptr || length != kOperationHeaderSize) {
    // Refused. A frame with a valid header is dropped whole, so what follows it is read as a frame.
    const std::int32_t status = read_frame_header(client, connection);
    if (status < 0) return status;
    constexpr int kTagAndFlags = 4;
    if (node != nullptr && length < kTagAndFlags) {
      header->left = ResponseHeader::Left::kPossible;
    } else if (node != nullptr && length < kOperationHeaderSize &&
               fill_header(connection, kTagAndFlags, end) == 0 &&
               (load16(connection.unread() + 2) & net_protocol::kPayloadFollows) != 0) {
      header->left = ResponseHeader::Left::kAnnounced;
    }
    discard_frame(client, connection);
    count_refusal(client, connection, false);
    header->refused = true;
    if (node == nullptr) return kNetUndecodable;
    header->node = node->index;
    return kNetBadResponse;
  }
  filled = fill_header(connection, kHeaderFrameSize, end);
  if (filled < 0) return missing_bytes_status(connection, filled);
  const bool has_payload =
      (load16(connection.unread() + kFrameHeaderSize + 2) & net_protocol::kPayloadFollows) != 0;
  if (has_payload) {
    filled = fill_header(connection, kHeaderFrameSize + kFrameHeaderSize, end);
    if (filled < 0) return missing_bytes_status(connection, filled);
  }

  const std::uint16_t due = due_tag(connection);
  connection.consume(kFrameHeaderSize);
  count_frame(connection.received_frames);
  client.current_node = node->index;
  p = connection.unread();
  header->node = node->index;
  header->tag = load16(p);
  header->in_step = header->tag == due;
  header->flags = load16(p + 2);
  header->code = load32(p + 4);
  connection.consume(kOperationHeaderSize);
  connection.frame_remaining = 0;
  connection.frame_node = node->index;
  return 0;
}

// What read_payload_frame_header found where a reply's payload frame should be: its header, read
// (`status` 0), a failure (`status`), or another frame standing in its place (`missing`): the reply
// has no payload then, and that frame is left to be read as itself.
struct [[nodiscard]] PayloadFrameHeader {
  bool missing = false;
  std::int32_t status = 0;
};

// What the frame after a reply's header frame is to that reply's node, looked at before it is read.
struct NextFrame {
  enum class Kind : std::uint8_t {
    kNotThere,     // its frame header did not come (`status`: the wait's failure)
    kPartlyThere,  // its frame header came, the rest of a frame of 8 bytes did not (`status`)
    kNotAFrame,    // bytes that are not a frame header
    kOtherNode,    // a frame of another node id, or of an id no node has
    kOwedHeader,   // reads as the header frame of a reply its node owes
    kOwn,          // any other frame of its node: the reply's payload frame
  };
  Kind kind = Kind::kNotThere;
  std::int32_t status = 0;
  const NetNode* node = nullptr;  // the node its id names, for a frame of a node
};

// Looks at the frame at the start of the unread bytes, the one after a header frame of `sender`'s
// (null: of the node whose id the frame carries, whichever that is). A frame of the node reads as
// the header frame of a reply it owes when it is 8 bytes long, carries an owed code and, when `tag`
// is given, that tag. `fill(bytes)` makes that many unread bytes available, waiting as its caller
// allows; the look waits for no more than it needs: the frame header, and the rest of a frame of 8
// bytes of the node.
template <typename Fill>
NextFrame look_at_next_frame(const NetConnection& connection, const NetNode* sender,
                             std::optional<std::uint16_t> tag, Fill&& fill) {
  using Kind = NextFrame::Kind;
  std::int32_t filled = fill(kFrameHeaderSize);
  if (filled < 0) return {Kind::kNotThere, filled};
  const std::uint8_t* p = connection.unread();
  if (!is_frame(p)) return {Kind::kNotAFrame};
  const NetNode* node = node_of_id(connection, p[1]);
  if (node == nullptr || (sender != nullptr && node != sender)) return {Kind::kOtherNode};
  if (load16(p + 2) == kOperationHeaderSize) {
    filled = fill(kHeaderFrameSize);
    if (filled < 0) return {Kind::kPartlyThere, filled, node};
    p = connection.unread() + kFrameHeaderSize;
    if ((!tag || load16(p) == *tag) && owes_reply(*node, load32(p + 4))) {
      return {Kind::kOwedHeader, 0, node};
    }
  }
  return {Kind::kOwn, 0, node};
}

// Reads the header of the payload frame that follows the header frame of a reply of `node`. Another
// frame stands in its place when it is one of another node id, or one of the node's own that reads
// as the header frame of its next reply (8 bytes, the tag due next and a code the node owes). Taken
// as the payload, the first would lose that node's reply and the second the node's next. A frame
// that is not one is read, and gives the connection up (read_frame_header). When the bytes that
// tell do not come, the frame header, if it came, is read as the payload frame's, as the unpack
// would have read it, and the wait's failure returned.
PayloadFrameHeader read_payload_frame_header(NetClient& client, NetConnection& connection,
                                             std::int32_t node) {
  using Kind = NextFrame::Kind;
  const NextFrame next =
      look_at_next_frame(connection, client.node(node), due_tag(connection),
                         [&](int bytes) { return fill(connection, bytes, client.timeout); });
  switch (next.kind) {
    case Kind::kOtherNode:
    case Kind::kOwedHeader:
      return {true, 0};
    case Kind::kNotThere:
      return {false, missing_bytes_status(connection, next.status)};
    case Kind::kPartlyThere: {
      const std::int32_t read = read_frame_header(client, connection);
      return {false, read < 0 ? read : missing_bytes_status(connection, next.status)};
    }
    case Kind::kNotAFrame:
    case Kind::kOwn:
      break;
  }
  return {false, read_frame_header(client, connection)};
}

// Drops a reply's payload frame; a reply whose payload frame is missing has nothing to drop.
std::int32_t discard_payload_frame(NetClient& client, NetConnection& connection,
                                   std::int32_t node) {
  const PayloadFrameHeader found = read_payload_frame_header(client, connection, node);
  if (found.missing) return 0;
  if (found.status < 0) return found.status;
  return discard_frame(client, connection);
}

// The rest of an array at least this long is read straight into its destination once the receive
// buffer is empty: staging it there would only add a copy.
constexpr std::int64_t kDirectArrayBytes = 4096;

// Where an unpack takes a payload's bytes from: the connection's payload frame as it arrives.
// `remaining` is what the frame has left, `buffered` what of it can be read without waiting.
struct WireBytes {
  NetClient& client;
  NetConnection& connection;

  // The rest of a long array may be read straight from the socket (see direct()).
  static constexpr bool kDirect = true;

  std::int32_t remaining() const { return connection.frame_remaining; }
  int buffered() const { return connection.receive_unread; }
  const std::uint8_t* data() const { return connection.unread(); }
  void take(int bytes) {
    connection.consume(bytes);
    connection.frame_remaining -= bytes;
  }
  std::int32_t fill(int bytes) { return net_internal::fill(connection, bytes, client.timeout); }

  // Reads wire bytes of up to `count` elements from the socket into `out`, past the receive
  // buffer (which would only add a copy and a read per buffer's worth), in one wait with the
  // client's time-out: at least one whole element unless that fails. `*whole` tells how many whole
  // elements arrived; an element cut off by a failure is lost with the frame.
  std::int32_t direct(std::uint8_t* out, std::int32_t count, std::int32_t size,
                      std::int32_t* whole) {
    net_internal::WaitBudget budget(client.timeout);
    int received = 0;
    std::int32_t result = net_internal::read_bytes(
        connection, out, size, static_cast<int>(std::int64_t{count} * size), budget, &received);
    if (result == 0 && received % size != 0) {
      const int missing = size - received % size;
      int more = 0;
      result =
          net_internal::read_bytes(connection, out + received, missing, missing, budget, &more);
      received += more;
    }
    connection.frame_remaining -= received;
    *whole = received / size;
    return result;
  }
};

// ...or from the payload of a kept reply, all of it in memory.
struct KeptBytes {
  const std::uint8_t* at;
  std::int32_t left;

  static constexpr bool kDirect = false;

  std::int32_t remaining() const { return left; }
  int buffered() const { return left; }
  const std::uint8_t* data() const { return at; }
  void take(int bytes) {
    at += bytes;
    left -= bytes;
  }
  // Every byte the payload holds is there; the unpack never asks past them (its counts are
  // checked against remaining() first).
  std::int32_t fill(int bytes) const { return bytes <= left ? 0 : kNetUndecodable; }
};

// Unpack pass: elements from a payload into the caller's fields.
template <typename Source>
struct Unpacker {
  Source& source;
  std::int32_t reached = 0;  // the fields whose bytes the payload held

  // `count` elements of 2, 4 or 8 bytes, or `count` bytes of a byte field.
  std::int32_t elements(void* memory, std::int32_t count, std::int32_t size, std::int32_t second) {
    auto* out = static_cast<std::uint8_t*>(memory);
    if (size == 1) {
      std::int64_t left = count;
      while (left > 0) {
        if (source.buffered() == 0) {
          const std::int32_t filled = source.fill(1);
          if (filled < 0) return filled;
        }
        const int chunk = static_cast<int>(std::min<std::int64_t>(left, source.buffered()));
        std::memcpy(out, source.data(), static_cast<std::size_t>(chunk));
        source.take(chunk);
        out += chunk;
        left -= chunk;
      }
      return 0;
    }
    // Whatever whole elements are buffered are converted in one run; the buffer is refilled
    // when less than an element is left. Once the buffer is empty, the rest of a long array is
    // read straight into its destination.
    for (std::int32_t left = count; left > 0;) {
      if constexpr (Source::kDirect) {
        if (source.buffered() == 0 && std::int64_t{left} * size >= kDirectArrayBytes) {
          std::int32_t run = 0;
          const std::int32_t read = source.direct(out, left, size, &run);
          convert(out, out, run, size, second);
          out += run * size;
          left -= run;
          if (read < 0) return read;
          continue;
        }
      }
      const std::int32_t filled = source.fill(size);
      if (filled < 0) return filled;
      const std::int32_t run = std::min(left, source.buffered() / size);
      convert(out, source.data(), run, size, second);
      source.take(run * size);
      out += run * size;
      left -= run;
    }
    return 0;
  }

  static void convert(std::uint8_t* out, const std::uint8_t* wire, std::int32_t run,
                      std::int32_t size, std::int32_t second) {
    if (size == 2) decode_run<2>(out, wire, run, second);
    if (size == 4) decode_run<4>(out, wire, run, second);
    if (size == 8) decode_run<8>(out, wire, run, second);
  }

  // A field whose bytes the payload does not hold at all is left alone; one that the payload ends
  // inside is refused rather than read past the frame.
  std::int32_t scalar(const NetFormatItem& item) {
    if (source.remaining() == 0) return 0;
    if (source.remaining() < item.size) return kNetUndecodable;
    ++reached;
    if (item.value.pointer == nullptr) return kNetInvalidBuffer;
    // A field already in the buffer, as a reply's fields nearly always are, is decoded in place.
    if (source.buffered() >= item.size) {
      decode(item.value.pointer, source.data(), item.size, item.second);
      source.take(item.size);
      return 0;
    }
    return elements(item.value.pointer, 1, item.size, item.second);
  }

  // An array the payload does not hold at all reads as empty: its count doubles as the caller's
  // capacity, and leaving that in place would present the buffer's old bytes as received.
  std::int32_t array(const NetFormatItem& item) {
    if (source.remaining() == 0) {
      if (item.count.pointer != nullptr) {
        const std::int32_t none = 0;
        std::memcpy(item.count.pointer, &none, sizeof none);
      }
      return 0;
    }
    if (source.remaining() < 4) return kNetUndecodable;
    if (item.count.pointer == nullptr) return kNetInvalidBuffer;
    reached += 2;
    std::int32_t received = 0;
    const std::int32_t read = elements(&received, 1, 4, 0);
    if (read < 0) return read;
    // The count is checked against the frame before anything is allocated or written.
    const std::int64_t bytes = std::int64_t{received} * item.size;
    if (received < 0 || bytes > source.remaining()) return kNetUndecodable;

    const std::int32_t given = count_of(item.count);
    void* data = data_of(item.value);
    if (received > 0 && item.value.pointer == nullptr) return kNetInvalidBuffer;
    // A positive count limits what the caller takes; a buffer the caller supplies holds no more
    // elements than its count says.
    const bool too_long = (given > 0 && received > given) || (data != nullptr && given <= 0 &&
                                                              received > 0);
    std::memcpy(item.count.pointer, &received, sizeof received);
    if (too_long) return kNetArrayTooLong;
    if (received == 0) return 0;
    if (data == nullptr) {
      // One zero byte more than the data, so that a received text is always terminated.
      data = std::calloc(static_cast<std::size_t>(bytes) + 1, 1);
      if (data == nullptr) return kNetNoMemory;
      std::memcpy(item.value.pointer, &data, sizeof data);
    }
    return elements(data, received, item.size, item.second);
  }
};

std::int32_t check_step(void*, const NetFormatItem& item) {
  return is_packable_size(item.size) ? 0 : kNetSizeNotSupported;
}

template <typename Source>
std::int32_t unpack_step(void* context, const NetFormatItem& item) {
  auto& unpacker = *static_cast<Unpacker<Source>*>(context);
  if (!is_packable_size(item.size)) return kNetSizeNotSupported;
  return item.array ? unpacker.array(item) : unpacker.scalar(item);
}

// Unpacks a payload from `source` by the format, the format's sizes checked first.
template <typename Source>
std::int32_t unpack_from(Source& source, const char* format, const NetArguments* arguments) {
  std::int32_t result = net_process_format(format, arguments, check_step, nullptr);
  if (result < 0) return result;
  Unpacker<Source> unpacker{source};
  result = net_process_format(format, arguments, unpack_step<Source>, &unpacker);
  if (arguments != nullptr && arguments->reached != nullptr) *arguments->reached = unpacker.reached;
  return result;
}

// Whether a failure is the link's: it stopped delivering bytes (a time-out, a lost peer). After
// any other failed unpack the rest of the frame is dropped so the connection stays in step; after
// this one nothing more is waited for here: the next receive on the connection drops the rest
// before it reads a reply.
bool delivery_stopped(std::int32_t status) {
  return status == kNetTimeout || status == kNetConnectionLost || status == kNetNotConnected;
}

void settle(NetClient& client, const NetConnection& connection) {
  if (connection.frame_remaining == 0 && connection.receive_unread == 0) client.current_node = -1;
}

// Unpacks a reply's payload frame. A reply whose payload frame is missing cannot be read:
// kNetUndecodable, and the frame in its place is left to be read as itself.
std::int32_t unpack_payload(NetClient& client, NetConnection& connection, std::int32_t node,
                            const char* format, const NetArguments* arguments) {
  const PayloadFrameHeader found = read_payload_frame_header(client, connection, node);
  if (found.missing) return kNetUndecodable;
  if (found.status < 0) return found.status;
  WireBytes wire{client, connection};
  const std::int32_t result = unpack_from(wire, format, arguments);
  // A payload longer than the format has its surplus dropped as well.
  if (result >= 0 || !delivery_stopped(result)) discard_frame(client, connection);
  return result;
}

// The connection a receive reads from: the asked node's; for any node, the connection of the
// frame read last while it still has something to read there, else the first one with data. (A
// receive that failed half way may leave the current node set; it must not tie every later
// receive to a connection that has nothing more to give.)
NetConnection* select_connection(NetClient& client, std::int32_t asked, const WaitEnd& end) {
  if (asked >= 0) return client.node(asked)->connection;
  if (const NetNode* current = client.node(client.current_node)) {
    NetConnection* connection = current->connection;
    if (connection->receive_unread > 0 || connection->frame_remaining > 0) return connection;
  }
  return net_internal::wait_readable(client, end.at());
}

// Whether requests to the node asked for (to any node, for -1) still wait in a send buffer.
bool holds_back(const NetClient& client, std::int32_t asked) {
  if (asked >= 0) return client.node(asked)->connection->send_used > 0;
  for (const auto& connection : client.connections) {
    if (connection->send_used > 0) return true;
  }
  return false;
}

// Whether the node asked for (every node, for -1) is on a connection that was given up.
bool cut_off(const NetClient& client, std::int32_t asked) {
  if (asked >= 0) return client.node(asked)->connection->broken;
  return std::all_of(client.connections.begin(), client.connections.end(),
                     [](const auto& connection) { return connection->broken; });
}

// Keeps a reply that its node still awaits, read while a receive waited for another node: its
// payload frame (when it has one) is read whole into the client's keeping. A reply past the bound
// is dropped and leaves a marker that fails its receive with kNetReplyDropped; one the link cut off
// leaves a marker with the link's failure, and one whose payload frame is missing a marker with
// kNetUndecodable (the frame in its place is read next, as itself).
std::int32_t keep_reply(NetClient& client, NetConnection& connection, const ResponseHeader& header,
                        bool has_payload) {
  if (has_payload) {
    const PayloadFrameHeader found = read_payload_frame_header(client, connection, header.node);
    if (found.missing) {
      mark_dropped(client, header.node, header.code, kNetUndecodable);
      return 0;
    }
    if (found.status < 0) {
      mark_dropped(client, header.node, header.code, found.status);
      return found.status;
    }
  }
  const auto length = static_cast<std::size_t>(has_payload ? connection.frame_remaining : 0);
  if (client.kept_bytes + NetKeptReply::cost_of(length) > kMostKeptBytes) {
    mark_dropped(client, header.node, header.code, kNetReplyDropped);
    return discard_frame(client, connection);
  }
  NetKeptReply kept{header.node, header.code, has_payload, false, 0, {}};
  kept.payload.resize(length);
  std::uint8_t* out = kept.payload.data();
  while (connection.frame_remaining > 0) {
    if (connection.receive_unread == 0) {
      const std::int32_t filled = fill(connection, 1, client.timeout);
      if (filled < 0) {
        mark_dropped(client, header.node, header.code, missing_bytes_status(connection, filled));
        return filled;  // the rest of the frame is dropped by the next receive
      }
    }
    const int chunk = std::min(connection.receive_unread, connection.frame_remaining);
    std::memcpy(out, connection.unread(), static_cast<std::size_t>(chunk));
    connection.consume(chunk);
    connection.frame_remaining -= chunk;
    out += chunk;
  }
  client.kept_bytes += kept.cost();
  client.kept.push_back(std::move(kept));
  return 0;
}

// Refuses a reply whose tag is not the one due (counted already): its payload frame goes with it,
// so that the next reply is read as itself and not from the payload's bytes. `owed_reply` tells
// whether its node owed a reply of its code (count_refusal).
std::int32_t refuse_reply(NetClient& client, NetConnection& connection,
                          const ResponseHeader& header, bool has_payload, bool owed_reply) {
  if (has_payload) {
    const std::int32_t dropped = discard_payload_frame(client, connection, header.node);
    if (dropped < 0) return dropped;
  }
  settle(client, connection);
  count_refusal(client, connection, owed_reply);
  return kNetBadResponse;
}

// What a receive leaves for receive_operation to settle when it fails: whether the reply waited
// for had begun to arrive (a failure before that may give it up; one after it leaves the rest of
// that reply to be dropped), the node of the last frame whose header it read (-1: none, or a frame
// of no node), and whether it failed at a refused frame that answers no request (where refusals
// give up: refusals_give_up).
struct ReceiveTrace {
  bool answered = false;
  std::int32_t frame_node = -1;
  bool refused = false;
};

// The deadline by the clock of the header waits of a receive of `expected` from the node: its lone
// request's (NetNode::lone), when that is the oldest reply of the code it still awaits.
std::optional<std::chrono::nanoseconds> lone_deadline(NetNode& target, std::uint32_t expected) {
  if (!target.lone) return std::nullopt;
  const std::size_t at = owed_position(target, target.lone->order);
  if (at == target.owed.size() || target.owed[at].late()) {
    target.lone.reset();  // answered, given up or forgotten
    return std::nullopt;
  }
  const auto first = std::find_if(target.owed.begin(), target.owed.end(), [&](const auto& reply) {
    return !reply.late() && reply.code == expected;
  });
  if (first != target.owed.begin() + static_cast<std::ptrdiff_t>(at)) return std::nullopt;
  return target.lone->deadline;
}

// Drops the payload frame that a refused frame may have left (ResponseHeader::left, not kNothing),
// in a plain receive: the next frame, when it is one of the reply's node that does not read as the
// header frame of a reply the node owes (8 bytes and an owed code, whatever its tag: the frame
// refused may have been a stray one, and count_refusal must still find the reply after it out of
// step). Left on the link, that payload frame would be read as the next reply's header frame,
// refused too, and cost the next receive; a fenced group would end at it and lose its answer. The
// reply's node and how long its frame is waited for:
// - kAnnounced: the node of the refused frame, whose flags said the frame follows; the waits end
//   as `end` says;
// - kPossible: the node of the refused frame, only when the frame has come (the reply may have had
//   no payload frame, and a wait for one would cost a time-out);
// - kAfterStray: the node whose id the frame carries, only when it has come.
// A frame that has come all but the rest of its 8 bytes is left; so is one when its bytes do not
// come, or while the rest of the refused frame could not be dropped. The node index of the frame
// dropped, or -1 when none was.
std::int32_t drop_payload_left(NetClient& client, NetConnection& connection,
                               const ResponseHeader& header, const WaitEnd& end) {
  using Left = ResponseHeader::Left;
  if (connection.frame_remaining > 0) return -1;
  constexpr NetTimeout kAtOnce{0, 0};  // what has come: buffered, or on the socket already
  const bool waits = header.left == Left::kAnnounced;
  const NextFrame next = look_at_next_frame(
      connection, header.left == Left::kAfterStray ? nullptr : client.node(header.node),
      std::nullopt, [&](int bytes) {
        return waits ? fill_header(connection, bytes, end) : fill(connection, bytes, kAtOnce);
      });
  if (next.kind != NextFrame::Kind::kOwn || read_frame_header(client, connection) < 0) return -1;
  (void)discard_frame(client, connection);
  return next.node->index;
}

// Notes that a reply which answers a request of its node (answers_request) came whole, unless the
// link stopped delivering its bytes (`handled`: how reading or dropping its payload went): the
// plain receives on its connection wait one client time-out after the read of its last bytes at
// least (NetConnection::replied_at).
void note_reply_came(NetConnection& connection, Arrival arrival, std::int32_t handled) {
  if (net_internal::answers_request(arrival) && !delivery_stopped(handled)) {
    connection.replied_at = connection.read_at;
  }
}

// Counts a reply as arrived from its node (count_arrival); one that its node does not await, while
// the node asked for awaits its code, is counted as that node's (claim_misaddressed).
Arrival count_reply(NetClient& client, std::int32_t asked, const NetConnection& connection,
                    NetNode& sender, const ResponseHeader& header) {
  const Arrival arrival = count_arrival(client, sender, header.code);
  if (arrival == Arrival::kUnsolicited) {
    (void)claim_misaddressed(client, asked, connection, header.code);
  }
  return arrival;
}

// Reads the reply to `expected` from the node asked for (any node, for -1).
std::int32_t receive(NetClient& client, std::int32_t* node, std::uint32_t expected,
                     const char* format, const NetArguments* arguments, ReceiveTrace* trace) {
  const std::int32_t asked = *node;
  const auto lone = asked >= 0 ? lone_deadline(*client.node(asked), expected) : std::nullopt;
  const WaitEnd end = lone ? WaitEnd(*lone) : WaitEnd(client, asked, expected, coarse_now());
  // Replies to other requests are skipped as they come: there are only as many as requests were
  // sent. Replies that answer no request, and copies of the last reply, could come for ever and
  // keep every wait busy, and do not move the end of the wait, so they are skipped only until it
  // (copies also only up to their bound: copies_reach_bound).
  const bool refusals_answer_nothing = refusals_give_up(client);
  for (;;) {
    // A kept reply came before anything still on the wire.
    if (const auto found = find_kept(client, asked, expected); found != client.kept.end()) {
      const NetKeptReply kept = take_kept(client, found);
      *node = kept.node;
      if (kept.code != expected) {
        if ((client.flags & kNetSkipUnmatched) == 0) return kNetUnexpectedResponse;
        continue;
      }
      trace->answered = true;
      if (kept.dropped) return kept.status;
      if (!kept.has_payload) return 0;
      KeptBytes bytes{kept.payload.data(), static_cast<std::int32_t>(kept.payload.size())};
      return unpack_from(bytes, format, arguments);
    }

    NetConnection* connection = select_connection(client, asked, end);
    if (connection == nullptr) return kNetTimeout;
    ResponseHeader header;
    std::int32_t result = read_response_header(client, *connection, &header, end);
    trace->frame_node = header.node;
    if (result < 0) {
      if (!refusals_answer_nothing) {
        // A reply of nobody's node id, with the code of a reply the node asked for awaits, is
        // counted as that reply (its id most likely went wrong).
        if (header.stray) (void)claim_misaddressed(client, asked, *connection, header.code);
        return result;
      }
      // A refused frame answers no request, the stray reply included: it may have been the reply
      // waited for, or another one ahead of it, which only a sync request's reply tells apart.
      trace->refused = header.refused;
      if (header.left != ResponseHeader::Left::kNothing && !connection->broken) {
        // The payload frame left after a header frame of nobody's node id is its node's frame,
        // refused with it: the node's next frame (give_up_unanswered).
        const std::int32_t dropped = drop_payload_left(client, *connection, header, end);
        if (dropped >= 0) trace->frame_node = dropped;
        settle(client, *connection);
      }
      return result;
    }
    *node = header.node;
    NetNode& sender = *client.node(header.node);
    const bool has_payload = (header.flags & net_protocol::kPayloadFollows) != 0;
    const TagCheck tag = check_tag(*connection, sender, header);
    if (!tag.in_step) {
      if (refusals_answer_nothing && repeats_last_reply(*connection, header)) {
        // The last reply again byte for byte: the copy is dropped, and the receive reads on (as
        // past replies that answer no request, only until the time-out has passed).
        if (has_payload) result = discard_payload_frame(client, *connection, header.node);
        if (result < 0) return result;
        settle(client, *connection);
        if (copies_reach_bound(*connection)) {
          net_internal::break_connection(client, *connection);
          return kNetBadResponse;
        }
        if (coarse_now() >= end.at()) return kNetTimeout;
        continue;
      }
      // Refused, it answers no request (receive_operation gives up the reply waited for). A
      // client without sync requests counts it as a reply of its node all the same.
      if (!refusals_answer_nothing) count_reply(client, asked, *connection, sender, header);
      result = refuse_reply(client, *connection, header, has_payload, tag.owed_reply);
      trace->refused = refusals_answer_nothing && result == kNetBadResponse;
      return result;
    }
    const Arrival arrival = count_reply(client, asked, *connection, sender, header);

    const bool late =
        arrival == Arrival::kLate || arrival == Arrival::kRepeat || arrival == Arrival::kCopy;
    const bool wanted = header.code == expected && (asked == -1 || header.node == asked) &&
                        arrival != Arrival::kGroupEnd;
    if (late || !wanted) {
      // Another node's reply that node still awaits is kept for its next receive; whatever else
      // is dropped.
      const bool keep = awaited(arrival) && asked >= 0 && header.node != asked;
      if (keep) {
        result = keep_reply(client, *connection, header, has_payload);
      } else if (has_payload) {
        result = discard_payload_frame(client, *connection, header.node);
      }
      note_reply_came(*connection, arrival, result);
      if (result < 0) return result;
      settle(client, *connection);
      if (late) continue;
      if ((client.flags & kNetSkipUnmatched) == 0) return kNetUnexpectedResponse;
      if (arrival == Arrival::kUnsolicited && coarse_now() >= end.at()) return kNetTimeout;
      continue;
    }
    trace->answered = true;
    if (has_payload) {
      result = unpack_payload(client, *connection, header.node, format, arguments);
    }
    note_reply_came(*connection, arrival, result);
    settle(client, *connection);
    return has_payload ? result : 0;
  }
}

// Reads the next reply of the node's group: one with the group's code (unpacked, `*closed` clear)
// or the group's end (`*closed` set, nothing unpacked). A reply of the group that is refused (a
// wrong tag, a payload that does not decode) fails this receive but not the group. A sync reply
// refused for its tag still ends the group, with kNetBadResponse. Any other failure, and the
// group's deadline, end the group (give_up_group); when a reply of the group was being unpacked,
// that receive fails with `*closed` clear, and the next one meets the end.
std::int32_t receive_in_group(NetClient& client, NetNode& target, const char* format,
                              const NetArguments* arguments, bool* closed) {
  *closed = true;
  NetNode::Group& group = *target.group;
  NetConnection& connection = *target.connection;
  const GroupTimeout timeout(client, group);
  for (;;) {
    // Replies of the node that another node's receive read and kept came first.
    if (const auto found = find_kept(client, target.index, 0); found != client.kept.end()) {
      const NetKeptReply kept = take_kept(client, found);
      if (kept.dropped) return end_group(client, target, kept.status);
      if (kept.code == group.reply_code) {
        *closed = false;
        if (!kept.has_payload) return 0;
        KeptBytes bytes{kept.payload.data(), static_cast<std::int32_t>(kept.payload.size())};
        return unpack_from(bytes, format, arguments);
      }
      continue;  // the group's end, or another reply of the node, which the group does not want
    }
    if (group.ended) return close_group(target);
    if (coarse_now() >= group.deadline) return end_group(client, target, kNetTimeout);
    // The next reply's first byte, by the group's clock (its header's bytes too, below). Waited for
    // here and not only by read_response_header, whose wait ends at the same deadline: when nothing
    // more comes, the group ends as its time ran out (give_up_group: an answer that came stands),
    // also on a connection whose last send failed, which read_response_header would report
    // instead. A payload frame left half read is dropped by read_response_header first.
    if (connection.frame_remaining == 0) {
      const std::int32_t waited = fill_by(connection, 1, group.deadline);
      if (waited < 0) return end_group(client, target, waited);
    }

    ResponseHeader header;
    std::int32_t result =
        read_response_header(client, connection, &header, WaitEnd(group.deadline));
    if (result < 0) {
      // A frame dropped whole (a reply from a node id nobody has, a header frame of a wrong
      // length) leaves the connection in step: the group goes on. One of the group's node that
      // came before the sync's reply is one of the group's replies, refused: it fails this
      // receive, and a later reply supersedes it (so the sync's reply after it ends the group).
      const bool dropped_whole = header.stray || result == kNetBadResponse;
      if (!dropped_whole || connection.broken) return end_group(client, target, result);
      if (header.node != target.index) continue;
      ++group.replies;
      *closed = false;
      return result;
    }
    NetNode& sender = *client.node(header.node);
    const bool has_payload = (header.flags & net_protocol::kPayloadFollows) != 0;
    const TagCheck tag = check_tag(connection, sender, header);
    const bool in_step = tag.in_step;
    const Arrival arrival = count_arrival(client, sender, header.code);
    const bool ours = header.node == target.index;

    if (ours && in_step && arrival == Arrival::kInGroup) {
      *closed = false;
      result = has_payload ? unpack_payload(client, connection, header.node, format, arguments) : 0;
      note_reply_came(connection, arrival, result);
      settle(client, connection);
      if (delivery_stopped(result) || connection.broken) give_up_group(client, target, result);
      return result;
    }
    // Anything else is dropped, or kept when it is another node's reply that node awaits.
    if (!in_step) {
      result = refuse_reply(client, connection, header, has_payload, tag.owed_reply);
    } else if (!ours && awaited(arrival)) {
      result = keep_reply(client, connection, header, has_payload);
    } else if (has_payload) {
      result = discard_payload_frame(client, connection, header.node);
    }
    if (in_step) note_reply_came(connection, arrival, result);
    settle(client, connection);
    if (result < 0 && result != kNetBadResponse) return end_group(client, target, result);
    if (ours && arrival == Arrival::kGroupEnd) {
      const std::int32_t end = close_group(target);
      return in_step ? end : kNetBadResponse;
    }
    // A second refusal in a row gave the connection up (count_refusal).
    if (connection.broken) return end_group(client, target, kNetBadResponse);
    if (ours && arrival == Arrival::kInGroup) {
      *closed = false;
      return result;  // a reply of the group, refused for its tag
    }
  }
}

// ---- The operations ------------------------------------------------------------------------

// Writes a request whose argument frame was measured as `length` bytes, and counts its reply as
// owed.
std::int32_t write_request(NetClient& client, NetNode& target, std::uint32_t code,
                           const char* format, const NetArguments* arguments, std::int32_t length) {
  NetConnection& connection = *target.connection;
  // The tag is the connection's frame count before the header frame is written. A flush that
  // fails before that frame is written leaves the connection as it was.
  const std::uint16_t tag = tag_of(connection.sent_frames);
  std::int32_t result = write_frame_header(client, target, kOperationHeaderSize);
  if (result < 0) return result;
  client.send_pending = true;

  // From here on the request must be written whole. Flushes while packing may already have sent
  // part of it, and whatever came after a cut-off frame would be read by the instrument as its
  // rest: a request that cannot be finished (memory running out included) breaks its
  // connection's framing for good.
  result = net_internal::guard_memory(
      [&] { return write_request_rest(client, target, tag, code, length, format, arguments); });
  if (result < 0) {
    net_internal::break_connection(client, connection);
    return result;
  }
  count_request(client, target, ~code);
  return 0;
}

// Measures a request's argument frame into `*length`: the format's field count, or the failure
// that refuses the arguments before anything of the request is queued.
std::int32_t measure_arguments(const char* format, const NetArguments* arguments,
                               std::int32_t* length) {
  SizePass size;
  const std::int32_t fields = net_process_format(format, arguments, size_step, &size);
  if (fields < 0) return fields;
  if (size.total > kNetMaxPayload) return kNetSizeNotSupported;
  *length = static_cast<std::int32_t>(size.total);
  return fields;
}

// Queues a request whose arguments were measured as `length` bytes, after a sync request when a
// reply given up on could be taken for its reply (sync_code_for). When that reply was given up for
// a refusal and no sync request is free, the request cannot be placed: its reply could be taken
// for that one, or that one for it, and neither would show. The connection is given up then.
std::int32_t queue_request(NetClient& client, NetNode& target, std::uint32_t code,
                           const char* format, const NetArguments* arguments, std::int32_t length) {
  const net_internal::SyncAhead ahead = sync_code_for(client, target, code);
  if (ahead.unplaceable) {
    net_internal::break_connection(client, *target.connection);
    return kNetConnectionLost;
  }
  if (ahead.code != 0) {
    const NetArguments none;
    const std::int32_t synced = write_request(client, target, ahead.code, "", &none, 0);
    if (synced < 0) return synced;
    target.owed.back().kind = NetNode::OwedReply::Kind::kSyncAhead;
  }
  return write_request(client, target, code, format, arguments, length);
}

std::int32_t send_operation(NetClient* client, std::int32_t node, std::uint32_t code,
                            const char* format, const NetArguments* arguments) {
  if (client == nullptr) return kNetInvalidClient;
  if ((client->flags & kNetDisabled) != 0) return 0;
  NetNode* target = client->node(node);
  if (target == nullptr) return kNetInvalidIndex;
  if (target->connection->broken) return kNetConnectionLost;

  // The argument frame is measured first: a request whose arguments are refused leaves nothing in
  // the send buffer, not even its header frame.
  std::int32_t length = 0;
  const std::int32_t fields = measure_arguments(format, arguments, &length);
  if (fields < 0) return fields;
  const std::int32_t result = queue_request(*client, *target, code, format, arguments, length);
  return result < 0 ? result : fields;
}

std::int32_t receive_fenced_operation(NetClient* client, std::int32_t node, bool* closed,
                                      const char* format, const NetArguments* arguments) {
  if (closed == nullptr) return kNetInvalidBuffer;
  *closed = true;
  if (client == nullptr) return kNetInvalidClient;
  if ((client->flags & kNetDisabled) != 0) return 0;
  NetNode* target = client->node(node);
  if (target == nullptr) return kNetInvalidIndex;
  if (!target->group) return kNetNothingToDo;
  if (target->connection->broken) return end_group(*client, *target, kNetConnectionLost);
  const std::int32_t flushed = net_flush(client);
  if (flushed < 0 && holds_back(*client, node)) return end_group(*client, *target, flushed);
  return receive_in_group(*client, *target, format, arguments, closed);
}

// A receive that failed before the reply it waited for began to arrive gives that reply up, so
// that it is never taken for the answer to a later request (it is dropped when it comes):
// - after a time-out, the reply of the node asked for (for any node, the one whose request went
//   first);
// - after a refused frame that answers no request (ReceiveTrace::refused), on a connection that is
//   kept: the reply of the node asked for (for any node, of the refused frame's node, and none for
//   a frame of no node). It is marked as given up for a refusal: the frame may have been that
//   reply. When the refused frame was of that reply's node, it was the node's next frame: the
//   possible copies the node owes ahead of that reply go (let_go_copies_at_refusal).
void give_up_unanswered(NetClient& client, std::int32_t asked, std::uint32_t expected,
                        std::int32_t result, const ReceiveTrace& trace) {
  if (result == kNetTimeout) {
    give_up_awaited_reply(client, asked, expected, false);
    return;
  }
  if (!trace.refused) return;
  const std::int32_t whose = asked >= 0 ? asked : trace.frame_node;
  NetNode* node = client.node(whose);
  if (node == nullptr || node->connection->broken) return;
  const NetNode::OwedReply* given_up = give_up_awaited_reply(client, whose, expected, true);
  if (given_up != nullptr && trace.frame_node == whose) {
    let_go_copies_at_refusal(*node, given_up->order);
  }
}

std::int32_t receive_operation(NetClient* client, std::int32_t* node, std::uint32_t expected,
                               const char* format, const NetArguments* arguments) {
  if (client == nullptr) return kNetInvalidClient;
  if ((client->flags & kNetDisabled) != 0) return 0;
  if (node == nullptr) return kNetInvalidIndex;
  if (*node != -1 && client->node(*node) == nullptr) return kNetInvalidIndex;
  if (client->connections.empty()) return kNetNothingToDo;

  const std::int32_t asked = *node;
  if (cut_off(*client, asked)) return kNetConnectionLost;
  std::int32_t result = net_flush(client);
  // A failed flush ends the receive only when it held back requests whose replies this receive
  // waits for; a connection whose requests went out is read (a lost one reports itself there).
  ReceiveTrace trace;
  if (result >= 0 || !holds_back(*client, asked)) {
    result = receive(*client, node, expected, format, arguments, &trace);
  }
  if (!trace.answered) give_up_unanswered(*client, asked, expected, result, trace);
  return result;
}

// Remembers the node's last request as one sent alone where a group would go (NetNode::lone).
void mark_lone(const NetClient& client, NetNode& target) {
  target.lone =
      NetNode::LoneRequest{target.owed.back().order, coarse_now() + span_of(client.timeout)};
}

// Sends the sync request `sync` to the node alone and awaits its reply as the answer to a plain
// request: once it came, the node has answered past every request before it, and the replies
// given up on there are let go. The wait for its header ends one client time-out after the request
// by the clock (NetNode::lone). 0, or the receive's failure (a time-out gives the reply up).
std::int32_t await_sync_reply(NetClient& client, NetNode& target, std::uint32_t sync) {
  const NetArguments none;
  const std::int32_t sent = write_request(client, target, sync, "", &none, 0);
  if (sent < 0) return sent;
  mark_lone(client, target);
  std::int32_t node = target.index;
  const std::int32_t received = receive_operation(&client, &node, ~sync, "", &none);
  return received < 0 ? received : 0;
}

// Queues the request and, when a sync request is free, the sync behind it that closes the group.
// After a group that lost both replies it may first send a sync request alone and await its reply
// (await_sync_reply). A request that goes alone, no sync request free, is marked as one
// (NetNode::lone): its receive's header waits end by the clock.
std::int32_t send_fenced_operation(NetClient* client, std::int32_t node, std::uint32_t code,
                                   bool* fenced, const char* format,
                                   const NetArguments* arguments) {
  if (fenced == nullptr) return kNetInvalidBuffer;
  *fenced = false;
  if (client == nullptr) return kNetInvalidClient;
  if ((client->flags & kNetDisabled) != 0) return 0;
  NetNode* target = client->node(node);
  if (target == nullptr) return kNetInvalidIndex;
  // A group left unread is given up; the copies owed of the request's code are let go, since a
  // copy that comes now is one of the new group's replies and is superseded by its answer.
  if (target->group) (void)end_group(*client, *target, kNetTimeout);  // nobody reads its end now
  std::erase_if(target->owed, [code](const NetNode::OwedReply& r) {
    return r.kind == NetNode::OwedReply::Kind::kCopy && r.code == ~code;
  });
  if (target->connection->broken) return kNetConnectionLost;
  // The arguments are measured first, so that a request refused for them sends nothing.
  std::int32_t length = 0;
  const std::int32_t fields = measure_arguments(format, arguments, &length);
  if (fields < 0) return fields;
  // After a group lost both its replies the request goes after a sync request (sync_code_for),
  // which leaves no sync request free to fence it. That sync request goes alone then, and its
  // reply is awaited: the request goes after it, fenced by a sync request its reply freed, and
  // never by the one awaited, whose reply might come again. When that reply does not come, the
  // request does not go.
  std::uint32_t awaited = 0;
  if (const std::uint32_t ahead = sync_code_for(*client, *target, code).code;
      ahead != 0 && leaves_no_fence(*client, *target, code, ahead)) {
    const std::int32_t synced = await_sync_reply(*client, *target, ahead);
    if (synced < 0) return synced;
    awaited = ahead;
  }
  const std::int32_t queued = queue_request(*client, *target, code, format, arguments, length);
  if (queued < 0) return queued;
  const std::uint64_t request_order = target->owed.back().order;
  const std::uint32_t sync = fence_code_for(*client, *target, code, awaited);
  if (sync == 0) {
    // The request goes alone: its first reply is its answer, waited for as a group's.
    mark_lone(*client, *target);
    return fields;
  }
  const NetArguments none;
  const std::int32_t synced = write_request(*client, *target, sync, "", &none, 0);
  if (synced < 0) return synced;
  target->group = NetNode::Group{~code, request_order, ~sync, target->owed.back().order,
                                 coarse_now() + span_of(client->timeout)};
  *fenced = true;
  return fields;
}

}  // namespace

std::int32_t net_send_operation_args(NetClient* client, std::int32_t node, std::uint32_t code,
                                     const char* format, const NetArguments* arguments) {
  return net_internal::guard_memory(
      [&] { return send_operation(client, node, code, format, arguments); });
}

std::int32_t net_send_fenced_operation_args(NetClient* client, std::int32_t node,
                                            std::uint32_t code, bool* fenced, const char* format,
                                            const NetArguments* arguments) {
  return net_internal::guard_memory(
      [&] { return send_fenced_operation(client, node, code, fenced, format, arguments); });
}

std::int32_t net_receive_fenced_operation_args(NetClient* client, std::int32_t node, bool* closed,
                                               const char* format, const NetArguments* arguments) {
  if (arguments != nullptr && arguments->reached != nullptr) *arguments->reached = 0;
  return net_internal::guard_memory(
      [&] { return receive_fenced_operation(client, node, closed, format, arguments); });
}

std::int32_t net_receive_operation_args(NetClient* client, std::int32_t* node,
                                        std::uint32_t expected, const char* format,
                                        const NetArguments* arguments) {
  if (arguments != nullptr && arguments->reached != nullptr) *arguments->reached = 0;
  return net_internal::guard_memory(
      [&] { return receive_operation(client, node, expected, format, arguments); });
}
