#pragma once

// The rules of the wildcard engine spelled out recursively: exponential, so only a reference for
// short inputs in tests and fuzz targets.

#include <string_view>

namespace testsupport {

inline bool RecursiveMask(std::string_view text, std::string_view mask)
{
    if (mask == "*")
        return true;
    if (text.empty())
        return mask.empty();
    if (mask.empty())
        return false;
    if (mask[0] == '*')
        return RecursiveMask(text, mask.substr(1)) || RecursiveMask(text.substr(1), mask);
    if (mask[0] == '?' || mask[0] == text[0])
        return RecursiveMask(text.substr(1), mask.substr(1));
    return false;
}

} // namespace testsupport
