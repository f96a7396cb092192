/*
 * Turns the template elements of the templates database into template objects.
 * LoadFerroxTemplatesFromDatabase builds a TFerroxDataBaseLoader, and LoadFromOverrideOrResource
 * picks the source: the override file when it exists and passes the type and ownership checks,
 * else the built-in resource. The base loader calls LoadItemFromNode for each template element.
 * That method looks up the element's kind in kKinds, drops templates not offered for the chosen
 * systems, creates the object, adds each entry element through the kind's AddEntry and appends the
 * result to the target list. A throw inside one element skips only that template.
 */
#include "engine/templates/TemplatesDatabase.h"

#include "engine/templates/EventLogTemplate.h"
#include "engine/templates/FileTemplate.h"
#include "engine/templates/PowerShellTemplate.h"
#include "engine/templates/RegistryValueTemplate.h"
#include "engine/templates/SqliteTableTemplate.h"
#include "foundation/language/PoCatalogue.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/program/AdministratorRights.h"
#include "platform/AppPaths.h"
#include "platform/PosixFile.h"
#include "platform/SystemDebugOutput.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <pugixml.hpp>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const TraceSender kSender{"Shredder.Templates.Database", "TFerroxDataBaseLoader"};

// Shared factory for every kKinds row: each kind's constructor takes title, id, category and the
// elevation flag in this order.
template <typename TKind>
std::unique_ptr<TFerroxTemplate> Create(std::string ATitle, std::string AId, std::string ACategory, bool AElevation)
{
    return std::make_unique<TKind>(std::move(ATitle), std::move(AId), std::move(ACategory), AElevation);
}

// The downcast holds because each kKinds row pairs this adder with the Create of the same class.
// Only the exact text "true" makes the entry recursive, so "True" or "1" give false. A missing
// attribute throws and the whole template is skipped.
void AddFileEntry(TFerroxTemplate& ATemplate, const pugi::xml_node& ANode)
{
    static_cast<TFerroxDatabaseFileTemplate&>(ATemplate).AddEntry(
        RequiredAttribute(ANode, "path"), RequiredAttribute(ANode, "mask"), RequiredAttribute(ANode, "recursive") == "true");
}

void AddSQLiteEntry(TFerroxTemplate& ATemplate, const pugi::xml_node& ANode)
{
    static_cast<TFerroxDatabaseSQLiteTemplate&>(ATemplate).AddEntry(RequiredAttribute(ANode, "database"),
                                                                    RequiredAttribute(ANode, "table"));
}

void AddRegistryEntry(TFerroxTemplate& ATemplate, const pugi::xml_node& ANode)
{
    static_cast<TFerroxRegistryDeleteValueTemplate&>(ATemplate).AddEntry(
        RootKeyFromName(RequiredAttribute(ANode, "rootkey")), RequiredAttribute(ANode, "path"),
        RequiredAttribute(ANode, "value"));
}

void AddPowerShellEntry(TFerroxTemplate& ATemplate, const pugi::xml_node& ANode)
{
    static_cast<TFerroxDatabasePowerShellTemplate&>(ATemplate).AddEntry(RequiredAttribute(ANode, "command"));
}

void AddEventLogEntry(TFerroxTemplate& ATemplate, const pugi::xml_node& ANode)
{
    static_cast<TFerroxDatabaseEventLogClearTemplate&>(ATemplate).AddEntry(RequiredAttribute(ANode, "logname"));
}

// One template kind as the database names it.
struct TTemplateKind {
    // Matched case-sensitively against the template's "type" attribute, so "powerShellCommand"
    // must appear with that casing in the database.
    std::string_view Type;
    // Name of the children of "attributes" that become entries; children with other names are
    // ignored. For the PowerShell and event-log kinds it differs in case from Type.
    std::string_view EntryElement;
    std::unique_ptr<TFerroxTemplate> (*Create)(std::string, std::string, std::string, bool);
    void (*AddEntry)(TFerroxTemplate&, const pugi::xml_node&);
};

constexpr TTemplateKind kKinds[] = {
    {"file", "file", Create<TFerroxDatabaseFileTemplate>, AddFileEntry},
    {"sqlite3table", "sqlite3table", Create<TFerroxDatabaseSQLiteTemplate>, AddSQLiteEntry},
    {"registryvalue", "registryvalue", Create<TFerroxRegistryDeleteValueTemplate>, AddRegistryEntry},
    {"powerShellCommand", "powershellcommand", Create<TFerroxDatabasePowerShellTemplate>, AddPowerShellEntry},
    {"eventLogClear", "eventlogclear", Create<TFerroxDatabaseEventLogClearTemplate>, AddEventLogEntry},
};

// Linear exact match; an unknown type gives nullptr, and LoadItemFromNode then skips the template
// without a message.
const TTemplateKind* FindKind(std::string_view AType)
{
    for (const TTemplateKind& kind : kKinds) {
        if (kind.Type == AType)
            return &kind;
    }
    return nullptr;
}

// Run as root, the database decides what root deletes: only a file that root owns and that no one
// else may change can replace the built-in one.
std::string RefusalForAdministrator(const struct stat& AStatus)
{
    // Example: a root-owned file with mode 0664 passes this check but fails the next because
    // S_IWGRP is set; mode 0644 returns the empty string, meaning accepted.
    if (AStatus.st_uid != 0)
        return "not owned by root";
    if (AStatus.st_mode & (S_IWGRP | S_IWOTH))
        return "writable by group or others";
    return {};
}

bool RunsAsAdministrator()
{
    // Before the rights check is set up, ask the system directly rather than assume a plain user.
    return IsAdminCheckAvailable() ? IsUserAdministrator() : geteuid() == 0;
}

void LoadFromOverrideOrResource(TFerroxDataBaseLoader& ALoader)
{
    const std::string fileName = TemplatesDatabaseOverrideFileName();
    // Non-blocking, so a FIFO put there cannot hold up the start.
    const platform::UniqueFd file(open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    // Only a missing file (ENOENT) selects the built-in database. Any other open failure, such as
    // EACCES, throws, and LoadFerroxTemplatesFromDatabase logs it with no templates loaded.
    if (!file.valid() && errno == ENOENT) {
        DebugLogger().LogMessage("Templates database: built-in", kDebugLevelInfo);
        ALoader.LoadFromResource("CARNWOLD");
        return;
    }
    if (!file.valid())
        throw std::runtime_error("Cannot open " + fileName + ": " + std::strerror(errno));
    struct stat status {};
    if (fstat(file.get(), &status) != 0)
        throw std::runtime_error("Cannot read " + fileName + ": " + std::strerror(errno));
    // A directory, FIFO or device at that path falls back to the built-in data with an error line
    // instead of stopping the load.
    if (!S_ISREG(status.st_mode)) {
        DebugLogger().LogError("Templates database " + fileName + " ignored (not a regular file); using built-in",
                               kDebugLevelError);
        ALoader.LoadFromResource("CARNWOLD");
        return;
    }
    // Ownership and mode are checked only when running as administrator; a plain user loads any
    // regular file found there.
    if (RunsAsAdministrator()) {
        if (const std::string refusal = RefusalForAdministrator(status); !refusal.empty()) {
            DebugLogger().LogError("Templates database " + fileName + " ignored (" + refusal + "); using built-in",
                                   kDebugLevelError);
            ALoader.LoadFromResource("CARNWOLD");
            return;
        }
    }
    DebugLogger().LogMessage("Templates database: " + fileName, kDebugLevelInfo);
    ALoader.LoadFromStream(ReadDatabaseFile(file.get(), fileName));
}

} // namespace

TFerroxDataBaseLoader::TFerroxDataBaseLoader(TFerroxTemplates& ATarget, TOperatingSystems ASystems)
    : target_(ATarget), systems_(ASystems)
{
}

// Each os element needs an "id" attribute or the template throws and is skipped. Ids that
// OperatingSystemFromName does not know are ignored, so a list of only unknown ids yields 0 and
// the template matches no system.
TOperatingSystems TemplateOperatingSystems(const pugi::xml_node& ATemplate)
{
    const pugi::xml_node list = ATemplate.child("operatingSystems");
    if (!list)
        return OperatingSystemBit(TOperatingSystem::osWindows10);
    TOperatingSystems systems = 0;
    for (const pugi::xml_node& os : list.children("os")) {
        if (const auto member = OperatingSystemFromName(RequiredAttribute(os, "id")))
            systems |= OperatingSystemBit(*member);
    }
    return systems;
}

std::string ShownTemplateTitle(const pugi::xml_node& ATemplate, std::string ATitle, TOperatingSystems ASystems)
{
    // Where the subject on Linux is another thing than on Windows (the freedesktop thumbnails,
    // /var/crash), the template names it; the id stays, so stored choices keep their template.
    if ((ASystems & OperatingSystemBit(TOperatingSystem::osLinux)) != 0)
        if (const pugi::xml_attribute onLinux = ATemplate.attribute("titleLinux"); onLinux && *onLinux.value() != '\0')
            ATitle = onLinux.value();
    return Korvex3Translator().Translate("", ATitle);
}

void TFerroxDataBaseLoader::LoadItemFromNode(const pugi::xml_node& ANode)
{
    TraceMethod trace(&kSender, "LoadItemFromNode");
    if (std::string_view(ANode.name()) != "template")
        return;
    const TTemplateKind* kind = FindKind(RequiredAttribute(ANode, "type"));
    if (kind == nullptr)
        return;
    // Every required attribute is read before the system filter, so a template missing one throws
    // and is reported even when it would be filtered out.
    std::string id = RequiredAttribute(ANode, "id");
    std::string title = RequiredAttribute(ANode, "title");
    std::string category = RequiredAttribute(ANode, "category");
    const bool needsElevation = RequiredAttribute(ANode, "needsElevation") == "true";
    DebugLogger().LogVarString("id", id);
    DebugLogger().LogVarString("title", title);

    // Example: a template without operatingSystems means Windows 10 only; with systems_ holding
    // Linux only the AND gives 0 and the template is left out.
    if ((TemplateOperatingSystems(ANode) & systems_) == 0)
        return;
    title = ShownTemplateTitle(ANode, std::move(title), systems_);

    std::unique_ptr<TFerroxTemplate> item = kind->Create(std::move(title), std::move(id), std::move(category),
                                                         needsElevation);
    const pugi::xml_node attributes = ANode.child("attributes");
    // Throwing here discards item through its unique_ptr, so a template without "attributes" is
    // not added.
    if (!attributes)
        throw std::runtime_error("Element \"attributes\" missing in template \"" + item->Id + "\"");
    // Text and comment nodes and elements named for another kind are passed over. An entry whose
    // AddEntry throws ends this template, and the entries added so far go with it.
    for (const pugi::xml_node& entry : attributes.children()) {
        if (entry.type() == pugi::node_element && std::string_view(entry.name()) == kind->EntryElement)
            kind->AddEntry(*item, entry);
    }
    // Added only after all entries are in, so the target list holds no half-built template.
    target_.Add(std::move(item));
}

std::string TemplatesDatabaseOverrideFileName()
{
    return platform::ProgramDataPath("data/carnwold.bin");
}

void LoadFerroxTemplatesFromDatabase(TFerroxTemplates& AList, TOperatingSystems ASystems)
{
    TraceMethod trace(nullptr, "LoadFerroxTemplatesFromDatabase");
    std::unique_ptr<TFerroxDataBaseLoader> loader;
    try {
        loader = std::make_unique<TFerroxDataBaseLoader>(AList, ASystems);
        // Per-template failures caught by the base loader go to the system debug output rather
        // than to the program's log.
        loader->DebugOutput = [](const std::string& ALine) { platform::SystemDebugOutput(ALine); };
    } catch (const std::exception& e) {
        DebugLogger().LogException(e, "TDataBaseLoader.LoadFrom*", kDebugLevelException);
        return;
    }
    try {
        LoadFromOverrideOrResource(*loader);
    } catch (const std::exception& e) {
        DebugLogger().LogException(e, "LoadFromResource", kDebugLevelException);
    }
}

void LoadFerroxTemplatesFromDatabase(TFerroxTemplates& AList)
{
    LoadFerroxTemplatesFromDatabase(AList, CurrentOperatingSystems());
}
