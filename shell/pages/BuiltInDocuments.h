#pragma once

// The six built-in document pages: manual, charter, licence agreement, privacy policy, volunteer
// program and history. Each is a resource-document page that names its document.

#include <string>

#include "shell/pages/DocumentPage.h"

// The application name, SEPARATOR and the translated caption text of DESCRIPTION.
[[nodiscard]] std::string DocumentFrameCaption(const TDocumentDescription& description);

#define KORVEX3_DOCUMENT_FRAME(Name, DescriptionExpression)                                                    \
    class Name : public TCustomKorvex3DocumentResourceFrame {                                                  \
        KORVEX3_FRAME(Name, TCustomKorvex3DocumentResourceFrame)                                               \
    public:                                                                                                    \
        using TCustomKorvex3DocumentResourceFrame::TCustomKorvex3DocumentResourceFrame;                       \
        static const TDocumentDescription& ClassDescription() { return DescriptionExpression; }                \
        static std::string Caption() { return DocumentFrameCaption(ClassDescription()); }                      \
        static constexpr std::string (*ClassFrameCaption)() = &Caption;                                       \
        [[nodiscard]] const TDocumentDescription& Description() const override { return ClassDescription(); } \
        [[nodiscard]] static bool ClassResourceExists() { return ResourceExists(ClassDescription()); }         \
    };

KORVEX3_DOCUMENT_FRAME(TFrameKorvex3Manual, ManualDescription())
KORVEX3_DOCUMENT_FRAME(TFrameKorvex3ChartaOfHumanRights, DocumentDescription(TKorvex3DocumentPage::Charta))
KORVEX3_DOCUMENT_FRAME(TFrameKorvex3EULA, DocumentDescription(TKorvex3DocumentPage::EULA))
KORVEX3_DOCUMENT_FRAME(TFrameKorvex3PrivacyPolicy, DocumentDescription(TKorvex3DocumentPage::PrivacyPolicy))
KORVEX3_DOCUMENT_FRAME(TFrameKorvex3Contributions, DocumentDescription(TKorvex3DocumentPage::Contributions))
KORVEX3_DOCUMENT_FRAME(TFrameKorvex3History, DocumentDescription(TKorvex3DocumentPage::History))

#undef KORVEX3_DOCUMENT_FRAME

// The page class of an "int:" link target.
[[nodiscard]] const TKorvex3FrameClass& DocumentFrameClass(TKorvex3DocumentPage page);

// Start-up: the document pages and the news page are registered with the frame framework (the
// window opens pages by registered class).
void Korvex3UIFrameDocumentsStartup();
