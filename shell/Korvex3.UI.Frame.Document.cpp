/*
 * Maps each built-in document page to its resource description, sorts clicked links and loads a
 * document's bytes. A link is either a web address, one of the exact internal names in
 * kInternalLinks, or refused. Loading tries a help file beside the program first, whose path
 * DocumentHelpFileName builds, then the resource name with the language added, then the plain
 * name. Each resource lookup goes through NormalizedResourceName, so letter case and '_' versus
 * '-' do not matter, and each is tried with the document's own type before kResourceTypeHtml.
 */
#include "shell/Korvex3.UI.Frame.Document.h"

#include <QFile>

#include <array>

#include "controls/ResourceProvider.h"
#include "foundation/Korvex3.Language.h"
#include "platform/UrlOpener.h"

namespace {

struct InternalLink {
    std::string_view Name;
    TKorvex3DocumentPage Page;
};

// RouteDocumentLink compares these with ==, so a name matches only exactly, letter case included.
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

// The manual is not a TKorvex3DocumentPage and has no slot in kDocuments; it is reached through
// ManualDescription.
constexpr TDocumentDescription kManual{"MANUALHTML", kResourceTypeHtml, "", " ", "Help",
                                       "No help manual has been embedded into this application yet."};

bool ResourceExists(const IResourceProvider& resources, int type, std::string_view name)
{
    // The name is normalised before the lookup, so "charta-de_DE" and "CHARTA-DE-DE" find the same
    // entry.
    return resources.Find(QString::number(type), NormalizedResourceName(name)).has_value();
}

std::optional<QByteArray> ReadHelpFile(const std::string& fileName)
{
    // An empty name means no help file is wanted, and the resource is used instead.
    if (fileName.empty())
        return std::nullopt;
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // A file that could not be read to its end is no better than none: the resource takes over.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // A readable empty file still counts: it comes back as empty bytes, and LoadDocumentContent
    // reports HelpFile with no HTML.
    return bytes;
}

} // namespace

TDocumentLinkRoute RouteDocumentLink(std::string_view url)
{
    // Web addresses are tested before the internal names.
    if (platform::IsWebAddress(url))
        return {TDocumentLinkKind::Web};
    for (const auto& link : kInternalLinks)
        if (url == link.Name)
            return {TDocumentLinkKind::Internal, link.Page};
    return {TDocumentLinkKind::Refused};
}

const TDocumentDescription& DocumentDescription(TKorvex3DocumentPage page)
{
    // at() throws std::out_of_range for a value outside the five pages rather than reading past
    // the table.
    return kDocuments.at(static_cast<std::size_t>(page));
}

const TDocumentDescription& ManualDescription() { return kManual; }

QString NormalizedResourceName(std::string_view name)
{
    // QString upper-cases the UTF-8 text, then every '_' becomes '-'; for example "Charta_de"
    // gives "CHARTA-DE".
    QString result = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toUpper();
    result.replace(QLatin1Char('_'), QLatin1Char('-'));
    return result;
}

std::string DocumentHelpFileName(std::string_view programFolder, std::string_view baseName, std::string_view language)
{
    // The language becomes part of a path, so a code that IsValidLanguageCode rejects yields no
    // file name at all; an empty base name does the same.
    if (!IsValidLanguageCode(language) || baseName.empty())
        return {};
    std::string name(programFolder);
    // Example: "/opt/k3", "Charta" and "de" give "/opt/k3/help/Charta.de.html"; an empty folder
    // gives the relative "help/Charta.de.html".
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
    std::string localized(resourceName);
    localized += '-';
    localized += language;
    // The localised name is checked only with TYPE, not with kResourceTypeHtml; an empty language
    // always falls back to the plain name.
    if (!language.empty() && ResourceExists(resources, type, localized))
        return localized;
    return std::string(resourceName);
}

bool DocumentResourceExists(const IResourceProvider& resources, std::string_view resourceName, int type,
                            std::string_view language)
{
    const std::string name = LocalizedDocumentResourceName(resources, resourceName, type, language);
    // The name used is the one LocalizedDocumentResourceName chose, so a localised resource that
    // exists only with type 23 is looked up under the plain name.
    return ResourceExists(resources, type, name) || ResourceExists(resources, kResourceTypeHtml, name);
}

TDocumentContent LoadDocumentContent(const IResourceProvider& resources, const std::string& helpFileName,
                                     std::string_view resourceName, int type, std::string_view language)
{
    // A readable help file wins over any resource, even when the file is empty.
    if (auto help = ReadHelpFile(helpFileName))
        return {TDocumentOrigin::HelpFile, std::move(*help)};
    const QString name = NormalizedResourceName(LocalizedDocumentResourceName(resources, resourceName, type, language));
    auto bytes = resources.Find(QString::number(type), name);
    // Same name, second type: the document's own type is always tried first.
    if (!bytes)
        bytes = resources.Find(QString::number(kResourceTypeHtml), name);
    if (!bytes)
        return {TDocumentOrigin::Missing, {}};
    return {TDocumentOrigin::Resource, std::move(*bytes)};
}
