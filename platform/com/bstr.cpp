/*
 * Converts text between UTF-8 and UTF-16 and builds BSTRs. Both conversions pass each character
 * through a char32_t, so ill-formed input is replaced at decoding and the encoders do not check
 * again. A BSTR is the middle of one malloc block (header, characters, NUL); the length and free
 * functions step back over the header, so they accept only pointers that SysAllocStringLen
 * produced, or null.
 */
#include "platform/com/bstr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// U+03A9 takes the two-byte branch: 0xC0 | 0x0E = 0xCE, then 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // The 20 bits left are split 10 and 10: U+1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

// Decodes one UTF-8 sequence at `i`; a malformed one (overlong, surrogate, out of range, cut
// short) consumes its lead byte and gives U+FFFD.
char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 only values past U+10FFFF.
  int extra = lead >= 0xC2 && lead <= 0xDF   ? 1
              : lead >= 0xE0 && lead <= 0xEF ? 2
              : lead >= 0xF0 && lead <= 0xF4 ? 3
                                             : -1;
  if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
    ++i;
    return kReplacement;
  }
  // Keeps the payload bits of the lead: masks 0x1F, 0x0F and 0x07 for 1, 2 and 3 extra bytes.
  char32_t c = lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      // Stepping over the lead alone lets the next byte be decoded afresh: E2 41 42 gives U+FFFD,
      // "A", "B".
      ++i;
      return kReplacement;
    }
    c = (c << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  if (c < kMinimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += static_cast<std::size_t>(extra) + 1;
  return c;
}

struct BstrHeader {
  std::uint32_t bytes;
};

}  // namespace

std::u16string Utf16FromUtf8(std::string_view text) {
  std::u16string out;
  // Enough for any input, since no UTF-8 byte yields more than one UTF-16 unit.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) AppendUtf16(out, DecodeUtf8(text, i));
  return out;
}

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600; the extra step of `i` skips the low
      // half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;  // an unpaired surrogate
    }
    AppendUtf8(out, c);
  }
  return out;
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // Keeps header, text and NUL together within 32 bits, so the byte count below cannot be cut off.
  if (length > (0xFFFFFFFFu - sizeof(BstrHeader) - sizeof(OLECHAR)) / sizeof(OLECHAR)) return nullptr;
  std::size_t bytes = std::size_t{length} * sizeof(OLECHAR);
  auto* block = static_cast<unsigned char*>(std::malloc(sizeof(BstrHeader) + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  BstrHeader header{static_cast<std::uint32_t>(bytes)};
  std::memcpy(block, &header, sizeof header);
  auto* chars = reinterpret_cast<OLECHAR*>(block + sizeof(BstrHeader));
  if (text != nullptr) {
    std::memcpy(chars, text, bytes);
  } else {
    std::memset(chars, 0, bytes);
  }
  // This NUL is outside the stored byte count.
  chars[length] = 0;
  return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  UINT length = 0;
  while (text[length] != 0) ++length;
  return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
  if (text == nullptr) return;
  std::free(reinterpret_cast<unsigned char*>(text) - sizeof(BstrHeader));
}

UINT SysStringLen(BSTR text) {
  if (text == nullptr) return 0;
  BstrHeader header;
  std::memcpy(&header, reinterpret_cast<unsigned char*>(text) - sizeof(BstrHeader), sizeof header);
  return header.bytes / sizeof(OLECHAR);
}

BSTR BstrFromUtf8(std::string_view text) {
  std::u16string wide = Utf16FromUtf8(text);
  // The data pointer of an empty string is not null, so empty text gives an empty BSTR, not a null
  // one.
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// The view borrows the characters and is valid only until the BSTR is freed.
std::u16string_view BstrView(BSTR text) {
  return text == nullptr ? std::u16string_view{} : std::u16string_view(text, SysStringLen(text));
}

std::string Utf8FromBstr(BSTR text) { return Utf8FromUtf16(BstrView(text)); }
