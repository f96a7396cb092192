#pragma once

// A text cut into its lines, the one way the program reads line lists it keeps or is handed.

#include <string>
#include <string_view>
#include <vector>

// The lines of TEXT, split at each '\n' (kept neither in the lines nor as a line of its own at the
// end); empty lines inside are kept, and a '\r' stays part of its line.
[[nodiscard]] std::vector<std::string> TextLines(std::string_view text);
