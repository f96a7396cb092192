/*
 * Holds the process-wide caption replacers behind one mutex: InitCaptionReplacers installs an
 * empty set, ClearCaptionReplacers drops it, and ApplyReplacers reads it under the same lock.
 */
#include "foundation/language/CaptionReplacers.h"

#include <memory>
#include <mutex>

namespace {

std::mutex replacersLock;
std::unique_ptr<TReplacers> replacers;

} // namespace

std::string ApplyReplacers(const std::string& text)
{
    std::lock_guard lock(replacersLock);
    if (!replacers)
        return text;
    std::string result = text;
    for (const auto& [name, value] : replacers->Pairs) {
        // An empty name would match at every position and the search would never advance.
        if (name.empty())
            continue;
        std::size_t position = 0;
        while ((position = result.find(name, position)) != std::string::npos) {
            result.replace(position, name.size(), value);
            // Resuming past the inserted value stops a value that contains its own name from being
            // matched again.
            position += value.size();
        }
    }
    return result;
}

void InitCaptionReplacers()
{
    std::lock_guard lock(replacersLock);
    replacers = std::make_unique<TReplacers>();
}

void ClearCaptionReplacers()
{
    std::lock_guard lock(replacersLock);
    replacers.reset();
}
