/*
 * Builds window texts from English formats through two optional hooks that SetLocalTextTranslation
 * installs: one maps the format, the other maps an errno to text. A translation is kept only when
 * it has as many "%s" marks as the English, and values then fill the marks in order. With no
 * hooks, English and strerror are used. TFailureText keeps format, values and errno together, so
 * English() and Shown() can render either form later.
 */
#include "platform/LocalText.h"

#include <atomic>
#include <cstring>

namespace platform {

namespace {

std::atomic<TTranslateText> translateHook{nullptr};
std::atomic<TSystemErrorText> systemErrorHook{nullptr};

constexpr std::string_view kMark = "%s";

// Counts marks that do not overlap, searching after the end of each one found; "%s%s" gives 2.
std::size_t markCount(std::string_view text)
{
    std::size_t count = 0;
    for (auto at = text.find(kMark); at != std::string_view::npos; at = text.find(kMark, at + kMark.size()))
        ++count;
    return count;
}

// TEXT with its marks replaced by VALUES in order; inserted values are never searched.
template <typename Values>
std::string filled(std::string text, const Values& values)
{
    // Each search starts after the last inserted value. For "a %s b %s" with values {"%s", "x"},
    // the first fill gives from = 4, so the next search finds the mark at 7 and the result is "a
    // %s b x".
    std::size_t from = 0;
    for (const auto& value : values) {
        const auto at = text.find(kMark, from);
        // Values beyond the last mark are dropped; marks beyond the last value stay as "%s".
        if (at == std::string::npos)
            break;
        text.replace(at, kMark.size(), value);
        from = at + std::string_view(value).size();
    }
    return text;
}

template <typename Values>
std::string translatedAndFilled(const char* format, const Values& values)
{
    // The hook is loaded once, so a concurrent SetLocalTextTranslation cannot swap it between the
    // check and the call.
    const TTranslateText translate = translateHook.load();
    std::string text = translate != nullptr ? translate(format) : std::string(format);
    // A catalogue entry that lost or doubled a mark would lose or misplace a value.
    if (markCount(text) != markCount(format))
        text = format;
    return filled(std::move(text), values);
}

} // namespace

void SetLocalTextTranslation(TTranslateText translate, TSystemErrorText systemError)
{
    translateHook.store(translate);
    systemErrorHook.store(systemError);
}

std::string LocalText(const char* format, std::initializer_list<std::string_view> values)
{
    return translatedAndFilled(format, values);
}

std::string LocalSystemErrorText(int error)
{
    const TSystemErrorText systemError = systemErrorHook.load();
    return systemError != nullptr ? systemError(error) : std::strerror(error);
}

std::string LocalErrnoText(const char* format, const std::string& path, int error)
{
    return TFailureText{format, {path}, error}.Shown();
}

std::string TFailureText::English() const
{
    std::string text = filled(std::string(format), values);
    // An error of 0 adds no ": " suffix, so English() is then just the filled format.
    if (error != 0)
        text += std::string(": ") + std::strerror(error);
    return text;
}

std::string TFailureText::Shown() const
{
    std::string text = translatedAndFilled(format, values);
    if (error != 0)
        text += ": " + LocalSystemErrorText(error);
    return text;
}

} // namespace platform
