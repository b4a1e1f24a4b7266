// The option string grammar: name=value pairs and the DriverSetup part.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "platform/com/types.h"

// Collects every pair of `text`: a run of characters other than ',' and '=', '=', and a second
// such run, both as long as possible, each trimmed of white space; text that forms no pair is
// skipped. A run of blanks is a run: it gives a pair with an empty name or value, which
// Initialize then refuses. A later pair of the same (exact) name replaces the earlier one. One
// pass: long input costs linear time and no stack.
HRESULT SplitOptionString(const std::string& text, std::map<std::string, std::string>* pairs);

// Finds the DriverSetup part: the first "DRIVERSETUP=" in any letter case, else the first
// "DRIVERSETUP " followed by blanks and "=" (blanks up to the end give an empty text). `at` is
// where the part begins, `text` what follows its "=".
bool FindDriverSetup(const std::string& option_string, std::size_t* at, std::string* text);

// A decimal setting read as atol reads it (leading blanks, a sign, the digits that follow; no
// digits: 0), clamped to 32 bits.
LONG DecimalSetting(const std::string& text);
