/*
 * Captions the built-in document pages, maps an internal-link page value to the class of the page
 * that shows it, and registers the document page classes and the news page class at start-up. A
 * caption joins the application title, the description's separator and the translated caption
 * text.
 */
#include "shell/pages/BuiltInDocuments.h"

#include "foundation/language/LanguageChoice.h"
#include "foundation/language/PoCatalogue.h"
#include "shell/pages/NewsPage.h"

std::string DocumentFrameCaption(const TDocumentDescription& description)
{
    // For the history description (separator " ", text "Help") this gives the title, a space and
    // the translated "Help". The privacy description, with " - ", gives the title, " - " and the
    // translated "Privacy Policy".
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
    // The switch returns for all five enumerators, so this line is reached only for a value
    // outside them, which opens the privacy policy page.
    return TFrameKorvex3PrivacyPolicy::StaticFrameClass();
}

void Korvex3UIFrameDocumentsStartup()
{
    // The window opens pages by their registered class, so every document page and the news page
    // are listed, the manual and the history first.
    for (const TKorvex3FrameClass* frameClass :
         {&TFrameKorvex3Manual::StaticFrameClass(), &TFrameKorvex3History::StaticFrameClass(),
          &TFrameKorvex3ChartaOfHumanRights::StaticFrameClass(), &TFrameKorvex3EULA::StaticFrameClass(),
          &TFrameKorvex3PrivacyPolicy::StaticFrameClass(), &TFrameKorvex3Contributions::StaticFrameClass(),
          &TFrameKorvex3News::StaticFrameClass()})
        RegisterFrameClass(*frameClass);
}
