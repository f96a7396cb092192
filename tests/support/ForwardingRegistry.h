/*
 * Implements every IRegistry operation by passing its arguments unchanged to inner and returning
 * inner's answer. A subclass overrides one operation to fail it or watch it, and all other
 * operations still reach the real store.
 */
#pragma once

// A registry that hands every call to another one (a fresh in-memory store unless given): a test
// that makes one operation fail, or watches it, overrides only that operation.

#include "platform/Registry.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

class ForwardingRegistry : public platform::IRegistry {
public:
    // The default argument is evaluated at each construction, so every ForwardingRegistry made
    // without one gets its own empty store; to share a store, pass it in.
    explicit ForwardingRegistry(std::shared_ptr<platform::IRegistry> store = platform::MakeMemoryRegistry())
        : inner(std::move(store))
    {
    }

    bool keyExists(platform::RegRoot root, std::string_view key) const override { return inner->keyExists(root, key); }
    [[nodiscard]] bool createKey(platform::RegRoot root, std::string_view key) override
    {
        return inner->createKey(root, key);
    }
    [[nodiscard]] platform::RegDeleteResult deleteKey(platform::RegRoot root, std::string_view key) override
    {
        return inner->deleteKey(root, key);
    }
    std::vector<std::string> subKeyNames(platform::RegRoot root, std::string_view key) const override
    {
        return inner->subKeyNames(root, key);
    }
    std::vector<std::string> valueNames(platform::RegRoot root, std::string_view key) const override
    {
        return inner->valueNames(root, key);
    }
    std::optional<platform::RegValue> readValue(platform::RegRoot root, std::string_view key,
                                                std::string_view name) const override
    {
        return inner->readValue(root, key, name);
    }
    [[nodiscard]] bool writeValue(platform::RegRoot root, std::string_view key, std::string_view name,
                                  const platform::RegValue& value) override
    {
        return inner->writeValue(root, key, name, value);
    }
    [[nodiscard]] platform::RegDeleteResult deleteValue(platform::RegRoot root, std::string_view key,
                                                        std::string_view name) override
    {
        return inner->deleteValue(root, key, name);
    }

    // Public, so a test can seed or inspect the store behind an override directly.
    std::shared_ptr<platform::IRegistry> inner;
};

} // namespace testsupport
