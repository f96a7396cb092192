/*
 * Defines RegValue as a tagged value: factories set the type and one payload field, and accessors
 * throw RegistryTypeError when the type does not match. IRegistry supplies default behaviour for
 * hive problems and batch writes. MemoryRegistry keeps five hives behind one mutex. Registry()
 * returns a test registry when one is set; otherwise it builds the file registry from environment
 * folders on first use. Replaced registries are never freed.
 */
#include "platform/Registry.h"

#include "platform/RegistryFiles.h"
#include "platform/RegistryTree.h"

#include <array>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

// Each factory fills only the field its type uses; the other fields keep their defaults.
RegValue RegValue::String(std::string value)
{
    RegValue result;
    result.type = RegType::String;
    result.text = std::move(value);
    return result;
}

RegValue RegValue::ExpandString(std::string value)
{
    RegValue result;
    result.type = RegType::ExpandString;
    result.text = std::move(value);
    return result;
}

RegValue RegValue::DWord(std::uint32_t value)
{
    RegValue result;
    result.type = RegType::DWord;
    result.number = value;
    return result;
}

RegValue RegValue::QWord(std::uint64_t value)
{
    RegValue result;
    result.type = RegType::QWord;
    result.number = value;
    return result;
}

RegValue RegValue::Binary(std::vector<std::uint8_t> value)
{
    RegValue result;
    result.type = RegType::Binary;
    result.bytes = std::move(value);
    return result;
}

RegValue RegValue::MultiString(std::vector<std::string> value)
{
    RegValue result;
    result.type = RegType::MultiString;
    result.lines = std::move(value);
    return result;
}

namespace {

[[noreturn]] void throwTypeError(const char* wanted, RegType actual)
{
    // The message holds the numeric type, since no names are mapped here.
    throw RegistryTypeError(std::string("registry value is not ") + wanted + " (type " +
                            std::to_string(static_cast<std::uint32_t>(actual)) + ")");
}

} // namespace

const std::string& RegValue::asString() const
{
    // ExpandString is accepted too, and its text is returned as stored, with nothing expanded.
    if (type != RegType::String && type != RegType::ExpandString)
        throwTypeError("a string", type);
    return text;
}

std::uint32_t RegValue::asDWord() const
{
    if (type != RegType::DWord)
        throwTypeError("a DWORD", type);
    // For values made by DWord, the narrowing loses nothing, since only 32 bits were stored.
    return static_cast<std::uint32_t>(number);
}

std::uint64_t RegValue::asQWord() const
{
    if (type != RegType::QWord)
        throwTypeError("a QWORD", type);
    return number;
}

const std::vector<std::uint8_t>& RegValue::asBinary() const
{
    if (type != RegType::Binary)
        throwTypeError("binary", type);
    return bytes;
}

// By default, no hive reports a problem: the empty text means none.
std::string IRegistry::hiveProblem(RegRoot) const { return {}; }

bool IRegistry::writeValues(RegRoot root, std::string_view key, const std::vector<RegNamedValue>& values)
{
    // An empty list still creates the key, so the key exists afterwards even with no values in it.
    if (values.empty())
        return createKey(root, key);
    for (const RegNamedValue& value : values) {
        // Writing stops at the first failure; values written before it stay written.
        if (!writeValue(root, key, value.name, value.value))
            return false;
    }
    return true;
}

namespace {

class MemoryRegistry final : public IRegistry {
public:
    bool keyExists(RegRoot root, std::string_view key) const override
    {
        // Every operation takes the same mutex, so the hives are used by one thread at a time.
        std::lock_guard lock(mutex_);
        return hive(root).keyExists(key);
    }
    bool createKey(RegRoot root, std::string_view key) override
    {
        std::lock_guard lock(mutex_);
        return hive(root).createKey(key);
    }
    RegDeleteResult deleteKey(RegRoot root, std::string_view key) override
    {
        std::lock_guard lock(mutex_);
        return hive(root).deleteKey(key);
    }
    std::vector<std::string> subKeyNames(RegRoot root, std::string_view key) const override
    {
        std::lock_guard lock(mutex_);
        return hive(root).subKeyNames(key);
    }
    std::vector<std::string> valueNames(RegRoot root, std::string_view key) const override
    {
        std::lock_guard lock(mutex_);
        return hive(root).valueNames(key);
    }
    std::optional<RegValue> readValue(RegRoot root, std::string_view key,
                                      std::string_view name) const override
    {
        std::lock_guard lock(mutex_);
        return hive(root).readValue(key, name);
    }
    bool writeValue(RegRoot root, std::string_view key, std::string_view name,
                    const RegValue& value) override
    {
        std::lock_guard lock(mutex_);
        return hive(root).writeValue(key, name, value);
    }
    RegDeleteResult deleteValue(RegRoot root, std::string_view key, std::string_view name) override
    {
        std::lock_guard lock(mutex_);
        return hive(root).deleteValue(key, name);
    }

private:
    // at() throws std::out_of_range for a root whose index is 5 or more, instead of reading past
    // the array.
    detail::RegHive& hive(RegRoot root) { return hives_.at(static_cast<std::size_t>(root)); }
    const detail::RegHive& hive(RegRoot root) const { return hives_.at(static_cast<std::size_t>(root)); }

    mutable std::mutex mutex_;
    std::array<detail::RegHive, 5> hives_;
};

std::mutex& registryLock()
{
    // Function-local statics are built on first use, thread-safely, whatever the order of static
    // initialisation.
    static std::mutex lock;
    return lock;
}

std::shared_ptr<IRegistry>& registryForTesting()
{
    static std::shared_ptr<IRegistry> registry;
    return registry;
}

std::shared_ptr<IRegistry>& fileRegistry()
{
    static std::shared_ptr<IRegistry> registry;
    return registry;
}

} // namespace

IRegistry& Registry()
{
    std::lock_guard lock(registryLock());
    // A test registry wins even when a file registry was already built.
    if (registryForTesting())
        return *registryForTesting();
    // Built at most once, under the lock; the returned reference stays valid because
    // SetRegistryForTesting never frees a registry it drops.
    if (!fileRegistry())
        fileRegistry() = MakeFileRegistry(RegistryFoldersFromEnvironment());
    return *fileRegistry();
}

void SetRegistryForTesting(std::shared_ptr<IRegistry> registry)
{
    std::lock_guard lock(registryLock());
    // Callers hold the registry by reference (a store thread may be in the middle of a write through
    // it), so the one replaced is kept until the process ends rather than freed under them.
    static std::vector<std::shared_ptr<IRegistry>> replaced;
    if (registryForTesting())
        replaced.push_back(registryForTesting());
    // Passing null sends Registry() back to the file registry.
    registryForTesting() = std::move(registry);
    // Going back to the files starts over, so folders redirected in the meantime are used.
    if (!registryForTesting() && fileRegistry())
        replaced.push_back(std::exchange(fileRegistry(), nullptr));
}

std::unique_ptr<IRegistry> MakeMemoryRegistry()
{
    // Each call gives a new, empty registry of its own, unrelated to the one Registry() returns.
    return std::make_unique<MemoryRegistry>();
}

} // namespace platform
