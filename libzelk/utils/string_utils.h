// Small text helpers of the library. Texts are narrow byte strings; case rules are those of the
// "C" locale, so a byte outside ASCII is never changed or reordered by case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace utils {

// Compares two texts without regard to case: -1 when a sorts first, 1 when b does, 0 when they
// are equal. A text that is a prefix of the other sorts first.
int compareNoCase(std::string_view a, std::string_view b);

// Removes every occurrence of the character, in place.
void removeChar(std::string& text, char character);

// Removes every blank (the space character only), in place.
void removeBlanks(std::string& text);

// Lower-cases the text in place.
void toLower(std::string& text);

// Decimal text of n.
std::string intToString(std::int32_t n);

// The standard stream's default form: six significant digits, the shorter of fixed and exponent
// notation ("0.1", "1e+06", "3.14159").
std::string doubleToString(double x);

// The prefix of a slot-qualified repeated-capability name: the slot number and "!" ("101!").
std::string slotPrefix(std::int32_t slot_number);

}  // namespace utils
