// Requests as rows of a table, and one way to send them and read their replies.
//
// Every request the instrument serves is a row: its code, a name, the pack format of its
// arguments and the pack format of its reply (net.h explains the formats). Every reply begins
// with the instrument's 32-bit status word, so every reply format begins with "%4"; the value
// fields follow. The row also names the C++ types of the arguments and of the reply's values,
// and the compiler checks the formats against them, so a row cannot say one thing to the
// instrument and another to the caller:
//
//   namespace utils::request {
//   inline constexpr net::Request<net::In<>, net::Out<std::int32_t>> kModuleType{
//       0x7FFF0003, "module type", "", "%4 %4"};
//   inline constexpr net::Request<net::In<std::uint8_t>, net::Out<std::int32_t, std::int32_t>>
//       kNextError{0x7FFF000A, "next error", "%1", "%4 %4 %4"};
//   }
//
// A Link names where a request goes: a client and a node index (-1 on a receive: any node).
// Three calls exchange a row's request:
//
//   net::Link link{client, node};
//   std::int32_t type = 0;
//   std::int32_t rc = net::Send(link, utils::request::kModuleType);      // queue it
//   if (rc >= 0) rc = net::Receive(link, utils::request::kModuleType, &type);  // read the reply
//   rc = net::Ask(link, utils::request::kModuleType, &type);             // both at once
//
// Send takes the arguments by value, Receive pointers to where the reply's values go, Ask the
// arguments followed by those pointers. A caller that queues a request to many nodes before it
// reads any reply uses Send and Receive; one that needs each answer before the next question
// uses Ask. SendThenReceive takes the same as Ask but reads the reply also after a failed send.
// A request whose reply may come more than once goes fenced (net.h): SendFenced queues it with a
// sync request behind it, and ReceiveEach reads every reply of its code until the sync's reply,
// handing each to the caller, who picks the answer among them.
// Parameter<T> and Output<T> name what a row's type T is passed as, for callers that wrap these
// calls in shapes of their own.
//
// Results follow one rule (SendResult and ReceiveResult below): a negative transport code passes
// unchanged; a field count other than 0 (no payload, as every exchange of a disabled client
// gives) or the format's own becomes kNetArgumentMismatch; otherwise a send gives 0 and a receive
// the reply's status word (0 when the reply carried no payload frame). A reply without payload
// writes no output, so a caller that presets an output with a cached value keeps it. A payload
// holds the status word and then the values; the transport counts every field of the format,
// reached or not, and tells apart the fields the payload held. A payload that stops before the
// status word (a payload frame of 0 bytes), for every request, status-only ones included, or
// before a value the caller asks for (a non-null output), is no answer: unless its status word
// came and is negative (a refusal, which needs no values), the receive gives
// kErrUnexpectedResponse, whatever the outputs then hold. A value the caller does not use takes a
// null output and may be missing: a reserved word, a second text the call does not show. Where
// such a reply came from (its request and node) is noted in every CutWatch the thread holds, for a
// caller that tells it, such as an opening:
//
//   net::CutWatch cuts;
//   status = ...;                                          // many exchanges
//   if (status == kErrUnexpectedResponse && cuts.Last()) ...cuts.Last()->request...
//
// What each C++ type travels as. Send takes arguments by value; Receive takes a pointer per
// reply value:
//
//   type                          format  as an argument                 Receive writes
//   std::int8_t, std::uint8_t     "%1"    the byte                       T
//   bool                          "%1"    0xFF true, 0x00 false          bool: any non-zero byte
//   std::int16_t, std::uint16_t   "%2"    big-endian                     T
//   std::int32_t, std::uint32_t   "%4"    big-endian                     T
//   float                         "%4"    IEEE 754 single, big-endian    float
//   double, std::int64_t          "%8"    IEEE 754 double / big-endian   T
//   const char*                   "%a1"   the text and its NUL           -
//                                         (a null pointer: no bytes)
//   std::string                   "%a1"   the text and its NUL           std::optional<std::string>
//   Bytes                         "%a1"   -                              Bytes: into the caller's
//                                                                        buffer (see Bytes)
//   Words                         "%a4"   32-bit words                   -
//   Array<T> (T of 4 or 8 bytes)  "%a4"   -                              Array<T>: the elements,
//                                 "%a8"                                  owned in a NetBuffer
//   Elements<T> (same T)          "%a4"   -                              Elements<T>: into the
//                                 "%a8"                                  caller's buffer
//   std::vector<std::uint32_t>    "%a4"   -                              the words
//
// A received text ends at its first NUL or at its count; when the reply carries none, the
// optional is left as it was.
//
// Property rows. Most requests of the sub-drivers read or write one value of a node: a get
// request without arguments whose reply is "%4" and the value, and a put request with the value
// whose reply is "%4" alone. A Property row holds both; item properties put the item's key (for
// example its name, "%a1") before the value:
//
//   inline constexpr net::Property<double> kRange{0x00020006, 0x00020007, "Range", "%8"};
//   inline constexpr net::Property<double, std::string> kAlarmPeriod{
//       0x0003000E, 0x0003000F, "Period", "%8"};
//
//   double range = cached_range;                      // kept when the reply carries no value
//   rc = net::Get(link, kRange, &range);
//   rc = net::Put(link, kRange, 10.0);
//   rc = net::Get(link, kAlarmPeriod, "ALARM0", &period);
//   rc = net::Put(link, kAlarmPeriod, "ALARM0", 0.5);
//
// Get and Put read the reply also when the send failed, and give the reply's result when it is
// not 0 (a failure, a wrong field count or a non-zero status word), else the send's; a request
// too large for one frame, refused before sending, returns kNetSizeNotSupported at once. Their
// requests are property.get and property.put, ordinary rows for Send, Receive and Ask: a pattern
// that has no use for the send's result, or that reads no reply after a failed send, calls those.
//
// Adding a request: one row in its sub-driver's table (code, name, formats, types), the answer in
// the simulator's handlers in the same change (the simulator has codes and wire code of its own).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "libzelk/net/net.h"

namespace net {

// ---- The result rule -------------------------------------------------------------------------

// `rc` is what the transport's send returned, `fields` the argument format's field count.
[[nodiscard]] constexpr std::int32_t SendResult(std::int32_t rc, std::int32_t fields) {
  if (rc < 0) return rc;
  if (rc != 0 && rc != fields) return kNetArgumentMismatch;
  return kSuccess;
}

// `rc` is what the transport's receive returned, `fields` the reply format's field count,
// `status` the reply's status word, `reached` how many fields the payload held (the status word
// the first) and `needed` how many the caller asks for: through its last non-null output. A
// payload frame that came (rc is the field count, never 0: every reply format holds the status
// word) holds at least the status word, whatever the caller asks for; a reply without payload
// frame (rc 0) holds nothing and is asked for nothing.
[[nodiscard]] constexpr std::int32_t ReceiveResult(std::int32_t rc, std::int32_t fields,
                                                   std::int32_t status, std::int32_t reached,
                                                   std::int32_t needed) {
  if (rc < 0) return rc;
  if (rc != 0 && rc != fields) return kNetArgumentMismatch;
  const bool refused = reached >= 1 && status < 0;
  const std::int32_t least = needed > 1 ? needed : 1;  // the status word
  if (rc != 0 && reached < least && !refused) return kErrUnexpectedResponse;
  return status;
}

// ---- Where a reply stopped short --------------------------------------------------------------

// A reply that stopped before a value its caller asked for: the request it answered (the row's
// name), the node it came from, how many fields its payload held (the status word the first; an
// array counts 2) and its status word (0 when the payload did not hold it).
struct Cut {
  const char* request = nullptr;
  std::int32_t node = -1;
  std::int32_t reached = 0;
  std::int32_t status = 0;
};

// While it lives, notes the last cut reply that a receive of its thread failed with
// kErrUnexpectedResponse. Watches may nest; each notes every cut within its life.
class CutWatch {
 public:
  CutWatch() : outer_(innermost_) { innermost_ = this; }
  ~CutWatch() { innermost_ = outer_; }
  CutWatch(const CutWatch&) = delete;
  CutWatch& operator=(const CutWatch&) = delete;

  // The last cut reply since the watch began; none when no receive met one.
  const std::optional<Cut>& Last() const { return last_; }

  // Notes a cut reply in every watch of the thread.
  static void Note(const Cut& cut) {
    for (CutWatch* watch = innermost_; watch != nullptr; watch = watch->outer_) watch->last_ = cut;
  }

 private:
  static inline thread_local CutWatch* innermost_ = nullptr;
  CutWatch* outer_;
  std::optional<Cut> last_;
};

// ---- Where a request goes, and what travels --------------------------------------------------

struct Link {
  NetClient* client = nullptr;
  std::int32_t node = -1;  // a node index; -1 on a receive takes the reply from any node
};

// A "%a1" array of a reply that the transport allocated: owned here until it is copied.
class ReceivedText {
 public:
  ReceivedText() = default;
  ReceivedText(const ReceivedText&) = delete;
  ReceivedText& operator=(const ReceivedText&) = delete;
  ~ReceivedText() { net_free_buffer(bytes_); }

  // The text up to its first NUL or its count; nullopt when the reply carried no bytes.
  std::optional<std::string> Text() const {
    if (bytes_ == nullptr) return std::nullopt;
    return net_received_text(bytes_, count_);
  }

  // Where the transport stores the count and the array.
  std::int32_t* count() { return &count_; }
  char** bytes() { return &bytes_; }

 private:
  std::int32_t count_ = 0;
  char* bytes_ = nullptr;
};

// A reply array read into the caller's buffer ("%a1" for bytes, "%a4" or "%a8"), for replies
// read often enough that an allocation per reply would show. On the way in `data` and `capacity`
// give the buffer; `count` then tells how many elements came: 0 unless the whole reply was read
// (and always 0 without a buffer). A longer array than the buffer is refused with
// kNetArrayTooLong and nothing is written past it.
template <typename T>
struct Elements {
  T* data = nullptr;
  std::int32_t capacity = 0;
  std::int32_t count = 0;
};

// A "%a1" reply read into the caller's buffer.
using Bytes = Elements<char>;

// A "%a4" or "%a8" array of a reply, allocated by the transport and owned here: `count`
// elements of 4 or 8 bytes at `data` (empty when the reply did not reach the array).
template <typename T>
struct Array {
  std::int32_t count = 0;
  NetBuffer<T> data;
};

// A "%a4" argument: `count` 32-bit words at `data`, in host order (sent big-endian).
struct Words {
  const void* data = nullptr;
  std::int32_t count = 0;
};

// ---- Rows ------------------------------------------------------------------------------------

template <typename... T>
struct In {};
template <typename... T>
struct Out {};

}  // namespace net

namespace net_detail {

using net::Bytes;
using net::ReceivedText;
using net::Words;

// A pack format held in the row itself, so that property rows can compose theirs.
class Format {
 public:
  static constexpr std::size_t kCapacity = 48;

  constexpr Format() = default;
  constexpr explicit Format(const char* text) { Append(text); }

  constexpr void Append(const char* text) {
    for (; *text != '\0'; ++text) {
      if (size_ + 1 >= kCapacity) throw "pack format too long for a request row";
      text_[size_++] = *text;
    }
  }
  // Appends an item, with a blank before it unless it is the first.
  constexpr void AppendItem(const char* item) {
    if (size_ > 0 && *item != '\0') Append(" ");
    Append(item);
  }

  constexpr const char* c_str() const { return text_.data(); }
  constexpr std::size_t size() const { return size_; }

  // The field count the transport reports for a complete exchange: an array counts 2.
  constexpr std::int32_t Fields() const {
    std::int32_t fields = 0;
    for (std::size_t i = 0; i < size_; ++i) {
      if (text_[i] != '%') continue;
      fields += i + 1 < size_ && text_[i + 1] == 'a' ? 2 : 1;
    }
    return fields;
  }

  // The item that starts at `*at` (blanks skipped), advancing `*at` past it; empty at the end.
  constexpr std::array<char, 8> NextItem(std::size_t* at) const {
    std::array<char, 8> item{};
    while (*at < size_ && text_[*at] == ' ') ++*at;
    for (std::size_t n = 0; *at < size_ && text_[*at] != ' '; ++*at) {
      if (n + 1 >= item.size()) throw "pack format item too long";
      item[n++] = text_[*at];
    }
    return item;
  }

 private:
  std::array<char, kCapacity> text_{};
  std::size_t size_ = 0;
};

constexpr bool SameItem(const std::array<char, 8>& item, const char* expected) {
  for (std::size_t i = 0; i < item.size(); ++i) {
    if (item[i] != expected[i]) return false;
    if (expected[i] == '\0') return true;
  }
  return false;
}

// How one C++ type travels: its format item, how many transport arguments it takes (2 for an
// array: count and data), what Send takes (`Parameter`), what Receive writes (`Output`), and the
// holders that own the transport's view of it during the exchange.
template <typename T, typename = void>
struct Field;

template <typename T>
struct Field<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
  static constexpr char kFormat[] = {'%', static_cast<char>('0' + sizeof(T)), '\0'};
  static constexpr std::size_t kItems = 1;
  using Parameter = T;
  using Output = T;

  struct Outgoing {
    T value;
    explicit Outgoing(T v) : value(v) {}
    void Add(NetArgument*& at) { *at++ = MakeArgument(&value); }
  };
  // A null output: the value is read and dropped.
  struct Incoming {
    T* out;
    T unused{};
    explicit Incoming(T* output) : out(output != nullptr ? output : &unused) {}
    Incoming(const Incoming&) = delete;
    Incoming& operator=(const Incoming&) = delete;
    void Add(NetArgument*& at) { *at++ = MakeArgument(out); }
    void Finish(bool) {}
  };
};

template <>
struct Field<bool> {
  static constexpr char kFormat[] = "%1";
  static constexpr std::size_t kItems = 1;
  using Parameter = bool;
  using Output = bool;

  struct Outgoing {
    std::uint8_t byte;
    explicit Outgoing(bool value) : byte(value ? 0xFF : 0x00) {}
    void Add(NetArgument*& at) { *at++ = MakeArgument(&byte); }
  };
  struct Incoming {
    bool* out;
    std::uint8_t byte = 0;
    explicit Incoming(bool* output) : out(output), byte(output && *output ? 0xFF : 0x00) {}
    void Add(NetArgument*& at) { *at++ = MakeArgument(&byte); }
    void Finish(bool) {
      if (out) *out = byte != 0;
    }
  };
};

// Texts sent as byte arrays.
struct TextOutgoing {
  std::int32_t count;
  const char* data;
  void Add(NetArgument*& at) {
    *at++ = MakeArgument(&count);
    *at++ = MakeArgument(&data);
  }
};

template <>
struct Field<const char*> {
  static constexpr char kFormat[] = "%a1";
  static constexpr std::size_t kItems = 2;
  using Parameter = const char*;

  struct Outgoing : TextOutgoing {
    explicit Outgoing(const char* text)
        : TextOutgoing{
              text ? static_cast<std::int32_t>(std::char_traits<char>::length(text) + 1) : 0,
              text} {}
  };
};

template <>
struct Field<std::string> {
  static constexpr char kFormat[] = "%a1";
  static constexpr std::size_t kItems = 2;
  using Parameter = const std::string&;
  using Output = std::optional<std::string>;

  struct Outgoing : TextOutgoing {
    explicit Outgoing(const std::string& text)
        : TextOutgoing{static_cast<std::int32_t>(text.size() + 1), text.c_str()} {}
  };
  struct Incoming {
    Output* out;
    ReceivedText text;
    explicit Incoming(Output* output) : out(output) {}
    void Add(NetArgument*& at) {
      *at++ = MakeArgument(text.count());
      *at++ = MakeArgument(text.bytes());
    }
    void Finish(bool) {
      if (out != nullptr && *text.bytes() != nullptr) *out = text.Text();
    }
  };
};

template <typename T>
struct Field<net::Array<T>> {
  static_assert(std::is_arithmetic_v<T> && (sizeof(T) == 4 || sizeof(T) == 8));
  static constexpr char kFormat[] = {'%', 'a', static_cast<char>('0' + sizeof(T)), '\0'};
  static constexpr std::size_t kItems = 2;
  using Output = net::Array<T>;

  struct Incoming {
    Output* out;
    std::int32_t count = 0;
    T* data = nullptr;
    explicit Incoming(Output* output) : out(output) {}
    void Add(NetArgument*& at) {
      *at++ = net_detail::MakeArgument(&count);
      *at++ = net_detail::MakeArgument(&data);
    }
    // Whatever the transport allocated is owned by the output, also after a failure; the count
    // only when the whole reply was read. Without an output it is freed.
    void Finish(bool complete) {
      if (out == nullptr) {
        net_free_buffer(data);
        return;
      }
      out->data.reset(data);
      out->count = complete && data != nullptr ? count : 0;
    }
  };
};

template <typename T>
struct Field<net::Elements<T>> {
  static_assert(std::is_arithmetic_v<T> && (sizeof(T) == 1 || sizeof(T) == 4 || sizeof(T) == 8));
  static constexpr char kFormat[] = {'%', 'a', static_cast<char>('0' + sizeof(T)), '\0'};
  static constexpr std::size_t kItems = 2;
  using Output = net::Elements<T>;

  struct Incoming {
    Output* out;
    std::int32_t count = 0;
    T* data = nullptr;
    explicit Incoming(Output* output)
        : out(output),
          count(output != nullptr ? output->capacity : 0),
          data(output != nullptr ? output->data : nullptr) {}
    void Add(NetArgument*& at) {
      *at++ = net_detail::MakeArgument(&count);
      *at++ = net_detail::MakeArgument(&data);
    }
    // The count is only the caller's when the whole reply was read: after a refused array it
    // holds the refused length. Without a buffer the transport allocates one; it is not kept.
    void Finish(bool complete) {
      if (out == nullptr || out->data == nullptr) {
        net_free_buffer(data);
        complete = false;
      }
      if (out != nullptr) out->count = complete ? count : 0;
    }
  };
};

template <>
struct Field<Words> {
  static constexpr char kFormat[] = "%a4";
  static constexpr std::size_t kItems = 2;
  using Parameter = Words;

  struct Outgoing {
    std::int32_t count;
    const void* data;
    explicit Outgoing(Words words) : count(words.count), data(words.data) {}
    void Add(NetArgument*& at) {
      *at++ = MakeArgument(&count);
      *at++ = MakeArgument(&data);
    }
  };
};

// 32-bit words received as a "%a4" array, in host order. The vector is replaced only when the
// reply carries the array; otherwise it keeps what it held.
template <>
struct Field<std::vector<std::uint32_t>> {
  static constexpr char kFormat[] = "%a4";
  static constexpr std::size_t kItems = 2;
  using Output = std::vector<std::uint32_t>;

  struct Incoming {
    Output* out;
    std::int32_t count = 0;
    std::uint32_t* data = nullptr;
    explicit Incoming(Output* output) : out(output) {}
    Incoming(const Incoming&) = delete;
    Incoming& operator=(const Incoming&) = delete;
    ~Incoming() { net_free_buffer(data); }
    void Add(NetArgument*& at) {
      *at++ = MakeArgument(&count);
      *at++ = MakeArgument(&data);
    }
    void Finish(bool) {
      if (out != nullptr && data != nullptr && count >= 0) out->assign(data, data + count);
    }
  };
};

template <typename T>
using Parameter = typename Field<T>::Parameter;
template <typename T>
using Output = typename Field<T>::Output;

// Whether `format` consists of exactly the items of `T...`, in order.
template <typename... T>
constexpr bool Matches(const Format& format) {
  std::size_t at = 0;
  const bool items = (SameItem(format.NextItem(&at), Field<T>::kFormat) && ...);
  return items && format.NextItem(&at)[0] == '\0';
}

template <typename... T>
constexpr Format Compose(const char* first = "") {
  Format format(first);
  (format.AppendItem(Field<T>::kFormat), ...);
  return format;
}

template <typename... T>
constexpr std::size_t kItems = (Field<T>::kItems + ... + 0);

}  // namespace net_detail

namespace net {

template <typename Arguments, typename Reply>
class Request;

// One request: `A...` the types of its arguments, `R...` the types of the reply's values after
// the status word.
template <typename... A, typename... R>
class Request<In<A...>, Out<R...>> {
 public:
  consteval Request(std::uint32_t code, const char* name, const char* arguments, const char* reply)
      : Request(code, name, net_detail::Format(arguments), net_detail::Format(reply)) {}

  consteval Request(std::uint32_t code, const char* name, net_detail::Format arguments,
                    net_detail::Format reply)
      : code(code),
        name(name),
        arguments(arguments),
        reply(reply),
        argument_fields(arguments.Fields()),
        reply_fields(reply.Fields()) {
    if (!net_detail::Matches<A...>(arguments)) throw "argument format does not fit the types";
    if (!net_detail::Matches<std::int32_t, R...>(reply)) {
      throw "reply format is not the status word followed by the types";
    }
  }

  std::uint32_t code;
  const char* name;
  net_detail::Format arguments;
  net_detail::Format reply;  // the status word first
  std::int32_t argument_fields;
  std::int32_t reply_fields;
};

// A value of a node that a get request reads and a put request writes; `Key...` comes first in
// both requests (an item's name, for example).
template <typename T, typename... Key>
class Property {
 public:
  consteval Property(std::uint32_t get_code, std::uint32_t put_code, const char* name,
                     const char* value_format)
      : get(get_code, name, net_detail::Compose<Key...>(),
            With(net_detail::Format("%4"), value_format)),
        put(put_code, name, With(net_detail::Compose<Key...>(), value_format),
            net_detail::Format("%4")) {}

  Request<In<Key...>, Out<T>> get;
  Request<In<Key..., T>, Out<>> put;

 private:
  static consteval net_detail::Format With(net_detail::Format format, const char* item) {
    format.AppendItem(item);
    return format;
  }
};

// ---- Exchanges -------------------------------------------------------------------------------

// The type a request takes for an argument of type T, and the type a reply value of type T is
// read into (see the table above). Sub-drivers that wrap the exchanges in their own shapes name
// them through these.
template <typename T>
using Parameter = net_detail::Parameter<T>;
template <typename T>
using Output = net_detail::Output<T>;

}  // namespace net

namespace net_detail {

// Queues the request with its arguments to link.node: plain, or as a fenced group when `fenced` is
// given. See the result rule above.
template <typename... A, typename... R>
[[nodiscard]] std::int32_t Queue(net::Link link,
                                 const net::Request<net::In<A...>, net::Out<R...>>& request,
                                 bool* fenced, Parameter<A>... arguments) {
  std::tuple<typename Field<A>::Outgoing...> held(arguments...);
  std::array<NetArgument, kItems<A...>> items{};
  NetArgument* at = items.data();
  std::apply([&](auto&... field) { (field.Add(at), ...); }, held);
  const NetArguments list{items.data(), items.size()};
  const char* format = request.arguments.c_str();
  const std::int32_t rc =
      fenced == nullptr
          ? net_send_operation_args(link.client, link.node, request.code, format, &list)
          : net_send_fenced_operation_args(link.client, link.node, request.code, fenced, format,
                                           &list);
  return net::SendResult(rc, request.argument_fields);
}

// The fields of a reply that a caller asks for: the status word and the values through its last
// non-null output; 0 when it gives none (the result rule asks a payload for its status word all
// the same).
template <typename... R>
constexpr std::int32_t Needed(const Output<R>*... values) {
  std::int32_t through = 1;
  std::int32_t needed = 0;
  ((through += static_cast<std::int32_t>(Field<R>::kItems),
    needed = values != nullptr ? through : needed),
   ...);
  return needed;
}

// What one reply gave: the transport's result, how many fields its payload held (0 without
// payload) and how many the caller asked for (Needed).
struct Received {
  std::int32_t rc = 0;
  std::int32_t reached = 0;
  std::int32_t needed = 0;
};

// Reads one reply through `receive` (a transport receive over the list it is given: the status
// word, then the outputs) into `*status` and the outputs. The outputs take their values, complete
// when the transport counted all `fields`, unless the receive set `*closed` (a fenced group's end:
// nothing was read into them).
template <typename... R, typename Transport>
Received ReceiveInto(Transport&& receive, const bool* closed, std::int32_t fields,
                     std::int32_t* status, Output<R>*... values) {
  std::tuple<typename Field<R>::Incoming...> held(values...);
  std::array<NetArgument, 1 + kItems<R...>> items{};
  NetArgument* at = items.data();
  *at++ = MakeArgument(status);
  std::apply([&](auto&... field) { (field.Add(at), ...); }, held);
  Received received;
  received.needed = Needed<R...>(values...);
  const NetArguments list{items.data(), items.size(), &received.reached};
  received.rc = receive(&list);
  if (closed == nullptr || !*closed) {
    std::apply([&](auto&... field) { (field.Finish(received.rc == fields), ...); }, held);
  }
  return received;
}

}  // namespace net_detail

namespace net {

// Queues the request with its arguments to link.node. See the result rule above.
template <typename... A, typename... R>
[[nodiscard]] std::int32_t Send(Link link, const Request<In<A...>, Out<R...>>& request,
                                Parameter<A>... arguments) {
  return net_detail::Queue(link, request, nullptr, arguments...);
}

// Reads the reply to the request from link.node (-1: any node) into the outputs. See the result
// rule above.
template <typename... A, typename... R>
[[nodiscard]] std::int32_t Receive(Link link, const Request<In<A...>, Out<R...>>& request,
                                   Output<R>*... values) {
  std::int32_t status = 0;
  std::int32_t node = link.node;
  const net_detail::Received got = net_detail::ReceiveInto<R...>(
      [&](const NetArguments* list) {
        return net_receive_operation_args(link.client, &node, ~request.code, request.reply.c_str(),
                                          list);
      },
      nullptr, request.reply_fields, &status, values...);
  const std::int32_t result =
      ReceiveResult(got.rc, request.reply_fields, status, got.reached, got.needed);
  if (result == kErrUnexpectedResponse) CutWatch::Note({request.name, node, got.reached, status});
  return result;
}

// Queues the request as a fenced group (net.h): a sync request goes behind it when one is free,
// and `*fenced` tells whether it did. After a group of the node that lost both its replies, it
// first awaits the reply of a sync request sent alone (net_send_fenced_operation). See the result
// rule above.
template <typename... A, typename... R>
[[nodiscard]] std::int32_t SendFenced(Link link, const Request<In<A...>, Out<R...>>& request,
                                      bool* fenced, Parameter<A>... arguments) {
  return net_detail::Queue(link, request, fenced, arguments...);
}

// Reads the replies of link.node's fenced group (net.h), one after another, into the outputs, and
// calls `each(result)` after each, with its result by the rule above; a reply whose unpacking
// failed leaves its arrays empty. Each is read over the one before: a caller that keeps one while
// the next comes points the outputs elsewhere in `each`. Returns the group's end: 0, or its
// failure (kNetReplyMissing when no reply of the request's came, kNetReplyInDoubt when the ones
// that came may all be copies, kNetBadResponse when the sync's reply was refused).
template <typename Each, typename... A, typename... R>
[[nodiscard]] std::int32_t ReceiveEach(Link link, const Request<In<A...>, Out<R...>>& request,
                                       Each&& each, Output<R>*... values) {
  for (;;) {
    std::int32_t status = 0;
    bool closed = true;
    const net_detail::Received got = net_detail::ReceiveInto<R...>(
        [&](const NetArguments* list) {
          return net_receive_fenced_operation_args(link.client, link.node, &closed,
                                                   request.reply.c_str(), list);
        },
        &closed, request.reply_fields, &status, values...);
    if (closed) return got.rc;
    const std::int32_t result =
        ReceiveResult(got.rc, request.reply_fields, status, got.reached, got.needed);
    if (result == kErrUnexpectedResponse) {
      CutWatch::Note({request.name, link.node, got.reached, status});
    }
    each(result);
  }
}

// The two exchanges that take both argument and reply values. They take the request's types from
// the class, not from the call: a function whose parameters hold two packs cannot be deduced
// alike by every compiler (clang before 15 gives the first pack the second's length).
template <typename Q>
struct Exchange;

template <typename... A, typename... R>
struct Exchange<Request<In<A...>, Out<R...>>> {
  using Q = Request<In<A...>, Out<R...>>;

  static std::int32_t Ask(Link link, const Q& request, net_detail::Parameter<A>... arguments,
                          net_detail::Output<R>*... values) {
    const std::int32_t rc = Send(link, request, arguments...);
    if (rc < 0) return rc;
    return Receive(link, request, values...);
  }

  static std::int32_t SendThenReceive(Link link, const Q& request,
                                      net_detail::Parameter<A>... arguments,
                                      net_detail::Output<R>*... values) {
    const std::int32_t sent = Send(link, request, arguments...);
    // Refused before a byte of it was written: no reply can come.
    if (sent == kNetSizeNotSupported) return sent;
    const std::int32_t received = Receive(link, request, values...);
    return received != 0 ? received : sent;
  }
};

// Send, then, when the send did not fail, Receive from the same node. The arguments are the
// request's argument values followed by pointers to where the reply's values go.
template <typename Q, typename... V>
[[nodiscard]] std::int32_t Ask(Link link, const Q& request, V&&... values) {
  return Exchange<Q>::Ask(link, request, std::forward<V>(values)...);
}

// Send, then Receive whatever the send gave: the receive's result when it is not 0, else the
// send's. This is the exchange of a property read (Get): the reply is read even after a failed
// send, since a send that fails may have written the request (a flush of other requests failed).
// A send refused before any byte was written (kNetSizeNotSupported: arguments too large for one
// frame) waits for no reply and returns its status at once.
template <typename Q, typename... V>
[[nodiscard]] std::int32_t SendThenReceive(Link link, const Q& request, V&&... values) {
  return Exchange<Q>::SendThenReceive(link, request, std::forward<V>(values)...);
}

// Reads a property: Get(link, property, key..., &value). The get request, then its reply
// whatever the send gave.
template <typename T, typename... Key, typename... KeyThenValue>
[[nodiscard]] std::int32_t Get(Link link, const Property<T, Key...>& property,
                               KeyThenValue&&... arguments) {
  return SendThenReceive(link, property.get, std::forward<KeyThenValue>(arguments)...);
}

// Writes a property: Put(link, property, key..., value). The put request, then its "%4" reply
// whatever the send gave.
template <typename T, typename... Key, typename... KeyThenValue>
[[nodiscard]] std::int32_t Put(Link link, const Property<T, Key...>& property,
                               KeyThenValue&&... arguments) {
  return SendThenReceive(link, property.put, std::forward<KeyThenValue>(arguments)...);
}

}  // namespace net
