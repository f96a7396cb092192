/*
 * Serves version text that is compiled in rather than read from files: only a path equivalent to
 * the running program yields a resource, built fresh on each call with a single translation.
 * Listing writes twelve keys always and three more only when set. Single-value lookups scan
 * translations in table order and treat empty values as missing.
 */
#include "foundation/program/VersionResource.h"

#include "platform/AppPaths.h"

#include <cstdio>
#include <filesystem>

namespace {

constexpr std::uint32_t kEnglishUnicode = 0x04B00409; // language 0x0409, code page 0x04B0

// Two levels so the version macros expand before # quotes them; with one level the macro names
// themselves would be quoted.
#define KORVEX_STRINGIFY2(x) #x
#define KORVEX_STRINGIFY(x) KORVEX_STRINGIFY2(x)
// The three version parts joined by dots, with a fourth part fixed at 0.
constexpr const char* kFileVersion = KORVEX_STRINGIFY(KORVEX_VERSION_MAJOR) "." KORVEX_STRINGIFY(
    KORVEX_VERSION_MINOR) "." KORVEX_STRINGIFY(KORVEX_VERSION_PATCH) ".0";

constexpr std::string_view kAlwaysListed[] = {
    "FileVersion",     "CompanyName",      "InternalName", "Comments",       "LegalCopyright",  "LegalTrademarks",
    "OriginalFilename", "ProductName",     "ProductVersion", "FileDescription", "PrivateBuild", "SpecialBuild",
};
constexpr std::string_view kListedWhenSet[] = {"Translators", "Build", "Instruction"};

std::string lookUp(const TVersionResource& resource, std::uint32_t translation, std::string_view key)
{
    const auto found = resource.Values.find(VersionValuePath(translation, key));
    return found == resource.Values.end() ? std::string() : found->second;
}

bool isProgramFile(const std::string& fileName)
{
    std::error_code error;
    // The error code keeps equivalent from throwing on a missing path; the result is then false.
    return !fileName.empty() && std::filesystem::equivalent(fileName, platform::ProgramFileName(), error) && !error;
}

} // namespace

std::string VersionValuePath(std::uint32_t translation, std::string_view key)
{
    char block[16];
    // The mask and shift keep each half to four hex digits.
    std::snprintf(block, sizeof block, "%04X%04X", translation & 0xFFFFu, translation >> 16);
    // Every key in Values is built here, so stored keys and lookups agree on the exact form.
    return "\\\\StringFileInfo\\\\" + std::string(block) + "\\\\" + std::string(key);
}

TVersionResource ProgramVersionResource()
{
    TVersionResource resource;
    // Setting the optional marks a table as present, which ReadVersionStrings and
    // GetFileVersionValue require.
    resource.Translations = std::vector<std::uint32_t>{kEnglishUnicode};
    const std::pair<std::string_view, std::string> values[] = {
        {"FileVersion", kFileVersion},
        {"CompanyName", "Pellmarsh Ltd."},
        {"InternalName", "Korvex3Shredder"},
        {"Comments", ""},
        {"LegalCopyright", "Copyright (C) Pellmarsh Ltd."},
        {"LegalTrademarks", ""},
        {"OriginalFilename", "Korvex3Shredder"},
        {"ProductName", "Korvex Ferrox"},
        {"ProductVersion", KORVEX_VERSION},
        {"FileDescription", "Korvex Ferrox"},
        {"PrivateBuild", ""},
        {"SpecialBuild", ""},
    };
    for (const auto& [key, value] : values)
        resource.Values[VersionValuePath(kEnglishUnicode, key)] = value;
    return resource;
}

std::optional<TVersionResource> LoadVersionResource(const std::string& fileName)
{
    if (!isProgramFile(fileName))
        return std::nullopt;
    return ProgramVersionResource();
}

bool ReadVersionStrings(const std::optional<TVersionResource>& resource, std::size_t translationIndex,
                        std::vector<std::string>& lines)
{
    // LINES is appended to, never cleared; nothing is added on a false return.
    if (!resource || !resource->Translations || translationIndex >= resource->Translations->size())
        return false;
    const std::uint32_t translation = (*resource->Translations)[translationIndex];
    for (const auto key : kAlwaysListed)
        lines.push_back(std::string(key) + "=" + lookUp(*resource, translation, key));
    for (const auto key : kListedWhenSet) {
        // No "Build" value means no "Build=" line, while an empty "Comments" still gives
        // "Comments=".
        if (const std::string value = lookUp(*resource, translation, key); !value.empty())
            lines.push_back(std::string(key) + "=" + value);
    }
    return true;
}

bool ReadVersionStrings(const std::string& fileName, std::size_t translationIndex, std::vector<std::string>& lines)
{
    return ReadVersionStrings(LoadVersionResource(fileName), translationIndex, lines);
}

bool GetFileVersionValue(const std::optional<TVersionResource>& resource, std::string_view key, std::string& value)
{
    // Cleared first so VALUE is empty on every false return.
    value.clear();
    if (!resource || !resource->Translations)
        return false;
    for (const auto translation : *resource->Translations) {
        // An empty value does not end the scan; a later translation may still supply one.
        if (std::string found = lookUp(*resource, translation, key); !found.empty()) {
            value = std::move(found);
            return true;
        }
    }
    return false;
}

bool GetFileVersionValue(const std::string& fileName, std::string_view key, std::string& value)
{
    return GetFileVersionValue(LoadVersionResource(fileName), key, value);
}

bool TryGetFileProductName(const std::string& fileName, std::string& name)
{
    return GetFileVersionValue(fileName, "ProductName", name);
}

bool TryGetFileProductVersion(const std::string& fileName, std::string& version)
{
    return GetFileVersionValue(fileName, "ProductVersion", version);
}

// Empty values count as missing, so "" always means nothing was found.
std::string GetFileProductName(const std::string& fileName)
{
    std::string name;
    if (!TryGetFileProductName(fileName, name))
        return {};
    return name;
}

std::string GetFileProductVersion(const std::string& fileName)
{
    std::string version;
    if (!TryGetFileProductVersion(fileName, version))
        return {};
    return version;
}
