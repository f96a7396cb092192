#pragma once

// A small ini document: "[section]" headers and "key=value" lines. Section names are taken
// literally (a name such as "Ferrox\Updates" is one section); sections and keys are found ignoring
// ASCII case and keep the case they were written with. Lines the document does not understand
// (comments, blank lines, text without '=') are kept as they stand, so a rewrite changes only the
// values that were set.
//
// Values are stored as written, except that a value holding a line break, or one that begins with
// a double quote, is written quoted with backslash escapes so that it can never spill into the
// next line and is read back unchanged.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct IniLoadResult;
struct IniSaveResult;

class IniFile {
public:
    static IniFile Parse(std::string_view text);
    std::string Serialise() const;

    std::optional<std::string> ReadString(std::string_view section, std::string_view key) const;
    // Replaces the first matching key line, or appends one to the section, adding the section at
    // the end of the document when it is missing.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    std::vector<std::string> SectionNames() const;

    // Reads the whole file. A missing file is reported as Missing with an empty document.
    [[nodiscard]] static IniLoadResult LoadFromFile(const std::string& fileName);

    // Changes the file under an exclusive lock: the file is read afresh, CHANGE is applied, and the
    // result replaces the file through a synced temporary file in the same folder, so readers and
    // other writers never see a partial file and no other value is lost. A missing file is created.
    // Never throws; a failure leaves the old file as it was and is described in the result.
    [[nodiscard]] static IniSaveResult UpdateFile(const std::string& fileName, const std::function<void(IniFile&)>& change);

private:
    struct Line {
        std::string raw;     // the line as read (for lines that are not key lines)
        std::string key;     // empty for lines that are not key lines
        std::string value;   // decoded value of a key line
        bool isKey = false;
    };
    struct Section {
        std::string name;       // empty and headerless for the lines before the first header
        std::string headerRaw;  // the header line as read
        bool hasHeader = false;
        std::vector<Line> lines;
    };

    Section* FindSection(std::string_view name);
    const Section* FindSection(std::string_view name) const;

    std::vector<Section> sections_;
    bool byteOrderMark_ = false;
};

enum class IniLoadStatus { Loaded, Missing, Failed };

struct IniLoadResult {
    IniLoadStatus status = IniLoadStatus::Failed;
    IniFile document;
    std::string error; // set when status is Failed
};

struct IniSaveResult {
    bool ok = false;
    std::string error;
};
