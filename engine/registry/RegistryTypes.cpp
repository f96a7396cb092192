/*
 * Maps between the engine's registry representations. It converts root-key handles to and from
 * their names and to the platform store's roots, and system value-type numbers to TMyRegDataType
 * and its name. It also turns a platform::RegValue back into the bytes the system would store.
 * Utf8ToUtf16Le does the text conversion that these byte layouts and the UTF-16 .reg output depend
 * on: it decodes with platform::DecodeUtf8 and appends each UTF-16 unit low byte first.
 */
#include "engine/registry/RegistryTypes.h"

#include "platform/Utf8Text.h"

#include <array>

namespace {

struct TRootKeyNames {
    TRootKey handle;
    std::string_view longName;
    std::string_view shortName;
};

// RootKeyToName writes the long name, while RootKeyFromName accepts either form, so "HKLM" and
// "HKEY_LOCAL_MACHINE" both give kHKeyLocalMachine.
constexpr std::array<TRootKeyNames, 7> kRootKeys = {{
    {kHKeyClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
    {kHKeyCurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {kHKeyLocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {kHKeyUsers, "HKEY_USERS", "HKUS"},
    {kHKeyPerformanceData, "HKEY_PERFORMANCE_DATA", "HKPD"},
    {kHKeyCurrentConfig, "HKEY_CURRENT_CONFIG", "HKCC"},
    {kHKeyDynData, "HKEY_DYN_DATA", "HKDD"},
}};

// MyRegDataTypeName indexes this by the enum's numeric value, so entry N must name the enumerator
// whose value is N.
constexpr std::array<std::string_view, 16> kDataTypeNames = {
    "rdUnknown",
    "rdNone",
    "rdString",
    "rdExpandString",
    "rdBinary",
    "rdInteger",
    "rdLittleEndianInteger",
    "rdBigEndianInteger",
    "rdLink",
    "rdMultiString",
    "rdResourceList",
    "rdFullResourceDescriptor",
    "rdResourceRequirementsList",
    "rdInt64",
    "rdLittleEndianInt64",
    "rdCardinal",
};

void AppendUtf16Unit(std::string& out, std::uint32_t unit)
{
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>((unit >> 8) & 0xFF);
}

void AppendLittleEndian(std::string& out, std::uint64_t value, int bytes)
{
    // Least significant byte first: 0x12345678 with 4 bytes gives 78 56 34 12.
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

std::string RootKeyToName(TRootKey rootKey)
{
    for (const auto& names : kRootKeys) {
        if (names.handle == rootKey)
            return std::string(names.longName);
    }
    // An unknown handle is written as its decimal number.
    return std::to_string(rootKey);
}

TRootKey RootKeyFromName(std::string_view name)
{
    for (const auto& names : kRootKeys) {
        if (names.longName == name || names.shortName == name)
            return names.handle;
    }
    // 0 marks an unknown name.
    return 0;
}

std::optional<platform::RegRoot> RootKeyToRegRoot(TRootKey rootKey)
{
    switch (rootKey) {
    case kHKeyClassesRoot:
        return platform::RegRoot::ClassesRoot;
    case kHKeyCurrentUser:
        return platform::RegRoot::CurrentUser;
    case kHKeyLocalMachine:
        return platform::RegRoot::LocalMachine;
    case kHKeyUsers:
        return platform::RegRoot::Users;
    case kHKeyCurrentConfig:
        return platform::RegRoot::CurrentConfig;
    default:
        return std::nullopt;
    }
}

TMyRegDataType MyRegDataTypeFromWindowsType(std::uint32_t windowsType)
{
    using enum TMyRegDataType;
    // Indexed by the system's type number: 4 gives rdInteger, 5 gives rdBigEndianInteger and 11
    // gives rdInt64; 12 or more gives rdUnknown.
    constexpr std::array<TMyRegDataType, 12> kByWindowsType = {
        rdNone, rdString,       rdExpandString, rdBinary,         rdInteger, rdBigEndianInteger,
        rdLink, rdMultiString,  rdResourceList, rdFullResourceDescriptor, rdResourceRequirementsList, rdInt64,
    };
    return windowsType < kByWindowsType.size() ? kByWindowsType[windowsType] : rdUnknown;
}

std::string_view MyRegDataTypeName(TMyRegDataType type)
{
    const auto index = static_cast<std::size_t>(type);
    // Out-of-range values fall back to the first entry, "rdUnknown".
    return index < kDataTypeNames.size() ? kDataTypeNames[index] : kDataTypeNames[0];
}

std::string Utf8ToUtf16Le(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size() * 2);
    while (!utf8.empty()) {
        // Each part that is not text (as Unicode counts the parts) stands as one U+FFFD.
        const platform::TUtf8Step step = platform::DecodeUtf8(utf8);
        utf8.remove_prefix(step.Length);
        const std::uint32_t codePoint = step.Valid ? step.CodePoint : 0xFFFD;
        // Code points above the 16-bit range become a surrogate pair: U+1F600 has offset 0xF600,
        // giving units D83D and DE00, written as the bytes 3D D8 00 DE.
        if (codePoint >= 0x10000) {
            const std::uint32_t offset = codePoint - 0x10000;
            AppendUtf16Unit(out, 0xD800 | (offset >> 10));
            AppendUtf16Unit(out, 0xDC00 | (offset & 0x3FF));
        } else {
            AppendUtf16Unit(out, codePoint);
        }
    }
    return out;
}

std::string RegValueRawBytes(const platform::RegValue& value)
{
    using platform::RegType;
    std::string out;
    switch (value.type) {
    case RegType::String:
    case RegType::ExpandString:
    case RegType::Link:
        out = Utf8ToUtf16Le(value.text);
        out.append(2, '\0');
        break;
    case RegType::MultiString:
        // Each line ends in a 2-byte terminator and the list ends in one more: ["a","b"] gives 61
        // 00 00 00 62 00 00 00 00 00.
        for (const auto& line : value.lines) {
            out += Utf8ToUtf16Le(line);
            out.append(2, '\0');
        }
        out.append(2, '\0');
        break;
    case RegType::DWord:
        AppendLittleEndian(out, value.number, 4);
        break;
    case RegType::DWordBigEndian:
        // High byte first, the reverse of the plain DWORD case above.
        for (int i = 3; i >= 0; --i)
            out += static_cast<char>((value.number >> (8 * i)) & 0xFF);
        break;
    case RegType::QWord:
        AppendLittleEndian(out, value.number, 8);
        break;
    default:
        out.assign(value.bytes.begin(), value.bytes.end());
        break;
    }
    return out;
}
