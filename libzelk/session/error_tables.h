// The two tables of status code templates. Each is an ordered array of rows; a lookup takes the
// first row with the code. The last row of each table is the terminator (-1, "(undefined
// error)"): it is never compared, only its text is used when no row matches.
#pragma once

#include <cstdint>
#include <span>

struct ErrorTableRow {
  std::int32_t code;
  const char* text;
};

// Success, the IVI driver codes and the switch, DMM and LXI system class codes.
std::span<const ErrorTableRow> DriverErrorTable() noexcept;

// The library's own codes, the transport codes and the instrument's firmware codes.
std::span<const ErrorTableRow> LibraryErrorTable() noexcept;
