// A read-only input stream over a file stored on the instrument, so that a reader (the XML parser
// of the module definition files) can parse the file straight from a module's flash while it
// arrives. The file is fetched in chunks of at most 8192 bytes with three requests to one node
// (kFileOpen, kFileRead and kFileClose of utils/module_requests.h): open, naming the module's slot
// within the mainframe, the file and the mode; read; close.
//
//   utils::iflashstream in;
//   if (!in.open(client, mainframe_node, SlotInMainframe(slot), "moduleDefinition.dcf"))
//     ... not there
//   document.Parse(in) ...
//   if (in.status() < 0) ... the link failed: report that, not a malformed document
//   in.close();
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>

struct NetClient;

namespace utils {

class flashbuf : public std::streambuf {
 public:
  // The most bytes one read asks for, and the size of the chunk buffer.
  static constexpr std::int32_t kChunkSize = 8192;

  flashbuf() = default;
  // Closes the file when it is still open (the result is not looked at).
  ~flashbuf() override;
  flashbuf(const flashbuf&) = delete;
  flashbuf& operator=(const flashbuf&) = delete;

  // Opens `name` in the flash of the module in `slot` (the slot within its mainframe) through
  // `node` of the client. A null name or mode is sent as an empty text. Returns this buffer, or
  // null when the request fails or the instrument refuses it; the buffer then stays closed. A
  // buffer that holds an open file refuses at once (null, nothing sent).
  flashbuf* open(NetClient* client, std::int32_t node, std::int32_t slot, const char* name,
                 const char* mode);
  // Closes the file on the instrument. Returns this buffer, or null when it was not open or the
  // close failed. After a failed close the file still counts as open (the destructor tries once
  // more), but no further bytes are read from it.
  flashbuf* close();

  bool is_open() const { return open_; }

  // The last failure of an open, read or close since the last successful open: a negative
  // transport code or instrument status, 0 when none. A read failure ends the file as its true end
  // does; this tells them apart.
  std::int32_t status() const { return status_; }

 protected:
  // Fetches the next chunk when the bytes of the last one are used up.
  int_type underflow() override;
  // The flash is read-only over the link.
  int_type overflow(int_type ch) override;

 private:
  // Ends the file: no more reads until the next open.
  int_type End(std::int32_t status);

  NetClient* client_ = nullptr;
  std::int32_t node_ = -1;
  bool open_ = false;
  // Whether reads may go on: cleared at the end of the file, by a failed read and by a close.
  bool readable_ = false;
  std::int32_t status_ = 0;
  std::unique_ptr<char[]> chunk_;
};

class iflashstream : public std::istream {
 public:
  iflashstream();
  ~iflashstream() override = default;

  // Opens the file for reading (mode "r"); returns the buffer's result. The stream's state is not
  // changed.
  flashbuf* open(NetClient* client, std::int32_t node, std::int32_t slot, const char* name);
  bool is_open() const { return buffer_.is_open(); }
  flashbuf* close() { return buffer_.close(); }
  // See flashbuf::status.
  std::int32_t status() const { return buffer_.status(); }

 private:
  flashbuf buffer_;
};

}  // namespace utils
