#pragma once

// Root keys, value types and the constants shared by the registry utilities and .reg export.

#include "platform/Registry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Root keys carry the numbers the system gives their handles.
using TRootKey = std::uint32_t;
inline constexpr TRootKey kHKeyClassesRoot = 0x80000000;
inline constexpr TRootKey kHKeyCurrentUser = 0x80000001;
inline constexpr TRootKey kHKeyLocalMachine = 0x80000002;
inline constexpr TRootKey kHKeyUsers = 0x80000003;
inline constexpr TRootKey kHKeyPerformanceData = 0x80000004;
inline constexpr TRootKey kHKeyCurrentConfig = 0x80000005;
inline constexpr TRootKey kHKeyDynData = 0x80000006;

// The long name ("HKEY_CURRENT_USER"); any other handle as its decimal number.
std::string RootKeyToName(TRootKey rootKey);
// The handle for a long or short name ("HKCU"), in exactly that case; anything else gives 0.
TRootKey RootKeyFromName(std::string_view name);
// The store's hive for a root key; none for roots the store does not keep.
std::optional<platform::RegRoot> RootKeyToRegRoot(TRootKey rootKey);

enum class TMyRegDataType : std::uint8_t {
    rdUnknown,
    rdNone,
    rdString,
    rdExpandString,
    rdBinary,
    rdInteger,
    rdLittleEndianInteger,
    rdBigEndianInteger,
    rdLink,
    rdMultiString,
    rdResourceList,
    rdFullResourceDescriptor,
    rdResourceRequirementsList,
    rdInt64,
    rdLittleEndianInt64,
    rdCardinal
};

// The type for a system value type number; numbers the system does not define give rdUnknown.
TMyRegDataType MyRegDataTypeFromWindowsType(std::uint32_t windowsType);
// The member's name, such as "rdString".
std::string_view MyRegDataTypeName(TMyRegDataType type);

// Headers of a complete .reg file, without and with the line end.
inline constexpr std::string_view kRegEdit4Header = "REGEDIT4";
inline constexpr std::string_view kRegEdit4HeaderLine = "REGEDIT4\r\n";
inline constexpr std::string_view kRegEdit5Header = "Windows Registry Editor Version 5.00";
inline constexpr std::string_view kRegEdit5HeaderLine = "Windows Registry Editor Version 5.00\r\n";

// Flags of the .reg writers.
inline constexpr std::uint32_t kRegExportUtf16 = 0x02;         // text as UTF-16LE
inline constexpr std::uint32_t kRegExport64BitView = 0x08;     // read through the 64-bit view
inline constexpr std::uint32_t kRegExportDeleteMissing = 0x10; // a deletion line for a missing value

// UTF-8 text as UTF-16LE bytes; each ill-formed part (as Unicode counts them) becomes one U+FFFD.
std::string Utf8ToUtf16Le(std::string_view utf8);
// A value's data laid out as the system stores it: strings as zero-terminated UTF-16LE, numbers
// little-endian (big-endian for REG_DWORD_BIG_ENDIAN), multi-strings with an empty last string.
std::string RegValueRawBytes(const platform::RegValue& value);
