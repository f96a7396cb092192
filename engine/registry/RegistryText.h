#pragma once

// Registry paths and values as text: splitting full paths, and the lines of a .reg export.

#include "engine/registry/RegistryTypes.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

class TMyRegistry;

struct TRegistryPath {
    TRootKey RootKey = 0;
    std::string KeyPath;   // ends with '\' unless the path ended in one (see SplitRegistryPath)
    std::string ValueName; // empty for the key's default value
};

// "ROOT\key\path\value": the root name before the first '\', the value name after the last one,
// the key path between them with its trailing '\'. "@" names the default value. Without a value
// part the key path is the rest plus '\'; a path ending in '\' gives the value name "\".
TRegistryPath SplitRegistryPath(std::string_view fullPath);

// Backslashes doubled and double quotes escaped; line breaks written as \r and \n so that a text
// can never end its line.
std::string EscapeRegString(std::string_view text);

// The hex list of a .reg line: lower-case pairs joined by commas (in wide mode each byte followed
// by 00), wrapped with "\", CR LF and two blanks once the column passes 76. STARTCOLUMN is the
// length of the line before the list.
std::string BinaryToRegHex(std::string_view bytes, std::size_t startColumn, bool wide);

// "0x" + 8 or 16 upper-case digits + " (" + decimal + ")".
std::string DWordToHexDisplay(std::uint32_t value);
std::string QWordToHexDisplay(std::uint64_t value);

// Writes the line of value NAME of REGISTRY's open key. FLAGS: kRegExportUtf16,
// kRegExportDeleteMissing. Read errors become comment lines; nothing is thrown.
void WriteRegValue(const TMyRegistry& registry, std::string_view name, std::ostream& stream, std::uint32_t flags);

// Writes the section of key KEYPATH (starting with '\') with the listed values. FLAGS as for
// WriteRegValue, plus kRegExport64BitView.
void ExportRegValues(TRootKey rootKey, std::string_view keyPath, const std::vector<std::string>& valueNames,
                     std::ostream& stream, std::uint32_t flags);
