/*
 * Builds an environment lookup from a fixed map. The lambda owns its copy of the map and returns a
 * name's value when present and nullopt otherwise, so only the given variables are ever seen.
 */
#pragma once

#include <map>
#include <optional>
#include <string>

#include "foundation/online/HttpTransport.h"

namespace testsupport {

// An environment that holds exactly VARIABLES.
inline TEnvironmentLookup environmentOf(std::map<std::string, std::string> variables)
{
    return [variables = std::move(variables)](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end())
            return std::nullopt;
        return found->second;
    };
}

} // namespace testsupport
