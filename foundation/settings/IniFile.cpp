/*
 * Parses ini text into headerless-first sections of raw lines, edits values in that model, and
 * serialises it back so that untouched lines keep their exact text. Key lines carry both a decoded
 * value for reads and a raw line for output, and WriteString rebuilds the raw text only for the
 * line it changes. LoadFromFile reads a file into this model. UpdateFile takes a lock on the
 * folder, rereads the file, applies the caller's change and swaps a synced temporary file into
 * place, clearing temporaries left by killed writers before it creates its own.
 */
#include "foundation/settings/IniFile.h"

#include "platform/LocalText.h"
#include "platform/PosixFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iterator>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::LocalErrnoText;
using platform::LocalText;
using platform::LockFile;
using platform::ReadAll;
using platform::UniqueFd;
using platform::WriteAll;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Folds only ASCII A–Z, so bytes of multi-byte characters are compared exactly; strings of
// different lengths never match.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool NeedsQuoting(std::string_view value)
{
    if (value.empty())
        return false;
    // Leading or trailing blanks would be lost to Trim when read back, and a leading quote would
    // be taken as an encoded value, so these cases are quoted.
    if (value.front() == '"' || IsBlank(value.front()) || IsBlank(value.back()))
        return true;
    return value.find_first_of("\r\n") != std::string_view::npos;
}

std::string EncodeValue(std::string_view value)
{
    if (!NeedsQuoting(value))
        return std::string(value);
    std::string out = "\"";
    for (char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    out += '"';
    return out;
}

std::string DecodeValue(std::string_view text)
{
    text = Trim(text);
    // An unquoted value is returned trimmed, so "key = a b " reads as "a b"; a lone '"' is shorter
    // than 2 and is kept as it stands.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return std::string(text);
    text = text.substr(1, text.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that is the last character is copied literally rather than read as an
        // escape.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        switch (next) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        // Unknown escapes keep both characters, so "\t" inside quotes decodes to a backslash and a
        // 't'.
        default:
            out += '\\';
            out += next;
        }
    }
    return out;
}

std::string KeyLineText(std::string_view key, std::string_view value)
{
    return std::string(key) + "=" + EncodeValue(value);
}

// Removes a temporary file unless it was renamed into place.
class TempFileGuard {
public:
    explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
    // The destructor unlinks the path unless release() has cleared it, so each early return in
    // UpdateFile after mkstemp removes the temporary file.
    ~TempFileGuard()
    {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;
    void release() { path_.clear(); }

private:
    std::string path_;
};

// Temporary files are "<file name>.saving-XXXXXX" (mkstemp fills in the X's): a name no user file
// takes, so any such file found while holding the folder lock was left by a writer that was
// killed, and can go.
constexpr std::string_view kTempInfix = ".saving-";
constexpr std::size_t kTempSuffixLength = 6;

bool IsOwnTemporaryName(std::string_view entry, std::string_view baseName)
{
    // The length check and the prefix checks pin the exact shape: for base "settings.ini" only
    // 26-character names such as "settings.ini.saving-a1B2c3" pass, and then only when all six
    // suffix characters are alphanumeric.
    if (entry.size() != baseName.size() + kTempInfix.size() + kTempSuffixLength ||
        entry.substr(0, baseName.size()) != baseName || entry.substr(baseName.size(), kTempInfix.size()) != kTempInfix)
        return false;
    const std::string_view suffix = entry.substr(baseName.size() + kTempInfix.size());
    return std::all_of(suffix.begin(), suffix.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// Removes the temporary files of FILENAME that killed writers left in FOLDER: regular files of
// this user only, never followed through a link.
void RemoveStaleTemporaryFiles(int folder, const std::string& fileName)
{
    // When the name has no '/', rfind gives npos and npos + 1 wraps to 0, so the whole name is the
    // base.
    const std::string baseName = fileName.substr(fileName.rfind('/') + 1);
    // The folder descriptor is duplicated because closedir closes the descriptor it was given, and
    // UpdateFile still needs the original for locking and the final fsync.
    const int listing = ::dup(folder);
    if (listing < 0)
        return;
    DIR* entries = ::fdopendir(listing);
    if (entries == nullptr) {
        ::close(listing);
        return;
    }
    ::rewinddir(entries);
    while (const dirent* entry = ::readdir(entries)) {
        struct stat info {};
        if (IsOwnTemporaryName(entry->d_name, baseName) &&
            ::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid())
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(entries);
}

std::string FolderOf(const std::string& fileName)
{
    const auto slash = fileName.rfind('/');
    // A bare file name lives in the current folder; "/x" lives in "/", not in an empty path.
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return fileName.substr(0, slash);
}

} // namespace

IniFile IniFile::Parse(std::string_view text)
{
    IniFile ini;
    // The mark is stripped before parsing and remembered, so Serialise writes it back.
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        ini.byteOrderMark_ = true;
        text.remove_prefix(kByteOrderMark.size());
    }
    // Lines before the first header go into this headerless section, so sections_ is never empty
    // after Parse.
    ini.sections_.push_back(Section{});
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view rawLine = text.substr(0, end);
        // A final line without '\n' is still taken, and a trailing '\n' adds no empty line;
        // because Serialise ends every line with '\n', a file without a final newline gains one.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Lines are written back with "\n" alone. Every CR before the line end goes, not only the
        // last: a kept CR would be read as the end of a CRLF line next time, so each rewrite of
        // the file would change a line nobody touched.
        while (!rawLine.empty() && rawLine.back() == '\r')
            rawLine.remove_suffix(1);

        const std::string_view trimmed = Trim(rawLine);
        // A header needs brackets at both ends after trimming, and its name is trimmed inside
        // them: "[ Main ]" names section "Main".
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            Section section;
            section.name = std::string(Trim(trimmed.substr(1, trimmed.size() - 2)));
            section.headerRaw = std::string(rawLine);
            section.hasHeader = true;
            ini.sections_.push_back(std::move(section));
            continue;
        }
        Line line;
        line.raw = std::string(rawLine);
        const auto equals = trimmed.find('=');
        // A comment line containing '=' stays an ordinary line, and so does a line like "=x" whose
        // key is empty; both are kept only as raw text.
        const bool comment = !trimmed.empty() && (trimmed.front() == ';' || trimmed.front() == '#');
        if (!comment && equals != std::string_view::npos) {
            const std::string_view key = Trim(trimmed.substr(0, equals));
            if (!key.empty()) {
                line.isKey = true;
                line.key = std::string(key);
                line.value = DecodeValue(trimmed.substr(equals + 1));
            }
        }
        ini.sections_.back().lines.push_back(std::move(line));
    }
    return ini;
}

std::string IniFile::Serialise() const
{
    std::string out;
    if (byteOrderMark_)
        out += kByteOrderMark;
    for (const Section& section : sections_) {
        if (section.hasHeader)
            out += section.headerRaw + "\n";
        // Every line, key lines included, is written from raw, so key lines read from the file
        // keep their original spacing until WriteString rewrites them.
        for (const Line& line : section.lines)
            out += line.raw + "\n";
    }
    return out;
}

IniFile::Section* IniFile::FindSection(std::string_view name)
{
    for (Section& section : sections_) {
        // Returns the first header that matches; a later duplicate section is never found by reads
        // or writes.
        if (section.hasHeader && EqualsIgnoringCase(section.name, name))
            return &section;
    }
    return nullptr;
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const
{
    // Reuses the non-const search, which only reads the sections.
    return const_cast<IniFile*>(this)->FindSection(name);
}

std::optional<std::string> IniFile::ReadString(std::string_view section, std::string_view key) const
{
    const Section* found = FindSection(section);
    if (found == nullptr)
        return std::nullopt;
    for (const Line& line : found->lines) {
        // Only the first matching key in the section is read; later duplicates are ignored.
        if (line.isKey && EqualsIgnoringCase(line.key, key))
            return line.value;
    }
    return std::nullopt;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    Section* target = FindSection(section);
    if (target == nullptr) {
        // Only a default-built IniFile can have no sections; UpdateFile's document for a missing
        // file is one of those.
        if (sections_.empty())
            sections_.push_back(Section{});
        const Section& last = sections_.back();
        const bool documentHasText = last.hasHeader || !last.lines.empty();
        // A blank line is added before the new header only when the document already has text and
        // its last line (or the header itself, when the section has no lines) is not blank. A
        // fresh document starts directly with "[name]".
        if (documentHasText && (last.lines.empty() ? last.hasHeader : !Trim(last.lines.back().raw).empty()))
            sections_.back().lines.push_back(Line{});
        Section added;
        added.name = std::string(section);
        added.headerRaw = "[" + added.name + "]";
        added.hasHeader = true;
        sections_.push_back(std::move(added));
        target = &sections_.back();
    }
    for (Line& line : target->lines) {
        if (line.isKey && EqualsIgnoringCase(line.key, key)) {
            line.value = std::string(value);
            line.raw = KeyLineText(line.key, value);
            return;
        }
    }
    // New keys go after the section's last non-blank line, keeping a blank separator before the
    // next section where there is one.
    auto position = target->lines.end();
    // Steps back over trailing blank lines: for lines ["a=1", ""] the key goes in at index 1,
    // between "a=1" and the blank line.
    while (position != target->lines.begin() && Trim(std::prev(position)->raw).empty())
        --position;
    Line line;
    line.isKey = true;
    line.key = std::string(key);
    line.value = std::string(value);
    line.raw = KeyLineText(key, value);
    target->lines.insert(position, std::move(line));
}

std::vector<std::string> IniFile::SectionNames() const
{
    std::vector<std::string> names;
    for (const Section& section : sections_) {
        if (section.hasHeader)
            names.push_back(section.name);
    }
    return names;
}

IniLoadResult IniFile::LoadFromFile(const std::string& fileName)
{
    IniLoadResult result;
    try {
        UniqueFd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.valid()) {
            // ENOENT counts as Missing rather than an error; any other failure to open leaves the
            // status at its Failed default.
            if (errno == ENOENT) {
                result.status = IniLoadStatus::Missing;
                return result;
            }
            result.error = LocalErrnoText("cannot open %s", fileName, errno);
            return result;
        }
        std::string content;
        if (!ReadAll(fd.get(), content)) {
            result.error = LocalErrnoText("cannot read %s", fileName, errno);
            return result;
        }
        result.document = Parse(content);
        result.status = IniLoadStatus::Loaded;
    } catch (const std::exception& e) {
        result.status = IniLoadStatus::Failed;
        result.error = LocalText("cannot load %s: %s", {fileName, e.what()});
    }
    return result;
}

IniSaveResult IniFile::UpdateFile(const std::string& fileName,
                                        const std::function<void(IniFile&)>& change)
{
    IniSaveResult result;
    try {
        // The folder is opened first so that the lock, the search for leftover temporaries and the
        // final fsync all use the same directory.
        UniqueFd folder(::open(FolderOf(fileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.valid()) {
            result.error = LocalErrnoText("cannot open the folder of %s", fileName, errno);
            return result;
        }
        // All writers of files in one folder take this lock on the folder itself, so the lock
        // survives the rename that replaces the file and leaves nothing behind.
        if (!LockFile(folder.get(), LOCK_EX)) {
            result.error = LocalErrnoText("cannot lock the folder of %s", fileName, errno);
            return result;
        }

        // An unreadable file is never replaced: its values would be lost.
        IniLoadResult loaded = LoadFromFile(fileName);
        // Missing goes ahead with an empty document, which creates the file; only Failed stops the
        // write.
        if (loaded.status == IniLoadStatus::Failed) {
            result.error = loaded.error;
            return result;
        }
        change(loaded.document);
        const std::string text = loaded.document.Serialise();

        // This runs under the folder lock, so no live writer can own a temporary file that matches
        // the pattern.
        RemoveStaleTemporaryFiles(folder.get(), fileName);
        std::string tempName = fileName + std::string(kTempInfix) + std::string(kTempSuffixLength, 'X');
        UniqueFd temp(::mkstemp(tempName.data()));
        if (!temp.valid()) {
            result.error = LocalErrnoText("cannot create a temporary file for %s", fileName, errno);
            return result;
        }
        TempFileGuard removeTemp(tempName);
        struct stat existing {};
        // mkstemp creates the file with its own restrictive mode, so an existing file's permission
        // bits are copied to keep them across the rename; a new file keeps mkstemp's mode.
        if (loaded.status == IniLoadStatus::Loaded && ::stat(fileName.c_str(), &existing) == 0)
            ::fchmod(temp.get(), existing.st_mode & 07777);
        // The data is synced before the rename so the new name never points at unwritten contents.
        if (!WriteAll(temp.get(), text) || ::fsync(temp.get()) != 0) {
            result.error = LocalErrnoText("cannot write %s", tempName, errno);
            return result;
        }
        if (!temp.close()) {
            result.error = LocalErrnoText("cannot close %s", tempName, errno);
            return result;
        }
        // The temporary file sits in the target's folder, so rename replaces the file in one step
        // on the same filesystem.
        if (::rename(tempName.c_str(), fileName.c_str()) != 0) {
            result.error = LocalErrnoText("cannot replace %s", fileName, errno);
            return result;
        }
        // After the rename the temporary path is the live file, so the guard must not unlink it.
        removeTemp.release();
        ::fsync(folder.get());
        result.ok = true;
    } catch (const std::exception& e) {
        result.ok = false;
        result.error = LocalText("cannot save %s: %s", {fileName, e.what()});
    } catch (...) {
        result.ok = false;
        result.error = LocalText("cannot save %s", {fileName});
    }
    return result;
}
