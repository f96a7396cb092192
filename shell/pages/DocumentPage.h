#pragma once

// Pages that show an HTML document: the viewer (a rich-text browser that never fetches anything
// from the network), the link rules, and the built-in documents that come from a help file beside
// the program or from the program's own resources.

#include <QByteArray>
#include <QString>
#include <QTextBrowser>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "controls/style/StyleRecord.h"
#include "shell/pages/FrameFramework.h"

class IResourceProvider;

// The built-in documents a page may link to with "int:<name>".
enum class TKorvex3DocumentPage : std::uint8_t { PrivacyPolicy, Charta, History, EULA, Contributions };

enum class TDocumentLinkKind : std::uint8_t {
    // An http or https address, handed to the user's browser.
    Web,
    // One of the program's own documents.
    Internal,
    // "#name": a place in the same document.
    Anchor,
    // Anything else: not followed.
    Refused,
};

struct TDocumentLinkRoute {
    TDocumentLinkKind Kind = TDocumentLinkKind::Refused;
    TKorvex3DocumentPage Page = TKorvex3DocumentPage::PrivacyPolicy; // for Internal only
};

// Where a click on URL leads. Internal names are compared exactly ("INT:privacy" is refused); web
// addresses must be plain http or https addresses (no blanks or control characters); "#name"
// stays in the document.
[[nodiscard]] TDocumentLinkRoute RouteDocumentLink(std::string_view url);

// Resource types of the built-in documents.
inline constexpr int kResourceTypeRCData = 10;
inline constexpr int kResourceTypeHtml = 23;

// What identifies one built-in document.
struct TDocumentDescription {
    const char* ResourceName;
    int ResourceType;
    // The help file's name before ".<language>.html".
    const char* HelpFileBaseName;
    // The caption follows the application name after CAPTIONSEPARATOR.
    const char* CaptionSeparator;
    const char* CaptionText;
    const char* MissingText;
};

const TDocumentDescription& DocumentDescription(TKorvex3DocumentPage page);
const TDocumentDescription& ManualDescription();

// Resource names are matched without regard to letter case, and "-" and "_" count as the same
// character, so "CHARTA-de_DE" finds the resource "CHARTA-DE-DE".
[[nodiscard]] QString NormalizedResourceName(std::string_view name);

// PROGRAMFOLDER + "help/" + BASENAME + "." + LANGUAGE + ".html"; empty when LANGUAGE is not a
// well-formed language code, since it names a file.
[[nodiscard]] std::string DocumentHelpFileName(std::string_view programFolder, std::string_view baseName,
                                               std::string_view language);

// RESOURCENAME + "-" + LANGUAGE when a resource of that name exists with TYPE, else RESOURCENAME.
[[nodiscard]] std::string LocalizedDocumentResourceName(const IResourceProvider& resources,
                                                        std::string_view resourceName, int type,
                                                        std::string_view language);
// Whether the localised name exists with TYPE or, failing that, with type 23.
[[nodiscard]] bool DocumentResourceExists(const IResourceProvider& resources, std::string_view resourceName,
                                          int type, std::string_view language);

enum class TDocumentOrigin : std::uint8_t { HelpFile, Resource, Missing };

struct TDocumentContent {
    TDocumentOrigin Origin = TDocumentOrigin::Missing;
    // The document's bytes (help file or resource); empty when missing.
    QByteArray Html;
};

// The help file when it can be read, else the localised resource with TYPE, then with type 23;
// Missing when none of them exists.
[[nodiscard]] TDocumentContent LoadDocumentContent(const IResourceProvider& resources, const std::string& helpFileName,
                                                   std::string_view resourceName, int type,
                                                   std::string_view language);

// The HTML viewer of a document page: shows a document in the colours and fonts of a style, keeps
// it to show it again after a restyle, never loads anything from the network or the file system,
// and hands every activated link, as written in the document, to OnLink.
class TKorvex3HtmlPanel : public QTextBrowser {
public:
    explicit TKorvex3HtmlPanel(QWidget* parent = nullptr);

    // Shows TEXT (text mode).
    void SetHtmlText(const QString& text);
    // Shows a document read as bytes (UTF-8).
    void LoadHtml(const QByteArray& html);
    // Window background and text colour, window typeface, links in the title header's action
    // colour, text size from the table's data font; the document is shown again.
    void ApplyStyle(const TKorvex3Style& style);
    // Space kept free below the document (the change-log page's table sits there).
    void SetBottomSpacing(std::int32_t pixels);

    // Only resources compiled into the program; anything else (http, https, file...) gives nothing.
    QVariant loadResource(int type, const QUrl& name) override;

    std::function<void(const std::string& href)> OnLink;

    [[nodiscard]] bool TextMode() const { return textMode_; }
    [[nodiscard]] const QString& StyleSheet() const { return styleSheet_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Reached with the keyboard, the panel shows a dotted frame in the link colour inside its
    // edge, as the drawn controls show theirs; a click leaves none.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Render();
    void LinkActivated(const QUrl& url);

    QString content_;
    QByteArray stream_;
    bool textMode_ = true;
    QString styleSheet_;
    std::int32_t bottomSpacing_ = 0;
    // The link under the pointer or the cursor, exactly as the document wrote it (a QUrl would
    // lower-case the scheme and so turn "INT:privacy" into an internal name).
    QString pendingHref_;
};

// A page that shows one HTML document in a viewer filling the page, in the colours of the style
// last applied. It keeps its document between showings and shows it again after every restyle.
class TCustomKorvex3DocumentFrame : public TKorvex3Frame {
    KORVEX3_FRAME(TCustomKorvex3DocumentFrame, TKorvex3Frame)
public:
    explicit TCustomKorvex3DocumentFrame(QWidget* owner = nullptr);

    void SetHtmlText(const std::string& text);
    void LoadHtmlFromStream(const QByteArray& html);
    void ApplyStyle(const TKorvex3Style& style) override;

    [[nodiscard]] TKorvex3HtmlPanel& Panel() const { return *panel_; }

protected:
    // Where a clicked link leads: web addresses to the browser, the program's documents inside;
    // anything else is refused and logged.
    virtual void LinkClicked(const std::string& href);
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlacePanel();

    TKorvex3HtmlPanel* panel_;
};

// A built-in document: the help file beside the program when there is one for the current
// language, else the program's resource, else the page's missing text. Loaded at every show.
class TCustomKorvex3DocumentResourceFrame : public TCustomKorvex3DocumentFrame {
    KORVEX3_FRAME(TCustomKorvex3DocumentResourceFrame, TCustomKorvex3DocumentFrame)
public:
    using TCustomKorvex3DocumentFrame::TCustomKorvex3DocumentFrame;

    // Which document this page shows.
    [[nodiscard]] virtual const TDocumentDescription& Description() const = 0;
    void Activate() override;

    // PROGRAMFOLDER/help/<base>.<language>.html for DESCRIPTION and the current language.
    [[nodiscard]] static std::string GetHelpFileName(const TDocumentDescription& description);
    [[nodiscard]] static bool HelpFileExists(const TDocumentDescription& description);
    [[nodiscard]] static std::string GetLocalizedResourceName(const TDocumentDescription& description);
    // Whether the document is among the program's resources (the menus ask before offering it).
    [[nodiscard]] static bool ResourceExists(const TDocumentDescription& description);
};

// The resources the document pages read: the program's own, unless a test set others.
const IResourceProvider& DocumentResources();
// Null restores the program's own; RESOURCES must outlive its use.
void SetDocumentResourcesForTesting(const IResourceProvider* resources);
