/*
 * Builds the reason texts of failed items through the program's translation catalogue.
 * SystemErrorText prefers a catalogue entry for the system's English error text and falls back to
 * the locale's own strerror. The last two functions hand ReasonText and SystemErrorText to the
 * platform layer, or clear them again.
 */
#include "engine/items/ReasonText.h"

#include "foundation/language/Placeholder.h"
#include "foundation/language/PoCatalogue.h"
#include "platform/LocalText.h"

#include <cstring>

std::string ReasonText(const char* english) { return Korvex3Translator().Translate("", english); }

std::string FilledReasonText(const char* english, std::string_view value, std::string_view mark)
{
    return FillPlaceholder(english, ReasonText(english), value, mark);
}

std::string SystemErrorText(int error)
{
    // strerrordesc_np is the system's English text whatever the process locale says.
    const char* english = strerrordesc_np(error);
    if (english == nullptr)
        return std::strerror(error);
    const PoTranslator& translator = Korvex3Translator();
    // With no catalogue loaded the English text is returned as it is.
    if (translator.Empty())
        return english;
    std::string translated = translator.Translate("", english);
    // An unchanged text means the catalogue has no entry, so the locale's strerror is used
    // instead.
    if (translated != english)
        return translated;
    return std::strerror(error);
}

std::string StepFailed(const char* step, int error) { return ReasonText(step) + ": " + SystemErrorText(error); }

void TranslatePlatformTexts() { platform::SetLocalTextTranslation(ReasonText, SystemErrorText); }

void UntranslatePlatformTexts() { platform::SetLocalTextTranslation(nullptr, nullptr); }
