#pragma once

// One hive held in memory: the tree of keys both the in-memory store and the file-backed store
// work on. Not thread-safe on its own; the stores lock around it.

#include "platform/Registry.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::detail {

std::string FoldCase(std::string_view text);
// The key names of a '\'-separated path; empty parts (leading, trailing, doubled separators) dropped.
std::vector<std::string> SplitKeyPath(std::string_view key);

struct RegKeyNode {
    std::string name;
    // Kept in the order they were first written, as the system lists them.
    std::vector<std::pair<std::string, RegValue>> values;
    // Folded name -> key; listed sorted ignoring case.
    std::map<std::string, RegKeyNode> subKeys;

    const RegKeyNode* find(const std::vector<std::string>& path) const;
    RegKeyNode* find(const std::vector<std::string>& path);
    RegKeyNode& findOrCreate(const std::vector<std::string>& path);
    const RegValue* findValue(std::string_view valueName) const;
    void setValue(std::string_view valueName, const RegValue& value);
    [[nodiscard]] bool eraseValue(std::string_view valueName);
};

// Read and write operations on one hive, shared by every store.
class RegHive {
public:
    bool keyExists(std::string_view key) const;
    // Both refuse (false) a key path of more than kMaxRegistryKeyDepth names.
    [[nodiscard]] bool createKey(std::string_view key);
    [[nodiscard]] RegDeleteResult deleteKey(std::string_view key);
    std::vector<std::string> subKeyNames(std::string_view key) const;
    std::vector<std::string> valueNames(std::string_view key) const;
    std::optional<RegValue> readValue(std::string_view key, std::string_view name) const;
    [[nodiscard]] bool writeValue(std::string_view key, std::string_view name, const RegValue& value);
    [[nodiscard]] RegDeleteResult deleteValue(std::string_view key, std::string_view name);

    RegKeyNode& top() { return top_; }
    const RegKeyNode& top() const { return top_; }

private:
    RegKeyNode top_;
};

} // namespace platform::detail
