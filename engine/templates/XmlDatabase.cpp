/*
 * Reads a database through a fixed chain. LoadFromFile or LoadFromResource supplies the bytes,
 * LoadFromStream unpacks the compression, and LoadFromXMLStream bounds the element count and
 * parses with pugixml. LoadFromDocument then checks the root name and walks the optional groups
 * element and the required items element, and LoadEachChild calls the descendant's
 * LoadGroupFromNode or LoadItemFromNode for each matching child. Failures of the whole input throw
 * std::runtime_error to the caller; a std::exception from one element is caught, reported to
 * DebugOutput, and only that element is lost.
 */
#include "engine/templates/XmlDatabase.h"

#include "engine/templates/DatabaseDecompression.h"
#include "foundation/logging/DebugLog.h"
#include "platform/PosixFile.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <pugixml.hpp>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

// Generated at build time from resources/templates/carnwold.xml.
extern const unsigned char kKorvexResourceCARNWOLD[];
extern const std::size_t kKorvexResourceCARNWOLDSize;

namespace {

const TraceSender kSender{"Korvex3.Database", "TCustomDataBaseLoader"};

// std::from_chars must consume the whole text: "42" gives 42, while "", "4x", " 42", "+42" and
// values beyond the int32 range each throw.
std::int32_t ParseGroupId(const std::string& text)
{
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw std::runtime_error("'" + text + "' is not a valid integer value");
    return value;
}

// The number of element start tags in AXml, counted on the text before it is parsed: every '<'
// not followed by '/', '!' or '?'. Markup inside comments and CDATA can only make it larger.
std::size_t CountElementStarts(std::string_view AXml)
{
    std::size_t count = 0;
    // A '<' as the last character has no next one and is treated like '/', so it is not counted.
    // Example: "<?xml?><a><b/></a>" counts a and b, giving 2.
    for (std::size_t at = AXml.find('<'); at != std::string_view::npos; at = AXml.find('<', at + 1)) {
        const char next = at + 1 < AXml.size() ? AXml[at + 1] : '/';
        if (next != '/' && next != '!' && next != '?')
            ++count;
    }
    return count;
}

} // namespace

std::string RequiredAttribute(const pugi::xml_node& ANode, const char* AName)
{
    const pugi::xml_attribute attribute = ANode.attribute(AName);
    // Only presence is checked: an attribute written as name="" yields an empty string, not an
    // error.
    if (!attribute)
        throw std::runtime_error(std::string("Attribute \"") + AName + "\" missing in element \"" + ANode.name() +
                                 "\"");
    return attribute.value();
}

std::string_view ProgramResource(std::string_view AName)
{
    if (AName == "CARNWOLD")
        return {reinterpret_cast<const char*>(kKorvexResourceCARNWOLD), kKorvexResourceCARNWOLDSize};
    throw std::runtime_error("Resource \"" + std::string(AName) + "\" not found");
}

std::string ReadDatabaseFile(int AFd, const std::string& AFileName)
{
    struct stat status {};
    if (fstat(AFd, &status) != 0)
        throw std::runtime_error("Cannot read " + AFileName + ": " + std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        throw std::runtime_error(AFileName + " is not a regular file");
    // The fstat size rejects oversized files before any read. The limit is checked again while
    // reading because the file can grow after fstat.
    if (static_cast<std::uintmax_t>(status.st_size) > kDatabaseFileSizeLimit)
        throw std::runtime_error(AFileName + " is larger than " + std::to_string(kDatabaseFileSizeLimit) + " bytes");
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = read(AFd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried instead of failing the load.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw std::runtime_error("Cannot read " + AFileName + ": " + std::strerror(errno));
        if (count == 0)
            return content;
        if (content.size() + static_cast<std::size_t>(count) > kDatabaseFileSizeLimit)
            throw std::runtime_error(AFileName + " is larger than " + std::to_string(kDatabaseFileSizeLimit) +
                                     " bytes");
        content.append(buffer, static_cast<std::size_t>(count));
    }
}

void TCustomDataBaseLoader::LoadFromFile(const std::string& AFileName)
{
    TraceMethod trace(&kSender, "LoadFromFile", kDebugLevelInfo, {AFileName});
    // O_NONBLOCK keeps open from waiting on a FIFO; ReadDatabaseFile then refuses anything that is
    // not a regular file.
    const platform::UniqueFd file(open(AFileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.valid())
        throw std::runtime_error("Cannot open " + AFileName + ": " + std::strerror(errno));
    LoadFromStream(ReadDatabaseFile(file.get(), AFileName));
}

void TCustomDataBaseLoader::LoadFromResource(std::string_view AResourceName)
{
    TraceMethod trace(&kSender, "LoadFromResource", kDebugLevelInfo, {std::string(AResourceName)});
    LoadFromStream(ProgramResource(AResourceName));
}

void TCustomDataBaseLoader::LoadFromStream(std::string_view AStream)
{
    TraceMethod trace(&kSender, "LoadFromStream");
    std::string xml;
    std::string failure;
    if (!UnwrapCompressedStream(AStream, xml, failure))
        throw std::runtime_error("Database cannot be unpacked: " + failure);
    LoadFromXMLStream(xml);
}

void TCustomDataBaseLoader::LoadFromXMLStream(std::string_view AXml)
{
    TraceMethod trace(&kSender, "LoadFromXMLStream");
    // The count is taken on the raw text, so a small input that unpacks to huge markup is refused
    // before pugixml builds a tree. The count is never below the true number of elements, so every
    // document with more elements than the limit is refused.
    if (CountElementStarts(AXml) > kDatabaseElementLimit)
        throw std::runtime_error("Database invalid (more than " + std::to_string(kDatabaseElementLimit) +
                                 " elements)");
    pugi::xml_document document;
    const pugi::xml_parse_result result =
        document.load_buffer(AXml.data(), AXml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result)
        throw std::runtime_error(std::string("XML error: ") + result.description() + " at offset " +
                                 std::to_string(result.offset));
    LoadFromDocument(document);
}

template <typename Load>
void TCustomDataBaseLoader::LoadEachChild(const pugi::xml_node& AParent, const std::string& AElementName, Load ALoad)
{
    for (const pugi::xml_node& child : AParent.children()) {
        // Only element nodes are loaded; an empty AElementName accepts every element, otherwise
        // the name must match exactly.
        if (child.type() != pugi::node_element || (!AElementName.empty() && AElementName != child.name()))
            continue;
        try {
            ALoad(child);
        } catch (const std::exception& e) {
            if (DebugOutput)
                DebugOutput(std::string("LoadTemplateFromNode: ") + e.what());
        }
    }
}

void TCustomDataBaseLoader::LoadFromDocument(const pugi::xml_document& ADocument)
{
    TraceMethod trace(&kSender, "LoadFromDocument");
    const pugi::xml_node root = ADocument.document_element();
    if (!root)
        throw std::runtime_error("Database invalid (document root missing)!");
    if (root.name() != GetRootNodeName())
        throw std::runtime_error("Database invalid (bad document root)!");

    // A descendant can turn group reading off by returning an empty name; a missing groups element
    // is not an error.
    if (const std::string groupsName = GetGroupsNodeName(); !groupsName.empty()) {
        if (const pugi::xml_node groups = root.child(groupsName.c_str()))
            LoadEachChild(groups, {}, [this](const pugi::xml_node& node) { LoadGroupFromNode(node); });
    }

    const std::string itemsName = GetItemsNodeName();
    const pugi::xml_node items = root.child(itemsName.c_str());
    // Unlike groups, the items element is required, and its absence fails the whole load.
    if (!items)
        throw std::runtime_error("Database invalid (template node missing)!");
    LoadEachChild(items, GetItemNodeName(), [this](const pugi::xml_node& node) { LoadItemFromNode(node); });
}

void TCustomDataBaseLoader::LoadGroupFromNode(const pugi::xml_node& ANode)
{
    TraceMethod trace(&kSender, "LoadGroupFromNode");
    // Without a Groups vector, each group element logs an error and is dropped, while items still
    // load.
    if (Groups == nullptr) {
        DebugLogger().LogError("No Groups assigned", kDebugLevelError, &kSender);
        return;
    }
    TCustomDatabaseGroup group;
    group.Slug = RequiredAttribute(ANode, "slug");
    group.Text = RequiredAttribute(ANode, "text");
    // The id is parsed last, so an invalid id throws before push_back and the group is not added.
    group.Id = ParseGroupId(RequiredAttribute(ANode, "id"));
    Groups->push_back(std::move(group));
}

std::string TCustomDataBaseLoader::GetGroupsNodeName() const
{
    return "groups";
}
