#pragma once

// A registry object on one root key of the process-wide store, with a selectable 32-bit or 64-bit
// view and typed readers. The store keeps a single view; the view flags are kept in the access
// mask for callers that report them.

#include "engine/registry/RegistryTypes.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::uint32_t kKeyAllAccess = 0xF003F;
inline constexpr std::uint32_t kKeyWow64_64Key = 0x100;
inline constexpr std::uint32_t kKeyWow64_32Key = 0x200;

struct TMyRegDataInfo {
    TMyRegDataType RegData = TMyRegDataType::rdUnknown;
    std::uint32_t DataType = 0; // the system's value type number
    std::uint32_t DataSize = 0; // bytes, as the system stores the data
};

class TMyRegistry {
public:
    explicit TMyRegistry(TRootKey rootKey = kHKeyCurrentUser);
    virtual ~TMyRegistry() = default;

    // 32 or 64; anything else throws ERegistryException.
    virtual void SetBitness(int bitness);
    int Bitness() const { return bitness_; }
    // 1 for the 32-bit view, 2 for the 64-bit view.
    int View() const { return bitness_ == 64 ? 2 : 1; }
    std::uint32_t Access() const { return access_; }
    TRootKey RootKey() const { return rootKey_; }

    // A path starting with '\' is taken from the root key, any other from the open key.
    // Opens for writing; CANCREATE creates a missing key.
    bool OpenKey(std::string_view key, bool canCreate);
    // Opens an existing key for reading.
    bool OpenKeyQuery(std::string_view key);
    void CloseKey();
    bool HasCurrentKey() const { return currentKey_.has_value(); }
    // The open key's path from the root, without leading separator.
    const std::string& CurrentPath() const;

    std::vector<std::string> GetValueNames() const;
    bool ValueExists(std::string_view name) const;
    // Empty when the value (or the open key) does not exist.
    std::optional<TMyRegDataInfo> GetDataInfo(std::string_view name) const;

    // Typed reads: a missing value throws ERegistryException, a value of another type
    // platform::RegistryTypeError.
    std::string ReadString(std::string_view name) const; // also expandable strings
    std::uint32_t ReadInteger(std::string_view name) const;
    std::uint32_t ReadBigEndianInteger(std::string_view name) const;
    std::uint64_t ReadInt64(std::string_view name) const;
    std::string ReadBinaryData(std::string_view name) const; // binary and the resource kinds
    // The data of a value of any type, laid out as the system stores it.
    std::string ReadRawData(std::string_view name) const;

    // A text for people: strings as they are, numbers as "0x.. (decimal)", multi-strings joined by
    // blanks, anything else as spaced hex pairs; "" for a missing value or one without data.
    std::string ReadValueAsText(std::string_view name) const;

private:
    std::optional<platform::RegValue> ReadStored(std::string_view name) const;
    platform::RegValue ReadExisting(std::string_view name) const;
    std::string ResolvePath(std::string_view key) const;

    TRootKey rootKey_;
    int bitness_ = 32;
    std::uint32_t access_ = kKeyAllAccess;
    std::optional<std::string> currentKey_;
};
