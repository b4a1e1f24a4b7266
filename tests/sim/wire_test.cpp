// The simulator's own codec for frames and pack items.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "sim/wire.h"

namespace sim_test {
namespace {

using sim::Bytes;
using sim::Reader;
using sim::Writer;

// Every array count goes out as four big-endian bytes ahead of its elements, and it counts
// elements, not bytes: two %a4 words give 0, 0, 0, 2 and then eight bytes. A text counts its
// closing NUL too, so "ab" has count 3 and the empty text count 1.
TEST(SimWire, WriterLaysOutPackItemsBigEndian) {
  const std::uint32_t words[] = {0x01020304, 0xA0B0C0D0};
  const std::uint64_t wides[] = {0x0102030405060708};
  const struct {
    const char* name;
    std::function<void(Writer&)> write;
    Bytes expected;
  } cases[] = {
      {"%1", [](Writer& w) { w.U8(0xAB); }, {0xAB}},
      {"%2", [](Writer& w) { w.U16(0x1234); }, {0x12, 0x34}},
      {"%4 negative", [](Writer& w) { w.I32(-2); }, {0xFF, 0xFF, 0xFF, 0xFE}},
      {"%8", [](Writer& w) { w.U64(0x0102030405060708); }, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"%4 float", [](Writer& w) { w.F32(1.0f); }, {0x3F, 0x80, 0x00, 0x00}},
      {"%8 double", [](Writer& w) { w.F64(-2.0); }, {0xC0, 0, 0, 0, 0, 0, 0, 0}},
      {"%a1 text with NUL", [](Writer& w) { w.Text("ab"); }, {0, 0, 0, 3, 'a', 'b', 0}},
      {"%a1 empty text", [](Writer& w) { w.Text(""); }, {0, 0, 0, 1, 0}},
      {"%a4", [&](Writer& w) { w.Array4(words); },
       {0, 0, 0, 2, 0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0}},
      {"%a8", [&](Writer& w) { w.Array8(wides); }, {0, 0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh writer for each case keeps the expected bytes down to that one item.
    Writer w;
    c.write(w);
    EXPECT_EQ(w.bytes(), c.expected);
  }
}

TEST(SimWire, ReaderReadsWhatWriterWrote) {
  const std::uint32_t words[] = {7, 0xFFFFFFFF};
  Writer w;
  // The fixed items take 1 + 2 + 4 + 8 + 4 + 8 = 27 bytes, so the count of the text sits at offset
  // 27. That count and "name" with its NUL take 4 + 5 bytes, which puts the count of the word
  // array at 36.
  w.U8(1).U16(2).I32(-3).U64(4).F32(0.5f).F64(0.25).Text("name").Array4(words);
  Reader r(w.bytes());
  EXPECT_EQ(r.U8(), 1);
  EXPECT_EQ(r.U16(), 2);
  EXPECT_EQ(r.I32(), -3);
  EXPECT_EQ(r.U64(), 4u);
  EXPECT_EQ(r.F32(), 0.5f);
  EXPECT_EQ(r.F64(), 0.25);
  EXPECT_EQ(r.Text(), "name");
  EXPECT_EQ(r.Array4(), (std::vector<std::uint32_t>{7, 0xFFFFFFFF}));
  EXPECT_TRUE(r.at_end());
  // Offsets of the array counts, which the array-count fault rewrites.
  EXPECT_EQ(w.array_counts(), (std::vector<std::size_t>{27, 36}));
}

// A read past the end must throw DecodeError instead of returning a partial value. The huge and
// the all-ones counts come with no data at all, so the count itself has to be checked against what
// is left.
TEST(SimWire, ReaderRefusesPayloadsThatRunShort) {
  const struct {
    const char* name;
    Bytes payload;
    std::function<void(Reader&)> read;
  } cases[] = {
      {"%4 from 3 bytes", {1, 2, 3}, [](Reader& r) { r.U32(); }},
      {"%8 from 7 bytes", {1, 2, 3, 4, 5, 6, 7}, [](Reader& r) { r.U64(); }},
      {"%a1 count beyond payload", {0, 0, 0, 5, 'a', 'b'}, [](Reader& r) { r.Bytes1(); }},
      {"%a4 count beyond payload", {0, 0, 0, 2, 0, 0, 0, 1}, [](Reader& r) { r.Array4(); }},
      {"%a8 huge count", {0x7F, 0xFF, 0xFF, 0xFF}, [](Reader& r) { r.Array8(); }},
      {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}, [](Reader& r) { r.Text(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reader r(c.payload);
    EXPECT_THROW(c.read(r), sim::DecodeError);
  }
}

// The count rules how far the reader moves, the NUL only what is returned: all five counted bytes
// are consumed, so an item after the text would still be read from the right place.
TEST(SimWire, TextStopsAtTheFirstNul) {
  const Bytes payload = {0, 0, 0, 5, 'a', 'b', 0, 'x', 0};
  Reader r(payload);
  EXPECT_EQ(r.Text(), "ab");
  EXPECT_TRUE(r.at_end());
}

TEST(SimWire, FrameHeaders) {
  using Raw = std::array<std::uint8_t, 4>;
  // A header is the byte 0xB6, the node, and a big-endian length of at most 0x7FFF. The two
  // refused headers break one rule each: a wrong first byte, and length 0x8000.
  const sim::FrameHeader h = sim::ParseFrameHeader(Raw{0xB6, 0xFF, 0x7F, 0xFF});
  EXPECT_EQ(h.node, 0xFF);
  EXPECT_EQ(h.length, 0x7FFF);
  EXPECT_THROW(sim::ParseFrameHeader(Raw{0xB7, 0x01, 0x00, 0x08}), sim::DecodeError);
  EXPECT_THROW(sim::ParseFrameHeader(Raw{0xB6, 0x01, 0x80, 0x00}), sim::DecodeError);

  Bytes out;
  // The operation header encodes to eight bytes, which is the 0x0008 in the frame's length field.
  sim::AppendFrame(out, 3, sim::EncodeOperationHeader({0x3C96, 1, 0x8000FFFC}));
  EXPECT_EQ(out, (Bytes{0xB6, 0x03, 0x00, 0x08, 0x3C, 0x96, 0x00, 0x01, 0x80, 0x00, 0xFF, 0xFC}));

  // 0x8000 is one byte more than the largest length a frame header may carry.
  const Bytes too_long(0x8000);
  EXPECT_THROW(sim::AppendFrame(out, 1, too_long), std::length_error);
  EXPECT_THROW(sim::DecodeOperationHeader(Bytes{0x3C, 0x96, 0x00, 0x01}), sim::DecodeError);
}

// Tags count down from 0x3C96 in sixteen bits, so numbers that differ by 0x10000 share a tag.
TEST(SimWire, TagsWrapAtSixteenBits) {
  EXPECT_EQ(sim::TagFor(0), 0x3C96);
  EXPECT_EQ(sim::TagFor(2), 0x3C94);
  EXPECT_EQ(sim::TagFor(0x10000 + 2), 0x3C94);
}

}  // namespace
}  // namespace sim_test
