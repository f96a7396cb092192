#pragma once

// Reading an XDG desktop entry back as a session does, for tests of the entries the program writes.

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testsupport {

// The Exec value read back the way a launcher does: string escapes, then quoting, then "%%".
inline std::vector<std::string> parseExecValue(const std::string& value)
{
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            unescaped += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next == 's' ? ' ' : next;
        } else {
            unescaped += value[i];
        }
    }
    std::vector<std::string> argv;
    std::size_t i = 0;
    while (i < unescaped.size()) {
        if (unescaped[i] == ' ') {
            ++i;
            continue;
        }
        EXPECT_EQ(unescaped[i], '"') << "every argument is quoted: " << unescaped;
        std::string argument;
        for (++i; i < unescaped.size() && unescaped[i] != '"'; ++i) {
            if (unescaped[i] == '\\') {
                ++i;
            } else if (unescaped[i] == '%') {
                EXPECT_EQ(unescaped[++i], '%') << "a lone % would be a field code";
            } else if (unescaped[i] == '$' || unescaped[i] == '`') {
                ADD_FAILURE() << "a shell character must be escaped inside quotes: " << unescaped;
            }
            argument += unescaped[i];
        }
        ++i;
        argv.push_back(argument);
    }
    return argv;
}

// The value of KEY in ENTRY; "" when it has none.
inline std::string keyValue(const std::string& entry, const std::string& key)
{
    const std::string prefix = "\n" + key + "=";
    const std::size_t at = entry.find(prefix);
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + prefix.size();
    return entry.substr(start, entry.find('\n', start) - start);
}

} // namespace testsupport
