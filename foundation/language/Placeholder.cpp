/*
 * Checks the mark count with two searches, fills the first occurrence by replacement, and
 * remembers logged translations in a locked set so each one is reported once.
 */
#include "foundation/language/Placeholder.h"

#include "foundation/logging/DebugLog.h"

#include <mutex>
#include <set>

namespace {

bool HoldsExactlyOne(std::string_view text, std::string_view mark)
{
    const auto first = text.find(mark);
    // A second search starting after the first match: "%s and %s" fails, and so does a text
    // without the mark.
    return first != std::string_view::npos && text.find(mark, first + mark.size()) == std::string_view::npos;
}

std::string Filled(std::string_view text, std::string_view mark, std::string_view value)
{
    std::string filled(text);
    filled.replace(filled.find(mark), mark.size(), value);
    return filled;
}

void LogOnce(std::string_view english, std::string_view translated)
{
    static std::mutex lock;
    static std::set<std::string, std::less<>> logged;
    {
        std::lock_guard held(lock);
        // Keyed by the translated text alone; the log write happens after the lock is released.
        if (!logged.emplace(translated).second)
            return;
    }
    DebugLogger().LogError("Translation without exactly one placeholder: \"" + std::string(translated) +
                               "\" for \"" + std::string(english) + "\"",
                           kDebugLevelError);
}

} // namespace

std::string FillPlaceholder(std::string_view english, std::string_view translated, std::string_view value,
                            std::string_view mark)
{
    // An empty mark would be found everywhere, so the translation is returned unchanged.
    if (mark.empty())
        return std::string(translated);
    if (HoldsExactlyOne(translated, mark))
        return Filled(translated, mark, value);
    LogOnce(english, translated);
    if (HoldsExactlyOne(english, mark))
        return Filled(english, mark, value);
    return std::string(translated) + " " + std::string(value);
}
