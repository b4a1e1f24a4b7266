// The source lists of a route destination as the scanner reads and edits them: comma-separated
// names, each taken whole. "LXI1" is never found inside "LXI10", and a name leaves a list with
// exactly one comma, whatever its length. Blanks around a name are not part of it.
//
//   ListWithItem("", "LXI2")              == ",LXI2"   (the scanner appends with a comma)
//   ListHasItem(",LXI2,ALARM0", "ALARM0") == true
//   ListWithoutItem(",LXI2", "LXI2")      == ""
#pragma once

#include <string>
#include <string_view>

namespace scanner {

// Whether the name is a backplane line ("BPL0".."BPL5" and anything else that begins with
// "BPL", case counting): the scanner keeps these for itself.
bool IsBackplaneName(std::string_view name);

// Whether one item of the list equals the name. An empty name is never found.
bool ListHasItem(std::string_view list, std::string_view name);

// The list without the first item that equals the name, taken out with one comma: the one before
// it or, for the first item, the one after it. The list unchanged when no item equals the name.
std::string ListWithoutItem(std::string_view list, std::string_view name);

// The list followed by a comma and the name.
std::string ListWithItem(std::string_view list, std::string_view name);

}  // namespace scanner
