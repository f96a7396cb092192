/*
 * Provides the document viewer that the resource-document and log pages share. It routes clicked
 * links, finds a document's bytes in a help file or in a language-specific program resource, and
 * shows them in an HTML panel that takes the page's colours. A help file wins over a resource. A
 * resource is looked up by its localised name under its own type, then under the HTML type. When
 * neither exists, the description's missing text is shown. The panel keeps the last text or byte
 * stream so that each restyle parses it again. Links go to the frame, which opens web addresses,
 * other document pages or anchors, and logs the links it refuses. Resources come from the
 * program's Qt resources unless a test provider has been set.
 */
#include "shell/pages/DocumentPage.h"

#include <QFile>
#include <QFocusEvent>
#include <QPainter>
#include <QPen>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QTextCursor>
#include <QWidget>

#include <algorithm>
#include <array>

#include "controls/ControlBase.h"
#include "controls/DesignUnits.h"
#include "controls/style/StyleRecord.h"
#include "controls/ResourceProvider.h"
#include "controls/ScreenDpi.h"
#include "controls/style/ShippedFonts.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/language/LanguageChoice.h"
#include "foundation/language/PoCatalogue.h"
#include "foundation/online/HttpTransport.h"
#include "platform/AppPaths.h"
#include "platform/UrlOpener.h"
#include "shell/pages/BuiltInDocuments.h"
#include "shell/pages/UserNotices.h"

namespace {

// A link target, as written in a document, paired with the built-in page it opens.
struct InternalLink {
    std::string_view Name;
    TKorvex3DocumentPage Page;
};

// Matched by exact, case-sensitive comparison in RouteDocumentLink, so "int:EULA" is refused.
constexpr std::array kInternalLinks{
    InternalLink{"int:privacy", TKorvex3DocumentPage::PrivacyPolicy},
    InternalLink{"int:charta", TKorvex3DocumentPage::Charta},
    InternalLink{"int:history", TKorvex3DocumentPage::History},
    InternalLink{"int:eula", TKorvex3DocumentPage::EULA},
    InternalLink{"int:contributing", TKorvex3DocumentPage::Contributions},
};

// Indexed by TKorvex3DocumentPage.
constexpr std::array<TDocumentDescription, 5> kDocuments{{
    {"PRIVACYPOLICY", kResourceTypeRCData, "PrivacyPolicy", " - ", "Privacy Policy", ""},
    {"CHARTA", kResourceTypeHtml, "Charta", " - ", "Universal Declaration of Human Rights",
     "An important resource is missing in this application."},
    {"HISTORYHTML", kResourceTypeRCData, "History", " ", "Help",
     "No history has been embedded into this application yet."},
    {"EULA", kResourceTypeRCData, "EULA", " - ", "End User License Agreement", ""},
    {"CONTRIBUTING", kResourceTypeRCData, "Contributing", " - ", "Volunteer Program", ""},
}};

// The manual's file keeps the family's short name whatever names the start-up gives the product.
constexpr TDocumentDescription kManual{"MANUALHTML", kResourceTypeHtml, "Korvex", " ", "Help",
                                       "No help manual has been embedded into this application yet."};

// The type becomes its decimal string and the name is normalised; "Charta-de_DE" is looked up as
// "CHARTA-DE-DE".
bool ResourceExists(const IResourceProvider& resources, int type, std::string_view name)
{
    return resources.Find(QString::number(type), NormalizedResourceName(name)).has_value();
}

std::optional<QByteArray> ReadHelpFile(const std::string& fileName)
{
    // An empty name means no help file was chosen, and the caller falls back to the resource.
    if (fileName.empty())
        return std::nullopt;
    QFile file(QString::fromStdString(fileName));
    // A file that is absent or cannot be opened also leaves the choice to the resource.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // A file that could not be read to its end is no better than none: the resource takes over.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace

TDocumentLinkRoute RouteDocumentLink(std::string_view url)
{
    // Web addresses are tested first, so no other rule applies to them.
    if (platform::IsWebAddress(url))
        return {TDocumentLinkKind::Web};
    // A lone "#" is refused, because the length must be at least 2.
    if (url.size() > 1 && url.front() == '#')
        return {TDocumentLinkKind::Anchor};
    for (const auto& link : kInternalLinks)
        if (url == link.Name)
            return {TDocumentLinkKind::Internal, link.Page};
    // Anything else, such as a file path or an unlisted "int:" name, is refused; LinkClicked only
    // logs it.
    return {TDocumentLinkKind::Refused};
}

const TDocumentDescription& DocumentDescription(TKorvex3DocumentPage page)
{
    // at() throws std::out_of_range for a value outside 0..4. The array's order must follow the
    // enumeration's order.
    return kDocuments.at(static_cast<std::size_t>(page));
}

const TDocumentDescription& ManualDescription() { return kManual; }

QString NormalizedResourceName(std::string_view name)
{
    // Upper case first, then underscores to hyphens: "history-de_AT" becomes "HISTORY-DE-AT".
    QString result = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toUpper();
    result.replace(QLatin1Char('_'), QLatin1Char('-'));
    return result;
}

std::string DocumentHelpFileName(std::string_view programFolder, std::string_view baseName, std::string_view language)
{
    // An empty result means no help file; callers test for it.
    if (!IsValidLanguageCode(language) || baseName.empty())
        return {};
    std::string name(programFolder);
    // Adds a slash only when one is missing. An empty folder gives a relative name: ("", "Charta",
    // "de") gives "help/Charta.de.html".
    if (!name.empty() && name.back() != '/')
        name += '/';
    name += "help/";
    name += baseName;
    name += '.';
    name += language;
    name += ".html";
    return name;
}

std::string LocalizedDocumentResourceName(const IResourceProvider& resources, std::string_view resourceName, int type,
                                          std::string_view language)
{
    if (language.empty())
        return std::string(resourceName);
    // The language as given ("de_AT"), then its language alone in its main territory ("de" and
    // "de_AT" both reach "de_DE"): a language chosen without a territory (the command line, the
    // system menu) still finds its version.
    const std::string_view bare = language.substr(0, language.find_first_of("_-"));
    // QLocale fills in the language's main territory, so the bare "de" gives "de_DE".
    const std::string main = QLocale(QString::fromUtf8(bare.data(), static_cast<qsizetype>(bare.size())))
                                 .name()
                                 .toStdString();
    // The first name found wins. For "de_AT" that is "Charta-de_AT", then "Charta-de_DE". A
    // language that already names its main territory is tried twice.
    for (const std::string_view code : {language, std::string_view(main)}) {
        std::string localized(resourceName);
        localized += '-';
        localized += code;
        if (!code.empty() && ResourceExists(resources, type, localized))
            return localized;
    }
    // When neither localised name exists under TYPE, the unlocalised name is used.
    return std::string(resourceName);
}

bool DocumentResourceExists(const IResourceProvider& resources, std::string_view resourceName, int type,
                            std::string_view language)
{
    // The localised name is chosen by looking under TYPE only. The document then counts as present
    // under either TYPE or the HTML type, the same two lookups LoadDocumentContent makes.
    const std::string name = LocalizedDocumentResourceName(resources, resourceName, type, language);
    return ResourceExists(resources, type, name) || ResourceExists(resources, kResourceTypeHtml, name);
}

TDocumentContent LoadDocumentContent(const IResourceProvider& resources, const std::string& helpFileName,
                                     std::string_view resourceName, int type, std::string_view language)
{
    // A readable help file wins over any resource.
    if (auto help = ReadHelpFile(helpFileName))
        return {TDocumentOrigin::HelpFile, std::move(*help)};
    const QString name = NormalizedResourceName(LocalizedDocumentResourceName(resources, resourceName, type, language));
    auto bytes = resources.Find(QString::number(type), name);
    if (!bytes)
        bytes = resources.Find(QString::number(kResourceTypeHtml), name);
    if (!bytes)
        return {TDocumentOrigin::Missing, {}};
    return {TDocumentOrigin::Resource, std::move(*bytes)};
}

TKorvex3HtmlPanel::TKorvex3HtmlPanel(QWidget* parent) : QTextBrowser(parent)
{
    // The browser follows no link by itself; anchorClicked reaches LinkActivated, which decides.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setUndoRedoEnabled(false);
    // The square between the two scroll bars: plain page colour instead of the platform's
    // outlined box, which showed as a stray frame beside a long log line's bars.
    auto* corner = new QWidget(this);
    corner->setAutoFillBackground(true);
    setCornerWidget(corner);
    // LinkActivated is the only route by which a click or Enter on a link reaches OnLink.
    connect(this, &QTextBrowser::anchorClicked, this, &TKorvex3HtmlPanel::LinkActivated);
    // This also sets the side margins from the style's left offset.
    SetBottomSpacing(0);
}

void TKorvex3HtmlPanel::SetHtmlText(const QString& text)
{
    // The text is kept so that Render can parse it again after a restyle. Clearing the stream and
    // setting the mode leaves only one source for Render.
    content_ = text;
    stream_.clear();
    textMode_ = true;
    Render();
}

void TKorvex3HtmlPanel::LoadHtml(const QByteArray& html)
{
    // Raw bytes are kept and decoded as UTF-8 at each Render.
    stream_ = html;
    content_.clear();
    textMode_ = false;
    Render();
}

void TKorvex3HtmlPanel::ApplyStyle(const TKorvex3Style& style)
{
    const QColor background = ToQColor(style.Window.BackgroundColor);
    const QColor text = ToQColor(style.Window.FontColor);
    // Links take the colour of the table headers' action font.
    const QColor link = ToQColor(style.Table.Header.ActionFont.FontColor);
    // The margin beside the viewport and the scroll bar take the page's colours too.
    QPalette colours = palette();
    for (const auto role : {QPalette::Base, QPalette::Window, QPalette::Button})
        colours.setColor(role, background);
    for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        colours.setColor(role, text);
    colours.setColor(QPalette::Link, link);
    colours.setColor(QPalette::LinkVisited, link);
    setPalette(colours);
    setAutoFillBackground(true);
    // The viewport has its own palette and fill, so it is set apart from the widget's.
    viewport()->setPalette(colours);
    viewport()->setAutoFillBackground(true);

    // The size is in points, as document viewers take it, at the screen's resolution.
    QFont font(ResolveFontFamily(style.Window.FontName));
    // The screen's vertical resolution times the point size over 72 gives the pixel size, and max
    // keeps it at 1 pixel or more.
    font.setPixelSize(std::max(1, N(ScreenDpiY() * N(style.Table.TableDataFont.FontSize) / 72.0)));
    document()->setDefaultFont(font);
    // The palette does not reach the HTML body and links, so the same three colours also go into
    // the default style sheet.
    styleSheet_ = QStringLiteral("body { background-color: %1; color: %2; } a { color: %3; }")
                      .arg(background.name(), text.name(), link.name());
    document()->setDefaultStyleSheet(styleSheet_);
    Render();
}

void TKorvex3HtmlPanel::SetBottomSpacing(std::int32_t pixels)
{
    bottomSpacing_ = pixels;
    // The text starts where every other page's does (the tables' left offset) and keeps the same
    // distance from the scroll bar or the window's edge; the document adds its own margin inside
    // the viewport.
    const auto documentMargin = static_cast<std::int32_t>(document()->documentMargin());
    // The side margin is the table left offset less the document's own margin, never below 0. An
    // offset of 12 and a margin of 4 give 8 pixels on each side.
    const std::int32_t side = std::max(0, DefaultStyle().Table.ScaledLeftOffset() - documentMargin);
    // The bottom spacing is reserved below the viewport, outside the document.
    setViewportMargins(side, 0, side, bottomSpacing_);
}

void TKorvex3HtmlPanel::Render()
{
    // The default style sheet is read when the document is parsed, so a restyle parses again.
    setHtml(textMode_ ? content_ : QString::fromUtf8(stream_));
}

// Only qrc: URLs are loaded. Every other scheme, such as files or web addresses, gets an empty
// value, so the document fetches nothing from outside the program's resources.
QVariant TKorvex3HtmlPanel::loadResource(int type, const QUrl& name)
{
    if (name.scheme() == QLatin1String("qrc"))
        return QTextBrowser::loadResource(type, name);
    return {};
}

void TKorvex3HtmlPanel::focusInEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    // Only focus reached by Tab, Backtab or a shortcut marks the keyboard as in use, so a mouse
    // click does not turn on the focus frame.
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
        TCustomKorvexControl::SetKeyboardInUse(true);
    QTextBrowser::focusInEvent(event);
    // Repainting shows or hides the focus frame at once.
    viewport()->update();
}

void TKorvex3HtmlPanel::focusOutEvent(QFocusEvent* event)
{
    QTextBrowser::focusOutEvent(event);
    viewport()->update();
}

void TKorvex3HtmlPanel::paintEvent(QPaintEvent* event)
{
    QTextBrowser::paintEvent(event);
    // The dotted frame is drawn only while the panel has focus and the keyboard is in use.
    if (!hasFocus() || !TCustomKorvexControl::KeyboardInUse())
        return;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Link), 1, Qt::DotLine));
    // The rectangle is shrunk by 1, so its right and bottom lines fall inside the viewport.
    painter.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
}

void TKorvex3HtmlPanel::mouseReleaseEvent(QMouseEvent* event)
{
    // The href as written is captured before the base class emits anchorClicked with a QUrl whose
    // text can differ. It is cleared afterwards, so a later activation cannot reuse it.
    pendingHref_ = anchorAt(event->position().toPoint());
    QTextBrowser::mouseReleaseEvent(event);
    pendingHref_.clear();
}

void TKorvex3HtmlPanel::keyPressEvent(QKeyEvent* event)
{
    // For a link activated by key, the href comes from the character format at the text cursor.
    pendingHref_ = textCursor().charFormat().anchorHref();
    QTextBrowser::keyPressEvent(event);
    pendingHref_.clear();
}

void TKorvex3HtmlPanel::LinkActivated(const QUrl& url)
{
    // The URL's text is used only when no href was captured.
    const QString href = pendingHref_.isEmpty() ? url.toString() : pendingHref_;
    // Anchors scroll inside the panel and never reach OnLink.
    if (href.startsWith(QLatin1Char('#'))) {
        scrollToAnchor(href.mid(1));
        return;
    }
    // With no handler set, the link is ignored.
    if (OnLink)
        OnLink(href.toStdString());
}

namespace {

const IResourceProvider* resourcesForTesting = nullptr;

} // namespace

const IResourceProvider& DocumentResources()
{
    // Created on the first call; a test provider, while one is set, takes its place.
    static const TQtResourceProvider program;
    return resourcesForTesting != nullptr ? *resourcesForTesting : program;
}

// The provider is not owned and must outlive its use; passing null restores the program's
// resources.
void SetDocumentResourcesForTesting(const IResourceProvider* resources) { resourcesForTesting = resources; }

TCustomKorvex3DocumentFrame::TCustomKorvex3DocumentFrame(QWidget* owner)
    : TKorvex3Frame(owner), panel_(new TKorvex3HtmlPanel(this))
{
    panel_->setObjectName(QStringLiteral("documentPanel"));
    // The lambda captures this; the panel is a child of the frame, so it does not outlive the
    // frame.
    panel_->OnLink = [this](const std::string& href) { LinkClicked(href); };
    // Sized here, then again in every resizeEvent.
    PlacePanel();
    // The chosen light or dark style follows from the window through ApplyStyle.
    panel_->ApplyStyle(DefaultStyle());
}

void TCustomKorvex3DocumentFrame::SetHtmlText(const std::string& text) { panel_->SetHtmlText(QString::fromStdString(text)); }

void TCustomKorvex3DocumentFrame::LoadHtmlFromStream(const QByteArray& html) { panel_->LoadHtml(html); }

void TCustomKorvex3DocumentFrame::ApplyStyle(const TKorvex3Style& style)
{
    TKorvex3Frame::ApplyStyle(style);
    panel_->ApplyStyle(style);
}

void TCustomKorvex3DocumentFrame::resizeEvent(QResizeEvent* event)
{
    TKorvex3Frame::resizeEvent(event);
    PlacePanel();
}

// The button bar's shadow lies over the page's bottom strip. The viewer ends above it, as the
// drawn controls' scroll bars do, so its scroll bars (a long log line has a horizontal one) stay
// in sight and under the pointer.
void TCustomKorvex3DocumentFrame::PlacePanel()
{
    const int shadow = DefaultStyle().ButtonBar.ScaledShadowHeight();
    // The panel's height is the frame's height less the shadow, never below 0.
    panel_->setGeometry(0, 0, width(), std::max(0, height() - shadow));
}

void TCustomKorvex3DocumentFrame::LinkClicked(const std::string& href)
{
    const TDocumentLinkRoute route = RouteDocumentLink(href);
    switch (route.Kind) {
    case TDocumentLinkKind::Web: {
        // The failure is logged at error level with the address as LoggedAddress gives it.
        if (!OpenWebAddressOrSay(this, href))
            DebugLogger().LogError("TCustomKorvex3DocumentFrame.LinkClicked: " + LoggedAddress(href) + ": not opened",
                                   kDebugLevelError);
        return;
    }
    case TDocumentLinkKind::Internal:
        OpenFrame(DocumentFrameClass(route.Page), true, nullptr);
        return;
    case TDocumentLinkKind::Anchor:
        panel_->scrollToAnchor(QString::fromStdString(href.substr(1)));
        return;
    case TDocumentLinkKind::Refused:
        break;
    }
    // A refused link is not opened, only logged at info level.
    DebugLogger().LogMessage("TCustomKorvex3DocumentFrame.LinkClicked: link not followed: " + LoggedAddress(href),
                             kDebugLevelInfo);
}

std::string TCustomKorvex3DocumentResourceFrame::GetHelpFileName(const TDocumentDescription& description)
{
    // The name below the program's folders, found beside the program or in the installed share;
    // for a language with a country ("de_DE") the language's own file ("de") serves as well.
    const std::string language = CurrentLanguage();
    // An empty folder gives a name relative to the program data path, such as
    // "help/History.de.html" for "de".
    const std::string relative = DocumentHelpFileName("", description.HelpFileBaseName, language);
    // An invalid language or an empty base name gives no help file, so the resource is used.
    if (relative.empty())
        return relative;
    const std::string exact = platform::ProgramDataPath(relative);
    // A file for the exact language is preferred.
    if (QFileInfo(QString::fromStdString(exact)).isFile())
        return exact;
    const std::string general = DocumentHelpFileName("", description.HelpFileBaseName, FallbackLanguageFor(language));
    // With no fallback name, the exact path is returned even though it is absent; ReadHelpFile
    // then fails and the resource takes over.
    if (general.empty())
        return exact;
    const std::string fallback = platform::ProgramDataPath(general);
    // The fallback language's file when it exists, else the exact path, which ReadHelpFile will
    // fail to open.
    return QFileInfo(QString::fromStdString(fallback)).isFile() ? fallback : exact;
}

bool TCustomKorvex3DocumentResourceFrame::HelpFileExists(const TDocumentDescription& description)
{
    const std::string name = GetHelpFileName(description);
    // An empty name or a name that is not a file counts as absent.
    return !name.empty() && QFileInfo(QString::fromStdString(name)).isFile();
}

std::string TCustomKorvex3DocumentResourceFrame::GetLocalizedResourceName(const TDocumentDescription& description)
{
    return LocalizedDocumentResourceName(DocumentResources(), description.ResourceName, description.ResourceType,
                                         CurrentLanguage());
}

bool TCustomKorvex3DocumentResourceFrame::ResourceExists(const TDocumentDescription& description)
{
    return DocumentResourceExists(DocumentResources(), description.ResourceName, description.ResourceType,
                                  CurrentLanguage());
}

void TCustomKorvex3DocumentResourceFrame::Activate()
{
    TCustomKorvex3DocumentFrame::Activate();
    const TDocumentDescription& description = Description();
    // The help file is tried first, then the localised resource under its type and then under the
    // HTML type.
    TDocumentContent content = LoadDocumentContent(DocumentResources(), GetHelpFileName(description),
                                                   description.ResourceName, description.ResourceType,
                                                   CurrentLanguage());
    // Only when neither a help file nor a resource exists is the translated missing text shown.
    if (content.Origin == TDocumentOrigin::Missing)
        SetHtmlText(Korvex3Translator().Translate("korvex3.ui.frame.document", description.MissingText));
    else
        LoadHtmlFromStream(content.Html);
}
