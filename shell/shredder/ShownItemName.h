#pragma once

// How a work item is shown to a person: the file or database it names, never its internal form
// ("file://", a table item's count and table before its path).

#include <string>
#include <string_view>

// AITEM as a person reads it on one line: a file item's path; a table item's database path with
// its table; any other item as it is. Names are escaped as PrintableName does.
[[nodiscard]] std::string ShownItemName(std::string_view AItem);
