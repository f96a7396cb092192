/*
 * Wraps the process-wide platform registry store for one root key. OpenKey or OpenKeyQuery resolve
 * a path against the open key and record it in currentKey_, and every reader then looks up values
 * under that root and path. ReadStored gives an empty result when the root has no store
 * counterpart or no key is open. ReadExisting turns that empty result into an ERegistryException,
 * and the typed readers convert the stored value. Bitness changes only the flags in the access
 * mask and the reported view.
 */
#include "engine/registry/RegistryAccess.h"

#include "engine/registry/RegistryText.h"
#include "engine/registry/HexText.h"

using platform::RegType;
using platform::RegValue;

TMyRegistry::TMyRegistry(TRootKey rootKey)
    : rootKey_(rootKey)
{
}

void TMyRegistry::SetBitness(int bitness)
{
    // Starting from kKeyAllAccess 0xF003F, SetBitness(64) gives 0xF013F, and a later
    // SetBitness(32) clears the 64-bit flag back to 0xF003F. The 32-bit flag itself is never set
    // here.
    if (bitness == 32) {
        access_ &= ~kKeyWow64_64Key;
    } else if (bitness == 64) {
        access_ = (access_ & ~kKeyWow64_32Key) | kKeyWow64_64Key;
    } else {
        throw ERegistryException("Windows Registry only supported with 32 or 64 bits!");
    }
    bitness_ = bitness;
}

std::string TMyRegistry::ResolvePath(std::string_view key) const
{
    // Example: with "Software" open, "\Policies" resolves to "Policies" from the root, and
    // "Policies" resolves to "Software\Policies".
    if (!key.empty() && key.front() == '\\')
        return std::string(key.substr(1));
    if (!currentKey_ || currentKey_->empty())
        return std::string(key);
    return *currentKey_ + "\\" + std::string(key);
}

bool TMyRegistry::OpenKey(std::string_view key, bool canCreate)
{
    const auto root = RootKeyToRegRoot(rootKey_);
    // Roots that RootKeyToRegRoot does not map, such as the performance-data root, cannot be
    // opened.
    if (!root)
        return false;
    std::string path = ResolvePath(key);
    auto& store = platform::Registry();
    const bool opened = store.keyExists(*root, path) || (canCreate && store.createKey(*root, path));
    // On failure the previously open key, if any, stays open.
    if (!opened)
        return false;
    currentKey_ = std::move(path);
    return true;
}

bool TMyRegistry::OpenKeyQuery(std::string_view key)
{
    const auto root = RootKeyToRegRoot(rootKey_);
    if (!root)
        return false;
    std::string path = ResolvePath(key);
    if (!platform::Registry().keyExists(*root, path))
        return false;
    currentKey_ = std::move(path);
    return true;
}

void TMyRegistry::CloseKey()
{
    currentKey_.reset();
}

const std::string& TMyRegistry::CurrentPath() const
{
    // A function-local static keeps the returned reference valid when no key is open.
    static const std::string kNone;
    return currentKey_ ? *currentKey_ : kNone;
}

std::vector<std::string> TMyRegistry::GetValueNames() const
{
    const auto root = RootKeyToRegRoot(rootKey_);
    if (!root || !currentKey_)
        return {};
    return platform::Registry().valueNames(*root, *currentKey_);
}

std::optional<RegValue> TMyRegistry::ReadStored(std::string_view name) const
{
    const auto root = RootKeyToRegRoot(rootKey_);
    if (!root || !currentKey_)
        return std::nullopt;
    return platform::Registry().readValue(*root, *currentKey_, name);
}

RegValue TMyRegistry::ReadExisting(std::string_view name) const
{
    auto value = ReadStored(name);
    if (!value)
        throw ERegistryException("The registry value \"" + std::string(name) + "\" does not exist");
    return std::move(*value);
}

bool TMyRegistry::ValueExists(std::string_view name) const
{
    return ReadStored(name).has_value();
}

std::optional<TMyRegDataInfo> TMyRegistry::GetDataInfo(std::string_view name) const
{
    const auto value = ReadStored(name);
    if (!value)
        return std::nullopt;
    // DataSize counts the bytes as RegValueRawBytes lays them out: a string "ab" gives 4 UTF-16
    // bytes plus a 2-byte terminator, 6 in all.
    const auto windowsType = static_cast<std::uint32_t>(value->type);
    return TMyRegDataInfo{MyRegDataTypeFromWindowsType(windowsType), windowsType,
                          static_cast<std::uint32_t>(RegValueRawBytes(*value).size())};
}

std::string TMyRegistry::ReadString(std::string_view name) const
{
    return ReadExisting(name).asString();
}

std::uint32_t TMyRegistry::ReadInteger(std::string_view name) const
{
    return ReadExisting(name).asDWord();
}

std::uint32_t TMyRegistry::ReadBigEndianInteger(std::string_view name) const
{
    const RegValue value = ReadExisting(name);
    // Only the big-endian kind is accepted; a plain DWORD fails with RegistryTypeError rather than
    // being byte-swapped.
    if (value.type != RegType::DWordBigEndian)
        throw platform::RegistryTypeError("The registry value \"" + std::string(name) + "\" is not a big-endian DWORD");
    return static_cast<std::uint32_t>(value.number);
}

std::uint64_t TMyRegistry::ReadInt64(std::string_view name) const
{
    return ReadExisting(name).asQWord();
}

std::string TMyRegistry::ReadBinaryData(std::string_view name) const
{
    const RegValue value = ReadExisting(name);
    // Untyped values count as binary too; string, number, link and multi-string values throw.
    switch (value.type) {
    case RegType::Binary:
    case RegType::None:
    case RegType::ResourceList:
    case RegType::FullResourceDescriptor:
    case RegType::ResourceRequirementsList:
        return std::string(value.bytes.begin(), value.bytes.end());
    default:
        throw platform::RegistryTypeError("The registry value \"" + std::string(name) + "\" is not binary");
    }
}

std::string TMyRegistry::ReadRawData(std::string_view name) const
{
    return RegValueRawBytes(ReadExisting(name));
}

std::string TMyRegistry::ReadValueAsText(std::string_view name) const
{
    // Unlike the typed reads, a missing value gives "" here instead of throwing.
    const auto value = ReadStored(name);
    if (!value)
        return "";
    switch (value->type) {
    case RegType::String:
    case RegType::ExpandString:
        return value->text;
    case RegType::DWord:
    case RegType::DWordBigEndian:
        // Example: a DWORD 42 gives "0x0000002A (42)". A big-endian DWORD is shown by its numeric
        // value, not by its byte order.
        return DWordToHexDisplay(static_cast<std::uint32_t>(value->number));
    case RegType::QWord:
        return QWordToHexDisplay(value->number);
    case RegType::MultiString: {
        std::string text;
        for (std::size_t i = 0; i < value->lines.size(); ++i) {
            if (i > 0)
                text += ' ';
            text += value->lines[i];
        }
        return text;
    }
    default:
        // StringToHexSpaced drops a trailing zero byte when there are two or more bytes, so binary
        // 01 00 is shown as "01", and an empty value as "".
        return StringToHexSpaced(RegValueRawBytes(*value));
    }
}
