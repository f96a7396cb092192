#pragma once

// Hierarchical key/value store standing in for the system registry: hives of keys holding typed
// values. Key paths use '\' between names; leading and trailing separators are ignored. Key and
// value names keep their case but match ignoring (ASCII) case. The empty value name is a key's
// unnamed default value.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Keys nest at most this deep, the system's own limit: deeper paths are refused and a hive nested
// deeper is not read, so no store walks an unbounded tree.
inline constexpr std::size_t kMaxRegistryKeyDepth = 512;

enum class RegRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

// Numbered as the Windows value types, so exports can print them.
enum class RegType : std::uint32_t {
    None = 0,
    String = 1,
    ExpandString = 2,
    Binary = 3,
    DWord = 4,
    DWordBigEndian = 5,
    Link = 6,
    MultiString = 7,
    ResourceList = 8,
    FullResourceDescriptor = 9,
    ResourceRequirementsList = 10,
    QWord = 11,
};

// Raised by the typed accessors of RegValue when the stored type is another.
class RegistryTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RegValue {
    RegType type = RegType::None;
    std::string text;                // String, ExpandString, Link (UTF-8)
    std::vector<std::string> lines;  // MultiString
    std::uint64_t number = 0;        // DWord, DWordBigEndian, QWord
    std::vector<std::uint8_t> bytes; // Binary, None and the resource kinds

    static RegValue String(std::string value);
    static RegValue ExpandString(std::string value);
    static RegValue DWord(std::uint32_t value);
    static RegValue QWord(std::uint64_t value);
    static RegValue Binary(std::vector<std::uint8_t> value);
    static RegValue MultiString(std::vector<std::string> value);

    // Typed reads; each throws RegistryTypeError when the value holds another type.
    const std::string& asString() const; // String or ExpandString
    std::uint32_t asDWord() const;
    std::uint64_t asQWord() const;
    const std::vector<std::uint8_t>& asBinary() const;

    bool operator==(const RegValue&) const = default;
};

enum class RegDeleteResult { Deleted, NotFound, Failed };

struct RegNamedValue {
    std::string name;
    RegValue value;
};

class IRegistry {
public:
    virtual ~IRegistry() = default;

    virtual bool keyExists(RegRoot root, std::string_view key) const = 0;
    // Creates the key and its parents; false when the hive cannot be written.
    [[nodiscard]] virtual bool createKey(RegRoot root, std::string_view key) = 0;
    // Deletes the key with its values and subkeys.
    [[nodiscard]] virtual RegDeleteResult deleteKey(RegRoot root, std::string_view key) = 0;
    virtual std::vector<std::string> subKeyNames(RegRoot root, std::string_view key) const = 0;
    virtual std::vector<std::string> valueNames(RegRoot root, std::string_view key) const = 0;
    // Empty when the key or the value does not exist.
    virtual std::optional<RegValue> readValue(RegRoot root, std::string_view key,
                                              std::string_view name) const = 0;
    // Creates the key when needed; false when the hive cannot be written.
    [[nodiscard]] virtual bool writeValue(RegRoot root, std::string_view key, std::string_view name,
                                          const RegValue& value) = 0;
    [[nodiscard]] virtual RegDeleteResult deleteValue(RegRoot root, std::string_view key, std::string_view name) = 0;
    // Writes VALUES, in order, into KEY (created when needed; with no values only the key) as one
    // change: the file-backed store saves its hive once, and all or none of them. False when the
    // hive cannot be written. Without an override, one writeValue per value.
    [[nodiscard]] virtual bool writeValues(RegRoot root, std::string_view key, const std::vector<RegNamedValue>& values);
    // Why the hive cannot be used as it is: its file and the reason it could not be read (a
    // damaged hive reads as empty and refuses writes) or, failing that, why its last write failed.
    // Empty when it reads and its last write went through. Without an override, always empty.
    [[nodiscard]] virtual std::string hiveProblem(RegRoot root) const;
};

// The process-wide store (file-backed hives, see RegistryFiles.h), or the one set for testing.
IRegistry& Registry();
// Replaces the process-wide store; nullptr restores the file-backed one. The store replaced stays
// alive until the process ends: a thread may still be writing through it.
void SetRegistryForTesting(std::shared_ptr<IRegistry> registry);
// A store that lives in memory only, for tests.
std::unique_ptr<IRegistry> MakeMemoryRegistry();

} // namespace platform
