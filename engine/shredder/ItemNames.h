#pragma once

// How a work item is named for a person, on the pages and in the log alike: the file or database
// it names, never its internal form ("file://", a table item's count and table before its path).

#include <string>
#include <string_view>

// ITEM on one line: a file item's path; a table item's database path with its table, as
// "PATH (TABLETEXT)" where TABLETEXT ("table %s" or its translation) takes the table's name; any
// other item as it is. Names are escaped as PrintableName does, so none can forge a line.
[[nodiscard]] std::string ReadableItemName(std::string_view item, std::string_view tableText = "table %s");
