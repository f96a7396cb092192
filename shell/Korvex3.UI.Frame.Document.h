#pragma once

// Pages that show an HTML document: the viewer (a rich-text browser that never fetches anything
// from the network), the link rules, and the built-in documents that come from a help file beside
// the program or from the program's own resources.

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

class IResourceProvider;

// The built-in documents a page may link to with "int:<name>".
enum class TKorvex3DocumentPage : std::uint8_t { PrivacyPolicy, Charta, History, EULA, Contributions };

enum class TDocumentLinkKind : std::uint8_t {
    // An http or https address, handed to the user's browser.
    Web,
    // One of the program's own documents.
    Internal,
    // Anything else: not followed.
    Refused,
};

struct TDocumentLinkRoute {
    TDocumentLinkKind Kind = TDocumentLinkKind::Refused;
    TKorvex3DocumentPage Page = TKorvex3DocumentPage::PrivacyPolicy; // for Internal only
};

// Where a click on URL leads. Internal names are compared exactly ("INT:privacy" is refused); web
// addresses must be plain http or https addresses (no blanks or control characters).
[[nodiscard]] TDocumentLinkRoute RouteDocumentLink(std::string_view url);

// Resource types of the built-in documents.
inline constexpr int kResourceTypeRCData = 10;
inline constexpr int kResourceTypeHtml = 23;

// What identifies one built-in document.
struct TDocumentDescription {
    const char* ResourceName;
    int ResourceType;
    // Empty: the branding's short name.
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
