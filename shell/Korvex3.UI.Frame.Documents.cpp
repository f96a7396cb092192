/*
 * Ties document pages to their frame classes and captions, and registers the manual and history
 * frame classes at start-up.
 */
#include "shell/Korvex3.UI.Frame.Documents.h"

#include "foundation/Korvex3.Language.h"
#include "foundation/PoCatalogue.h"

std::string DocumentFrameCaption(const TDocumentDescription& description)
{
    // Only the caption text is translated, in the "korvex3.ui.frame.document" context; for example
    // the title "Korvex", " - " and "Privacy Policy" give "Korvex - Privacy Policy" when the
    // translation is unchanged.
    return ApplicationTitle() + description.CaptionSeparator +
           Korvex3Translator().Translate("korvex3.ui.frame.document", description.CaptionText);
}

const TKorvex3FrameClass& DocumentFrameClass(TKorvex3DocumentPage page)
{
    switch (page) {
    case TKorvex3DocumentPage::PrivacyPolicy: return TFrameKorvex3PrivacyPolicy::StaticFrameClass();
    case TKorvex3DocumentPage::Charta: return TFrameKorvex3ChartaOfHumanRights::StaticFrameClass();
    case TKorvex3DocumentPage::History: return TFrameKorvex3History::StaticFrameClass();
    case TKorvex3DocumentPage::EULA: return TFrameKorvex3EULA::StaticFrameClass();
    case TKorvex3DocumentPage::Contributions: return TFrameKorvex3Contributions::StaticFrameClass();
    }
    // Reached only for a value outside the enumerators, and such a value gets the privacy policy
    // frame.
    return TFrameKorvex3PrivacyPolicy::StaticFrameClass();
}

void Korvex3UIFrameDocumentsStartup()
{
    RegisterFrameClass(TFrameKorvex3Manual::StaticFrameClass());
    RegisterFrameClass(TFrameKorvex3History::StaticFrameClass());
}
