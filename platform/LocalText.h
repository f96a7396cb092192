#pragma once

// Failure texts the platform layer makes for the window, in the window's language. The platform
// knows no catalogue: the program hands it its translation once at start-up. Until then, and
// whenever none is set, the English texts are used as they are.

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ENGLISH in the window's language (ENGLISH itself when unknown); the system's text for an errno.
using TTranslateText = std::string (*)(const char* english);
using TSystemErrorText = std::string (*)(int error);

// Set once at start-up, before any thread that may make a text; null for either restores English.
void SetLocalTextTranslation(TTranslateText translate, TSystemErrorText systemError);

// FORMAT translated, its "%s" marks filled in order with VALUES (a translation whose marks do not
// match is not used). Every format given here needs a German catalogue entry.
[[nodiscard]] std::string LocalText(const char* format, std::initializer_list<std::string_view> values = {});

// The system's text for errno ERROR in the window's language.
[[nodiscard]] std::string LocalSystemErrorText(int error);

// FORMAT filled with PATH, translated, then ": " and the system's text for errno ERROR.
[[nodiscard]] std::string LocalErrnoText(const char* format, const std::string& path, int error);

// A failure kept to be shown later, perhaps after the language is known: a fixed English FORMAT,
// the VALUES for its marks and, when not 0, the errno ERROR whose text follows after ": ".
struct TFailureText {
    const char* format = "%s";
    std::vector<std::string> values;
    int error = 0;

    // As the debug log writes it.
    [[nodiscard]] std::string English() const;
    // In the window's language as it is now.
    [[nodiscard]] std::string Shown() const;
};

// An exception that carries its failure text; what() is the English one.
class FailureError : public std::runtime_error {
public:
    explicit FailureError(TFailureText text) : std::runtime_error(text.English()), text_(std::move(text)) {}
    [[nodiscard]] const TFailureText& text() const { return text_; }

private:
    TFailureText text_;
};

} // namespace platform
