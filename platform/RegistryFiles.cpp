#include "platform/RegistryFiles.h"

#include "platform/AppPaths.h"
#include "platform/AsciiText.h"
#include "platform/LocalText.h"
#include "platform/PosixFile.h"
#include "platform/RegistryTree.h"
#include "platform/SystemDebugOutput.h"
#include "platform/Utf8Text.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

using nlohmann::json;
using detail::RegHive;
using detail::RegKeyNode;

std::mutex hiveSyncLock;
std::function<int(int)> hiveSyncForTesting;

// fsync(2) of a hive's temporary file, or the test's stand-in.
int syncHiveFile(int fd)
{
    std::function<int(int)> sync;
    {
        std::lock_guard lock(hiveSyncLock);
        sync = hiveSyncForTesting;
    }
    return sync ? sync(fd) : ::fsync(fd);
}

constexpr const char* kFormatName = "korvex-registry-hive";
constexpr int kFormatVersion = 1;

// ---- JSON form of a hive -----------------------------------------------------------------

std::string toHex(const std::vector<std::uint8_t>& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0x0f]);
    }
    return hex;
}

int hexDigit(char c)
{
    const int value = HexDigitValue(c);
    if (value < 0)
        throw FailureError({"bad hex digit in registry hive", {}});
    return value;
}

std::vector<std::uint8_t> fromHex(const std::string& hex)
{
    if (hex.size() % 2 != 0)
        throw FailureError({"odd hex length in registry hive", {}});
    std::vector<std::uint8_t> bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(hexDigit(hex[i]) * 16 + hexDigit(hex[i + 1])));
    return bytes;
}

// A whole number of at most MAX. Any other number is refused with REFUSED: converting a fraction or
// a number beyond the range of the type (the parser keeps those as floating point) is undefined.
std::uint64_t wholeNumberFromJson(const json& item, std::uint64_t max, const char* refused)
{
    if (!item.is_number_unsigned() || item.get<std::uint64_t>() > max)
        throw FailureError({refused, {}});
    return item.get<std::uint64_t>();
}

bool holdsText(RegType type)
{
    return type == RegType::String || type == RegType::ExpandString || type == RegType::Link;
}

bool holdsNumber(RegType type)
{
    return type == RegType::DWord || type == RegType::DWordBigEndian || type == RegType::QWord;
}

// Names and texts may hold any bytes (a file name on Linux does); those that are not UTF-8 are
// kept as {"bytes": "<hex>"} so they come back byte for byte.
json textToJson(const std::string& text)
{
    // Only well-formed UTF-8 can stand in a JSON document as a string.
    if (IsUtf8(text))
        return text;
    return json{{"bytes", toHex(std::vector<std::uint8_t>(text.begin(), text.end()))}};
}

std::string textFromJson(const json& item)
{
    if (item.is_object()) {
        const std::vector<std::uint8_t> bytes = fromHex(item.at("bytes").get<std::string>());
        return std::string(bytes.begin(), bytes.end());
    }
    return item.get<std::string>();
}

json valueToJson(const std::string& name, const RegValue& value)
{
    json data;
    if (holdsText(value.type)) {
        data = textToJson(value.text);
    } else if (value.type == RegType::MultiString) {
        data = json::array();
        for (const std::string& line : value.lines)
            data.push_back(textToJson(line));
    } else if (holdsNumber(value.type)) {
        data = value.number;
    } else {
        data = toHex(value.bytes);
    }
    return json{{"name", textToJson(name)}, {"type", static_cast<std::uint32_t>(value.type)}, {"data", data}};
}

RegValue valueFromJson(const json& item)
{
    RegValue value;
    value.type =
        static_cast<RegType>(wholeNumberFromJson(item.at("type"), 0xffffffffULL, "bad value type in registry hive"));
    const json& data = item.at("data");
    if (holdsText(value.type)) {
        value.text = textFromJson(data);
    } else if (value.type == RegType::MultiString) {
        for (const json& line : data)
            value.lines.push_back(textFromJson(line));
    } else if (holdsNumber(value.type)) {
        value.number = wholeNumberFromJson(data, value.type == RegType::QWord ? ~0ULL : 0xffffffffULL,
                                           "bad number in registry hive");
    } else {
        value.bytes = fromHex(data.get<std::string>());
    }
    return value;
}

FailureError tooDeep()
{
    return FailureError({"its keys nest deeper than %s levels", {std::to_string(kMaxRegistryKeyDepth)}});
}

json keyToJson(const RegKeyNode& node)
{
    json values = json::array();
    for (const auto& [name, value] : node.values)
        values.push_back(valueToJson(name, value));
    json keys = json::array();
    for (const auto& [folded, sub] : node.subKeys)
        keys.push_back(keyToJson(sub));
    return json{{"name", textToJson(node.name)}, {"values", std::move(values)}, {"keys", std::move(keys)}};
}

// DEPTH is how far below the top of the hive NODE lies; the stores never nest keys deeper than
// kMaxRegistryKeyDepth, so a deeper file is refused rather than walked.
void keyFromJson(const json& item, RegKeyNode& node, std::size_t depth)
{
    if (depth > kMaxRegistryKeyDepth)
        throw tooDeep();
    node.name = textFromJson(item.at("name"));
    for (const json& value : item.at("values"))
        node.setValue(textFromJson(value.at("name")), valueFromJson(value));
    for (const json& sub : item.at("keys")) {
        const std::string name = textFromJson(sub.at("name"));
        if (name.empty() || name.find('\\') != std::string::npos)
            throw FailureError({"bad key name in registry hive", {}});
        auto [it, inserted] = node.subKeys.try_emplace(detail::FoldCase(name));
        if (!inserted)
            throw FailureError({"duplicate key in registry hive", {}});
        keyFromJson(sub, it->second, depth + 1);
    }
}

std::string hiveToText(const RegHive& hive)
{
    const json document{{"format", kFormatName}, {"version", kFormatVersion}, {"key", keyToJson(hive.top())}};
    return document.dump(1, '\t') + "\n";
}

RegHive hiveFromJson(const std::string& text, const std::string& rootName)
{
    // Each key level is an object inside a "keys" array; a value's data sits three levels below its
    // key. Anything deeper is cut off while parsing, before a tree of it is built.
    constexpr int kMaxJsonDepth = static_cast<int>(2 * kMaxRegistryKeyDepth) + 4;
    const json document = json::parse(text, [](int depth, json::parse_event_t, json&) {
        if (depth > kMaxJsonDepth)
            throw tooDeep();
        return true;
    });
    if (document.at("format").get<std::string>() != kFormatName)
        throw FailureError({"not a registry hive", {}});
    if (wholeNumberFromJson(document.at("version"), ~0ULL, "bad version in registry hive") != kFormatVersion)
        throw FailureError({"unknown registry hive version", {}});
    RegHive hive;
    keyFromJson(document.at("key"), hive.top(), 0);
    hive.top().name = rootName;
    return hive;
}

// A file that is no hive of ours, truncated or garbled, says so in words; the parser's own
// message (the place it stopped at) follows.
RegHive hiveFromText(const std::string& text, const std::string& rootName)
{
    try {
        return hiveFromJson(text, rootName);
    } catch (const json::exception& e) {
        const std::string_view what = e.what();
        const auto tagEnd = what.find("] ");
        throw FailureError({"damaged, not a registry hive: %s",
                            {std::string(tagEnd == std::string_view::npos ? what : what.substr(tagEnd + 2))}});
    }
}

// ---- one hive file -------------------------------------------------------------------------

// Throws FORMAT, its one mark filled with PATH, with the reason errno gives now.
[[noreturn]] void failWithErrno(const char* format, const std::string& path)
{
    const int error = errno;
    throw FailureError({format, {path}, error});
}

// What a caught exception says, kept to be shown in the window's language later.
TFailureText failureOf(const std::exception& e)
{
    if (const auto* failure = dynamic_cast<const FailureError*>(&e))
        return failure->text();
    return {"%s", {e.what()}};
}

struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;

    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return {true, info.st_dev, info.st_ino, info.st_size,
            static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

// Opens PATH without blocking (a FIFO put in its place must not hold the store) and only when it
// is a regular file. Throws with the reason otherwise.
UniqueFd openRegularFile(const std::string& path, int flags, mode_t mode = 0)
{
    UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode));
    if (!fd.valid())
        failWithErrno("cannot open %s", path);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        failWithErrno("cannot look at %s", path);
    if (!S_ISREG(info.st_mode))
        throw FailureError({"%s is not a regular file", {path}});
    return fd;
}

std::string readWholeFile(const std::string& path)
{
    const UniqueFd fd = openRegularFile(path, O_RDONLY);
    std::string text;
    if (!ReadAll(fd.get(), text))
        failWithErrno("cannot read %s", path);
    return text;
}

// Creates FOLDER and any missing parents with MODE; true when it exists as a folder afterwards.
bool makeFolders(const std::string& folder, mode_t mode)
{
    if (folder.empty())
        return false;
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        errno = ENOTDIR;
        return false;
    }
    const auto slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(folder.substr(0, slash), mode))
        return false;
    if (::mkdir(folder.c_str(), mode) == 0)
        ::chmod(folder.c_str(), mode); // the umask must not narrow a machine folder that all read
    else if (errno != EEXIST)
        return false;
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

class HiveFile {
public:
    HiveFile(std::string folder, RegRoot root, mode_t folderMode, mode_t fileMode)
        : folder_(std::move(folder)),
          path_(folder_ + "/" + RegistryHiveFileName(root)),
          rootName_(RegistryRootName(root)),
          folderMode_(folderMode),
          fileMode_(fileMode)
    {
        hive_.top().name = rootName_;
    }

    template <typename Reader>
    auto read(Reader reader) const
    {
        std::lock_guard lock(mutex_);
        reloadIfChanged();
        return reader(std::as_const(hive_));
    }

    // Runs CHANGE on the current hive under the cross-process lock and saves the result when
    // CHANGE says it altered anything. Empty when the hive could not be written. Writers take
    // turns for the whole write, syncs included; readers wait only for the rename.
    template <typename Change>
    auto modify(Change change) -> std::optional<decltype(change(std::declval<RegHive&>()).first)>
    {
        std::lock_guard writing(writeMutex_);
        try {
            if (!makeFolders(folder_, folderMode_))
                failWithErrno("cannot create %s", folder_);
            const std::string lockPath = path_ + ".lock";
            const UniqueFd lockFile = openRegularFile(lockPath, O_RDWR | O_CREAT | O_NOFOLLOW, fileMode_);
            if (!LockFile(lockFile.get(), LOCK_EX))
                failWithErrno("cannot lock %s", lockPath);
            RegHive updated;
            {
                std::lock_guard lock(mutex_);
                // Another process may have written since we last looked; never save over its change.
                reload(stampOf(path_));
                if (broken_)
                    throw FailureError({"the hive is damaged and kept as it is", {}});
                updated = hive_;
            }
            auto [result, changed] = change(updated);
            if (changed)
                save(updated);
            std::lock_guard lock(mutex_);
            writeFailure_.reset();
            return result;
        } catch (const std::exception& e) {
            SystemDebugOutput("registry hive " + path_ + " not written: " + e.what());
            std::lock_guard lock(mutex_);
            writeFailure_ = failureOf(e);
            return std::nullopt;
        }
    }

    // See IRegistry::hiveProblem.
    std::string problem() const
    {
        std::lock_guard lock(mutex_);
        reloadIfChanged();
        if (broken_)
            return path_ + ": " + readFailure_.Shown();
        return writeFailure_ ? path_ + ": " + writeFailure_->Shown() : std::string();
    }

private:
    void reloadIfChanged() const
    {
        const FileStamp current = stampOf(path_);
        if (current != stamp_)
            reload(current);
    }

    // Reads the hive again whatever its stamp says (a change within the clock's resolution
    // keeps size and time alike).
    void reload(const FileStamp& current) const
    {
        stamp_ = current;
        broken_ = false;
        readFailure_ = TFailureText();
        // Changed by someone else since: an earlier failed write says nothing about it any more.
        writeFailure_.reset();
        hive_ = RegHive {};
        hive_.top().name = rootName_;
        if (!current.exists)
            return;
        try {
            hive_ = hiveFromText(readWholeFile(path_), rootName_);
        } catch (const std::exception& e) {
            SystemDebugOutput("registry hive " + path_ + " not read: " + e.what());
            // A damaged hive reads as empty and refuses writes, so what is left of it survives.
            hive_ = RegHive {};
            hive_.top().name = rootName_;
            broken_ = true;
            readFailure_ = failureOf(e);
        }
    }

    // Replaces the hive file with UPDATED; throws with the system's reason when it cannot. The
    // state lock is taken only for the rename, so a reader never waits for the device's syncs.
    void save(const RegHive& updated)
    {
        const std::string text = hiveToText(updated);
        const std::string temporary = path_ + ".tmp";
        const auto failSaving = [&](const char* format, std::vector<std::string> paths) {
            const int error = errno;
            ::unlink(temporary.c_str());
            throw FailureError({format, std::move(paths), error});
        };
        {
            // Opened before truncating, so a FIFO or device in its place is refused untouched.
            UniqueFd fd = openRegularFile(temporary, O_WRONLY | O_CREAT | O_NOFOLLOW, fileMode_);
            if (::ftruncate(fd.get(), 0) != 0 || ::fchmod(fd.get(), fileMode_) != 0 || !WriteAll(fd.get(), text) ||
                syncHiveFile(fd.get()) != 0)
                failSaving("cannot write %s", {temporary});
            if (!fd.close())
                failSaving("cannot close %s", {temporary});
        }
        {
            std::lock_guard lock(mutex_);
            if (::rename(temporary.c_str(), path_.c_str()) != 0)
                failSaving("cannot rename %s to %s", {temporary, path_});
            hive_ = updated;
            stamp_ = stampOf(path_);
        }
        SyncFolder(folder_);
    }

    const std::string folder_;
    const std::string path_;
    const std::string rootName_;
    const mode_t folderMode_;
    const mode_t fileMode_;
    // Held by one writer from its read of the hive to its folder sync.
    std::mutex writeMutex_;
    // Guards the state below; held for no device's sync.
    mutable std::mutex mutex_;
    mutable RegHive hive_;
    mutable FileStamp stamp_;
    mutable bool broken_ = false;
    mutable TFailureText readFailure_;
    mutable std::optional<TFailureText> writeFailure_;
};

class FileRegistry final : public IRegistry {
public:
    explicit FileRegistry(const RegistryFolders& folders)
        : hives_ {HiveFile(folders.machineFolder, RegRoot::ClassesRoot, 0755, 0644),
                  HiveFile(folders.userFolder, RegRoot::CurrentUser, 0700, 0600),
                  HiveFile(folders.machineFolder, RegRoot::LocalMachine, 0755, 0644),
                  HiveFile(folders.machineFolder, RegRoot::Users, 0755, 0644),
                  HiveFile(folders.machineFolder, RegRoot::CurrentConfig, 0755, 0644)}
    {
    }

    bool keyExists(RegRoot root, std::string_view key) const override
    {
        return hive(root).read([&](const RegHive& h) { return h.keyExists(key); });
    }
    bool createKey(RegRoot root, std::string_view key) override
    {
        if (keyExists(root, key))
            return true;
        return hive(root)
            .modify([&](RegHive& h) {
                const bool existed = h.keyExists(key);
                const bool created = h.createKey(key);
                return std::pair {created, created && !existed};
            })
            .value_or(false);
    }
    RegDeleteResult deleteKey(RegRoot root, std::string_view key) override
    {
        if (detail::SplitKeyPath(key).empty())
            return RegDeleteResult::Failed;
        if (!keyExists(root, key))
            return RegDeleteResult::NotFound;
        return hive(root)
            .modify([&](RegHive& h) {
                const RegDeleteResult result = h.deleteKey(key);
                return std::pair {result, result == RegDeleteResult::Deleted};
            })
            .value_or(RegDeleteResult::Failed);
    }
    std::vector<std::string> subKeyNames(RegRoot root, std::string_view key) const override
    {
        return hive(root).read([&](const RegHive& h) { return h.subKeyNames(key); });
    }
    std::vector<std::string> valueNames(RegRoot root, std::string_view key) const override
    {
        return hive(root).read([&](const RegHive& h) { return h.valueNames(key); });
    }
    std::optional<RegValue> readValue(RegRoot root, std::string_view key,
                                      std::string_view name) const override
    {
        return hive(root).read([&](const RegHive& h) { return h.readValue(key, name); });
    }
    bool writeValue(RegRoot root, std::string_view key, std::string_view name,
                    const RegValue& value) override
    {
        // Writing back what is there changes nothing: the hive is not replaced and synced for it
        // (start-up writes back values it has just read), and a hive the user may not write
        // still answers such a write with success.
        if (readValue(root, key, name) == value)
            return true;
        return hive(root)
            .modify([&](RegHive& h) {
                const bool written = h.writeValue(key, name, value);
                return std::pair {written, written};
            })
            .value_or(false);
    }
    bool writeValues(RegRoot root, std::string_view key, const std::vector<RegNamedValue>& values) override
    {
        return hive(root)
            .modify([&](RegHive& h) {
                bool written = h.createKey(key);
                for (const RegNamedValue& value : values)
                    written = written && h.writeValue(key, value.name, value.value);
                // A refused value leaves the file as it was, with none of the others.
                return std::pair {written, written};
            })
            .value_or(false);
    }
    RegDeleteResult deleteValue(RegRoot root, std::string_view key, std::string_view name) override
    {
        if (!readValue(root, key, name))
            return RegDeleteResult::NotFound;
        return hive(root)
            .modify([&](RegHive& h) {
                const RegDeleteResult result = h.deleteValue(key, name);
                return std::pair {result, result == RegDeleteResult::Deleted};
            })
            .value_or(RegDeleteResult::Failed);
    }

    std::string hiveProblem(RegRoot root) const override { return hive(root).problem(); }

private:
    HiveFile& hive(RegRoot root) { return hives_.at(static_cast<std::size_t>(root)); }
    const HiveFile& hive(RegRoot root) const { return hives_.at(static_cast<std::size_t>(root)); }

    std::array<HiveFile, 5> hives_;
};

} // namespace

void SetHiveSyncForTesting(std::function<int(int)> sync)
{
    std::lock_guard lock(hiveSyncLock);
    hiveSyncForTesting = std::move(sync);
}

RegistryFolders RegistryFoldersFromEnvironment()
{
    RegistryFolders folders;
    folders.userFolder = EnvironmentVariable("KORVEX_REGISTRY_USER_DIR");
    if (folders.userFolder.empty())
        folders.userFolder = UserBaseFolder("XDG_CONFIG_HOME", "/.config") + "/pellmarsh-registry";
    folders.machineFolder = EnvironmentVariable("KORVEX_REGISTRY_MACHINE_DIR");
    if (folders.machineFolder.empty())
        folders.machineFolder = "/etc/pellmarsh-registry";
    return folders;
}

std::string RegistryRootName(RegRoot root)
{
    switch (root) {
    case RegRoot::ClassesRoot:
        return "HKEY_CLASSES_ROOT";
    case RegRoot::CurrentUser:
        return "HKEY_CURRENT_USER";
    case RegRoot::LocalMachine:
        return "HKEY_LOCAL_MACHINE";
    case RegRoot::Users:
        return "HKEY_USERS";
    case RegRoot::CurrentConfig:
        return "HKEY_CURRENT_CONFIG";
    }
    return "HKEY_UNKNOWN";
}

std::string RegistryHiveFileName(RegRoot root)
{
    return RegistryRootName(root) + ".json";
}

std::unique_ptr<IRegistry> MakeFileRegistry(const RegistryFolders& folders)
{
    return std::make_unique<FileRegistry>(folders);
}

} // namespace platform
