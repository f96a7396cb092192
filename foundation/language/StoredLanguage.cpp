/*
 * Keeps the chosen language in the registry, as a value named by the program folder, under a
 * per-user key and under the system account's key. It mirrors that language in a process-wide
 * string guarded by stateLock. Start-up reads the stored value, writes it back to both places and
 * records it; StoredLanguage then answers from memory without touching the registry.
 */
#include "foundation/language/StoredLanguage.h"

#include "foundation/language/CaptionReplacers.h"
#include "foundation/settings/Options.h"

#include "platform/AppPaths.h"
#include "platform/Registry.h"
#include "platform/SystemDebugOutput.h"

#include <mutex>

namespace {

constexpr const char* kLocalizationKey = "\\Software\\Pellmarsh Limited\\Localization\\";
constexpr const char* kSystemAccountLocalizationKey = "\\S-1-5-18\\Software\\Pellmarsh Limited\\Localization\\";
constexpr const char* kNoKeyLanguage = "en_IE";

std::mutex stateLock;
std::string storedLanguage;

// Failures are traced or swallowed, never thrown, so a failure in one hive does not stop the write
// to the other.
void writeQuietly(platform::RegRoot root, const char* key, const std::string& language)
{
    // A hive we may not write (the system account's, for a normal user) is skipped; the store
    // traces why a write failed.
    try {
        if (!platform::Registry().writeValue(root, key, platform::ProgramFolder(),
                                             platform::RegValue::String(language)))
            platform::SystemDebugOutput(std::string("language ") + language + " not stored in " + key);
    } catch (...) {
    }
}

} // namespace

std::string ReadStoredLanguage()
{
    try {
        auto& registry = platform::Registry();
        if (!registry.keyExists(platform::RegRoot::CurrentUser, kLocalizationKey))
            return kNoKeyLanguage;
        const auto value =
            registry.readValue(platform::RegRoot::CurrentUser, kLocalizationKey, platform::ProgramFolder());
        // The key exists but this folder has no value: "" here, unlike the en_IE given for a
        // missing key or any exception.
        if (!value)
            return {};
        return value->asString();
    } catch (...) {
        return kNoKeyLanguage;
    }
}

void StoreLanguage(const std::string& language)
{
    // Portable mode for a copy the package manager installed stores nothing anywhere.
    if (PortableModeRefusedInPackageOrRootFolder())
        return;
    writeQuietly(platform::RegRoot::CurrentUser, kLocalizationKey, language);
    writeQuietly(platform::RegRoot::Users, kSystemAccountLocalizationKey, language);
}

void ApplyStoredLanguage(const std::string& language)
{
    // The registry is written before the lock is taken, so readers of StoredLanguage do not wait
    // on it.
    StoreLanguage(language);
    std::lock_guard lock(stateLock);
    storedLanguage = language;
}

// Writes back what was read, so a missing key gets en_IE stored in both places.
void InitStoredLanguage() { ApplyStoredLanguage(ReadStoredLanguage()); }

std::string StoredLanguage()
{
    std::lock_guard lock(stateLock);
    return storedLanguage;
}

void GlimmetI18nStartup()
{
    InitCaptionReplacers();
    InitStoredLanguage();
}

void GlimmetI18nTeardown()
{
    ClearCaptionReplacers();
    std::lock_guard lock(stateLock);
    storedLanguage.clear();
}
