/*
 * Keeps one hive as a tree of RegKeyNode values. Every key path is split on backslashes into names
 * and walked down from the hive's top node. Sub-keys live in a map keyed by their ASCII-folded
 * name, while each node keeps the spelling it was created with in name for listing. Values sit in
 * a vector that is searched linearly with folded comparison, so their first-written order and
 * spelling survive. RegHive's operations all split the path first, then use find for reads and
 * deletes or findOrCreate for creates and writes.
 */
#include "platform/RegistryTree.h"

#include <algorithm>

namespace platform::detail {

// Only ASCII A to Z is folded; every other byte, including UTF-8 sequences, passes through
// unchanged, so non-ASCII letters differing in case stay distinct.
std::string FoldCase(std::string_view text)
{
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

std::vector<std::string> SplitKeyPath(std::string_view key)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= key.size()) {
        const std::size_t end = std::min(key.find('\\', start), key.size());
        if (end > start)
            parts.emplace_back(key.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

const RegKeyNode* RegKeyNode::find(const std::vector<std::string>& path) const
{
    // An empty path returns this node itself, so an empty or all-separator key names the hive's
    // top.
    const RegKeyNode* node = this;
    for (const std::string& part : path) {
        const auto it = node->subKeys.find(FoldCase(part));
        if (it == node->subKeys.end())
            return nullptr;
        node = &it->second;
    }
    return node;
}

RegKeyNode* RegKeyNode::find(const std::vector<std::string>& path)
{
    // Reuses the const walk; the pointer it returns lies in this non-const tree.
    return const_cast<RegKeyNode*>(static_cast<const RegKeyNode*>(this)->find(path));
}

RegKeyNode& RegKeyNode::findOrCreate(const std::vector<std::string>& path)
{
    RegKeyNode* node = this;
    for (const std::string& part : path) {
        // try_emplace leaves an existing node untouched, so the first spelling written stays in
        // name and later writes in another case reuse that node.
        auto [it, inserted] = node->subKeys.try_emplace(FoldCase(part));
        if (inserted)
            it->second.name = part;
        node = &it->second;
    }
    return *node;
}

const RegValue* RegKeyNode::findValue(std::string_view valueName) const
{
    const std::string folded = FoldCase(valueName);
    for (const auto& [name, value] : values) {
        if (FoldCase(name) == folded)
            return &value;
    }
    return nullptr;
}

void RegKeyNode::setValue(std::string_view valueName, const RegValue& value)
{
    // The pointer from findValue lies in values; overwriting through it keeps the value's position
    // and its first spelling of the name.
    if (auto* existing = const_cast<RegValue*>(findValue(valueName))) {
        *existing = value;
        return;
    }
    values.emplace_back(std::string(valueName), value);
}

bool RegKeyNode::eraseValue(std::string_view valueName)
{
    const std::string folded = FoldCase(valueName);
    const auto it = std::find_if(values.begin(), values.end(),
                                 [&](const auto& entry) { return FoldCase(entry.first) == folded; });
    if (it == values.end())
        return false;
    values.erase(it);
    return true;
}

bool RegHive::keyExists(std::string_view key) const
{
    return top_.find(SplitKeyPath(key)) != nullptr;
}

bool RegHive::createKey(std::string_view key)
{
    const std::vector<std::string> path = SplitKeyPath(key);
    // The depth is checked before any node is made, so a refused path leaves the tree unchanged.
    if (path.size() > kMaxRegistryKeyDepth)
        return false;
    top_.findOrCreate(path);
    return true;
}

RegDeleteResult RegHive::deleteKey(std::string_view key)
{
    std::vector<std::string> path = SplitKeyPath(key);
    // The top of a hive is not a key that can go.
    if (path.empty())
        return RegDeleteResult::Failed;
    // The last name is folded because subKeys is keyed by folded names; erasing it drops the whole
    // subtree beneath it.
    const std::string last = FoldCase(path.back());
    path.pop_back();
    RegKeyNode* parent = top_.find(path);
    if (parent == nullptr || parent->subKeys.erase(last) == 0)
        return RegDeleteResult::NotFound;
    return RegDeleteResult::Deleted;
}

std::vector<std::string> RegHive::subKeyNames(std::string_view key) const
{
    std::vector<std::string> names;
    if (const RegKeyNode* node = top_.find(SplitKeyPath(key))) {
        // The map iterates in folded-name order, so the listing is sorted ignoring case yet shows
        // each key's stored spelling.
        for (const auto& [folded, sub] : node->subKeys)
            names.push_back(sub.name);
    }
    return names;
}

std::vector<std::string> RegHive::valueNames(std::string_view key) const
{
    std::vector<std::string> names;
    if (const RegKeyNode* node = top_.find(SplitKeyPath(key))) {
        for (const auto& [name, value] : node->values)
            names.push_back(name);
    }
    return names;
}

std::optional<RegValue> RegHive::readValue(std::string_view key, std::string_view name) const
{
    const RegKeyNode* node = top_.find(SplitKeyPath(key));
    if (node == nullptr)
        return std::nullopt;
    const RegValue* value = node->findValue(name);
    if (value == nullptr)
        return std::nullopt;
    return *value;
}

bool RegHive::writeValue(std::string_view key, std::string_view name, const RegValue& value)
{
    const std::vector<std::string> path = SplitKeyPath(key);
    if (path.size() > kMaxRegistryKeyDepth)
        return false;
    // A write to a missing key creates every key along its path first.
    top_.findOrCreate(path).setValue(name, value);
    return true;
}

RegDeleteResult RegHive::deleteValue(std::string_view key, std::string_view name)
{
    RegKeyNode* node = top_.find(SplitKeyPath(key));
    // A missing key and a missing value both report NotFound.
    if (node == nullptr || !node->eraseValue(name))
        return RegDeleteResult::NotFound;
    return RegDeleteResult::Deleted;
}

} // namespace platform::detail
