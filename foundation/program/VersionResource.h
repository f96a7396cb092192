#pragma once

// Text values of a program file's version resource. On this system the only file that carries one
// is the running program itself, whose values are compiled in; every other file has none.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A version resource: its translation table and its text values keyed by their lookup path,
// "\\StringFileInfo\\" + language and code page as 8 upper-case hex digits + "\\" + key.
struct TVersionResource {
    std::optional<std::vector<std::uint32_t>> Translations; // language in the low half, code page in the high
    std::map<std::string, std::string> Values;
};

// "\\StringFileInfo\\040904B0\\ProductName" for translation 0x04B00409 and the key ProductName.
std::string VersionValuePath(std::uint32_t translation, std::string_view key);

// The program's own resource (translation 0409/04B0).
TVersionResource ProgramVersionResource();
// The resource of FILENAME: the program's own when FILENAME is the program file, otherwise none.
std::optional<TVersionResource> LoadVersionResource(const std::string& fileName);

// Appends key=value lines of the translation at TRANSLATIONINDEX; false (and no lines) when there is
// no resource, no translation table or no such translation.
[[nodiscard]] bool ReadVersionStrings(const std::optional<TVersionResource>& resource, std::size_t translationIndex,
                        std::vector<std::string>& lines);
[[nodiscard]] bool ReadVersionStrings(const std::string& fileName, std::size_t translationIndex, std::vector<std::string>& lines);

// The value of KEY from the first translation, in table order, that has a non-empty one.
[[nodiscard]] bool GetFileVersionValue(const std::optional<TVersionResource>& resource, std::string_view key, std::string& value);
[[nodiscard]] bool GetFileVersionValue(const std::string& fileName, std::string_view key, std::string& value);

[[nodiscard]] bool TryGetFileProductName(const std::string& fileName, std::string& name);
[[nodiscard]] bool TryGetFileProductVersion(const std::string& fileName, std::string& version);
// The same, "" when the value is missing.
std::string GetFileProductName(const std::string& fileName);
std::string GetFileProductVersion(const std::string& fileName);
