#pragma once

// Loading the maker's XML databases: a compressed stream holding one XML document whose root has an
// optional groups element and a required items element. Descendants read the items.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

struct TCustomDatabaseGroup {
    std::int32_t Id = 0;
    std::string Slug;
    std::string Text;
};

using TCustomDatabaseGroups = std::vector<TCustomDatabaseGroup>;

// Larger database files are refused before they are read into memory.
inline constexpr std::size_t kDatabaseFileSizeLimit = 16u * 1024u * 1024u;

// A database of more elements is refused before a tree of it is built: the real ones hold a few
// hundred, and a small compressed file can unpack to millions.
inline constexpr std::size_t kDatabaseElementLimit = 100000;

// Where the per-element failures go; nothing in the program reads them.
using TDatabaseDebugOutput = std::function<void(const std::string& ALine)>;

class TCustomDataBaseLoader {
public:
    virtual ~TCustomDataBaseLoader() = default;

    // Each of these raises std::runtime_error when the data cannot be read or is not a database.
    void LoadFromFile(const std::string& AFileName);
    void LoadFromResource(std::string_view AResourceName);
    // A compressed stream (gzip, zlib or raw deflate).
    void LoadFromStream(std::string_view AStream);
    // An uncompressed XML text.
    void LoadFromXMLStream(std::string_view AXml);
    void LoadFromDocument(const pugi::xml_document& ADocument);

    // Not owned; without one every group element is ignored with an error line.
    TCustomDatabaseGroups* Groups = nullptr;
    // Receives "LoadTemplateFromNode: " + the message of every element that failed to load.
    TDatabaseDebugOutput DebugOutput;

protected:
    virtual void LoadItemFromNode(const pugi::xml_node& ANode) = 0;
    virtual void LoadGroupFromNode(const pugi::xml_node& ANode);
    virtual std::string GetRootNodeName() const = 0;
    virtual std::string GetItemsNodeName() const = 0;
    virtual std::string GetGroupsNodeName() const;
    // The name of the item elements; other children of the items element are skipped without a
    // call (and without its debug-log lines). Empty: every element is an item.
    virtual std::string GetItemNodeName() const { return {}; }

private:
    template <typename Load>
    void LoadEachChild(const pugi::xml_node& AParent, const std::string& AElementName, Load ALoad);
};

// The value of attribute AName of ANode; raises std::runtime_error when the attribute is absent.
std::string RequiredAttribute(const pugi::xml_node& ANode, const char* AName);

// The whole content of the open regular file AFd (named AFileName in messages), at most
// kDatabaseFileSizeLimit bytes; raises std::runtime_error otherwise.
std::string ReadDatabaseFile(int AFd, const std::string& AFileName);

// The bytes of a resource compiled into the program; raises std::runtime_error for an unknown name.
std::string_view ProgramResource(std::string_view AName);
