#include "libzelk/status/status.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace status {
namespace {

constexpr Row kRows[] = {
#define ZELK_STATUS(family, name, code, text) {Family::family, #name, ToStatus(code), text},
#define ZELK_TEXT(family, code, text) {Family::family, {}, ToStatus(code), text},
#define ZELK_CODE(family, name, code)
#include "libzelk/status/status.def"
#undef ZELK_STATUS
#undef ZELK_TEXT
#undef ZELK_CODE
};

// Ends each lookup table: never compared, only its text is used when no row matches.
constexpr Row kTerminator{Family::kIvi, {}, -1, "(undefined error)"};

constexpr std::size_t CountRows(bool driver) {
  return static_cast<std::size_t>(std::count_if(
      std::begin(kRows), std::end(kRows),
      [driver](const Row& row) { return InDriverTable(row.family) == driver; }));
}

// The rows of the driver or the library table, in the status table's order, and the terminator.
// A lookup takes the first row with the code.
template <bool kDriver>
constexpr auto MakeTable() {
  std::array<Row, CountRows(kDriver) + 1> table{};
  std::size_t next = 0;
  for (const Row& row : kRows) {
    if (InDriverTable(row.family) == kDriver) table[next++] = row;
  }
  table[next] = kTerminator;
  return table;
}

constexpr auto kDriverRows = MakeTable<true>();
constexpr auto kLibraryRows = MakeTable<false>();

template <std::size_t N>
constexpr bool EndsWithTerminator(const std::array<Row, N>& rows) {
  return rows[N - 1].code == -1;
}

template <std::size_t N, std::size_t M>
constexpr bool SharesNoCode(const std::array<Row, N>& a, const std::array<Row, M>& b) {
  for (std::size_t i = 0; i + 1 < N; ++i) {
    for (std::size_t j = 0; j + 1 < M; ++j) {
      if (a[i].code == b[j].code) return false;
    }
  }
  return true;
}

// No code has two names.
constexpr bool NamedOnce() {
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    if (kRows[i].name.empty()) continue;
    for (std::size_t j = i + 1; j < std::size(kRows); ++j) {
      if (!kRows[j].name.empty() && kRows[j].code == kRows[i].code) return false;
    }
  }
  return true;
}

// The codes only the driver raises: a row for one would give the library a text of its own.
constexpr std::int32_t kDriverOnlyCodes[] = {
#define ZELK_STATUS(family, name, code, text)
#define ZELK_TEXT(family, code, text)
#define ZELK_CODE(family, name, code) ToStatus(code),
#include "libzelk/status/status.def"
#undef ZELK_STATUS
#undef ZELK_TEXT
#undef ZELK_CODE
};

static_assert(std::none_of(std::begin(kDriverOnlyCodes), std::end(kDriverOnlyCodes), HasRow));
static_assert(EndsWithTerminator(kDriverRows) && EndsWithTerminator(kLibraryRows));
// A code in both tables would make the library table silently shadow the driver's template.
static_assert(SharesNoCode(kDriverRows, kLibraryRows));
static_assert(NamedOnce());

// The first row of the table with the code, or null. The terminator row is not compared.
template <std::size_t N>
const Row* FindIn(const std::array<Row, N>& table, std::int32_t code) noexcept {
  const auto end = table.end() - 1;
  const auto it = std::find_if(table.begin(), end, [code](const Row& row) { return row.code == code; });
  return it == end ? nullptr : &*it;
}

constexpr std::string_view kUndefinedText = kTerminator.text;

}  // namespace

std::span<const Row> Rows() noexcept { return kRows; }

const Row* Find(std::int32_t code) noexcept {
  if (const Row* row = FindIn(kLibraryRows, code)) return row;
  return FindIn(kDriverRows, code);
}

}  // namespace status

std::string_view LookupErrorText(std::int32_t code) noexcept {
  const status::Row* row = status::Find(code);
  return row ? row->text : status::kUndefinedText;
}

std::string_view LookupDriverErrorText(std::int32_t code) noexcept {
  const status::Row* row = status::FindIn(status::kDriverRows, code);
  return row ? row->text : status::kUndefinedText;
}

bool IsDriverErrorCode(std::int32_t code) noexcept {
  return status::FindIn(status::kDriverRows, code) != nullptr;
}
