// Upload of the scan lists that a hardware scan runs from inside the instrument.
//
// `buffer` is a chunked byte writer: bytes collect in a buffer of fixed capacity and leave as one
// chunk through the derived class's SendChunk whenever it fills. `scanBuffer` writes the scan list
// of one slot on it: 32-bit scan words, each entry and repeat word carrying a 4-bit rolling
// sequence tag, runs of unchanged steps merged into repeat words, and every full chunk of 8192
// bytes sent at once as request kScanListChunk (utils/module_requests.h), so the upload overlaps
// with the compilation. The replies are not read by the buffer: the owner collects one per chunk
// sent.
//
//   utils::scanBuffer list;
//   list.Bind(client, node);
//   list.AddRelayWords(first, count, words, a, b, c, d);
//   list.AddUnchangedSteps(0, a, b, c, d);
//   list.Flush();
//   status = utils::ReadScanListReplies(client, list.TakeChunksSent());
//
// Scan word, big-endian on the wire:
//   bits 31-28 sequence tag      bits 23-16 index field    bits 15-8 count field
//   bit 6 header only            bit 5 flag A              bit 4 flag B
//   bits 3-2 flag D (both bits)  bits 1-0 flag C (both bits); bits 27-24 and 7 are 0.
// An entry word describes `count` data words from word index `index`; its data words follow it
// untagged (none when it is header-only). A repeat word (count 0) stands for index + 1 unchanged
// steps; a word with count 0 and flag A for one unchanged last step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct NetClient;

namespace utils {

class buffer {
 public:
  // Sends the buffered bytes, when there are any, as one chunk and empties the buffer. 0 or the
  // send's failure.
  [[nodiscard]] virtual std::int32_t Flush();
  virtual ~buffer();

  buffer(const buffer&) = delete;
  buffer& operator=(const buffer&) = delete;

  // Appends bytes. When they do not fit into the free space, the buffered bytes leave first as one
  // chunk (also when there are none: the owner counts it like any other), then whole chunks go
  // straight from `bytes` while more than a chunk remains, and the rest is kept. 0, or the first
  // failure of a chunk send, which ends the write.
  [[nodiscard]] std::int32_t Write(const void* bytes, std::size_t length);

  std::size_t TotalWritten() const { return total_; }
  std::size_t BufferedBytes() const { return used_; }
  std::size_t Capacity() const { return capacity_; }

 protected:
  explicit buffer(std::size_t capacity) : capacity_(capacity) {}

  // Sends one chunk; returns 0 or a negative status.
  [[nodiscard]] virtual std::int32_t SendChunk(const void* bytes, std::size_t length) = 0;

 private:
  std::size_t total_ = 0;
  std::unique_ptr<std::uint8_t[]> bytes_;  // allocated by the first write
  std::size_t capacity_;
  std::size_t used_ = 0;
};

class scanBuffer : public buffer {
 public:
  static constexpr std::size_t kChunkBytes = 8192;
  // The sequence tag of a list's first word.
  static constexpr std::uint8_t kFirstTag = 15;
  // Largest index and count field of a scan word.
  static constexpr std::int32_t kMaxField = 255;

  scanBuffer() : buffer(kChunkBytes) {}

  // The transport client and the node of the slot the list is for; chunks go there.
  void Bind(NetClient* client, std::int32_t node) {
    client_ = client;
    node_ = node;
  }
  NetClient* Client() const { return client_; }
  std::int32_t Node() const { return node_; }

  // One step of `count` data words from word index `first`: the entry word, then the words.
  // Nothing happens (0) for a negative index, a count below 1 or no words. An index or count
  // beyond 255 cannot be described by a scan word and is refused with kNetSizeNotSupported
  // (nothing written).
  [[nodiscard]] std::int32_t AddRelayWords(std::int32_t first, std::int32_t count,
                                           const std::uint32_t* words, bool a, bool b, bool c,
                                           bool d);
  // One step described by an entry word alone (header-only). Nothing happens for a negative index
  // or a count below 1; an index or count beyond 255 is refused as above.
  [[nodiscard]] std::int32_t AddHeaderOnlyEntry(std::int32_t first, std::int32_t count, bool a,
                                                bool b, bool c, bool d);
  // n + 1 steps that repeat the previous one (nothing for a negative n). They join the pending
  // run of unchanged steps while B, C and D stay the same. With A the run's last step is written
  // as a word of its own that carries the A flag.
  [[nodiscard]] std::int32_t AddUnchangedSteps(std::int32_t n, bool a, bool b, bool c, bool d);

  // Writes the pending run, then sends what is buffered as the last chunk.
  [[nodiscard]] std::int32_t Flush() override;

  // Chunks sent whose replies have not been collected yet.
  std::int32_t ChunksSent() const { return chunks_sent_; }
  // Returns that count and sets it to 0 (the caller now collects those replies).
  std::int32_t TakeChunksSent();
  // Steps the entries written so far stand for.
  std::int32_t Steps() const { return steps_; }

 protected:
  // Request kScanListChunk with the chunk as words, to the bound node. The reply is left for
  // ReadScanListReplies.
  [[nodiscard]] std::int32_t SendChunk(const void* bytes, std::size_t length) override;

 private:
  struct Flags {
    bool b = false, c = false, d = false;
    bool operator==(const Flags&) const = default;
  };

  [[nodiscard]] std::int32_t WriteWord(std::uint32_t word);
  // The current tag, advanced for the next word.
  std::uint32_t TakeTag();
  [[nodiscard]] std::int32_t WriteEntryWord(std::int32_t first, std::int32_t count,
                                            bool header_only, bool a, Flags flags);
  // Writes the pending run as repeat words of at most 256 steps each and clears it.
  [[nodiscard]] std::int32_t WritePendingRun();

  NetClient* client_ = nullptr;
  std::int32_t node_ = -1;
  std::int32_t chunks_sent_ = 0;
  std::int32_t steps_ = 0;
  std::uint8_t tag_ = kFirstTag;
  std::int32_t run_ = -1;  // pending run of unchanged steps: its length minus one, -1 for none
  Flags run_flags_;
};

// Reads `n` replies to scan list chunks from any node of the client. The last failure among them
// (a transport code, kNetArgumentMismatch or a negative instrument status; net_later_failure),
// else the last warning, else 0 (KeptStatus).
[[nodiscard]] std::int32_t ReadScanListReplies(NetClient* client, std::int32_t n);

}  // namespace utils
