#include "engine/sqlite/ChromiumBookmarks.h"

#include "engine/items/ReasonText.h"
#include "platform/OwnedLinks.h"
#include "platform/PosixFile.h"
#include "platform/Utf8Text.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <fcntl.h>
#include <istream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr std::size_t kChunkBytes = 64 * 1024;

// Appends the UTF-8 in RAW to OUT with every ill-formed part (each maximal part of a sequence that
// cannot be completed, as Unicode counts them) replaced by U+FFFD, as the browser's reader does.
// Returns how many bytes were used: a sequence cut off at the end of RAW waits for the next bytes
// unless ATEND says there are none.
std::size_t RepairUtf8(std::string_view raw, bool atEnd, std::string& out)
{
    std::size_t i = 0;
    while (i < raw.size()) {
        if (static_cast<unsigned char>(raw[i]) < 0x80) {
            out += raw[i++];
            continue;
        }
        const platform::TUtf8Step step = platform::DecodeUtf8(raw.substr(i));
        if (step.CutShort && !atEnd)
            return i;
        if (step.Valid)
            out.append(raw.substr(i, step.Length));
        else
            out += kReplacementCharacter;
        i += step.Length;
    }
    return i;
}

// The bytes of a source as well-formed UTF-8, ending (with TooLarge set) after kMaxBookmarksBytes.
class TRepairedUtf8 : public std::streambuf {
public:
    explicit TRepairedUtf8(std::streambuf& source) : source_(source) {}
    bool TooLarge() const { return tooLarge_; }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        for (;;) {
            if (atEnd_ && raw_.empty())
                return traits_type::eof();
            if (!atEnd_ && !ReadMore())
                return traits_type::eof();
            out_.clear();
            raw_.erase(0, RepairUtf8(raw_, atEnd_, out_));
            if (!out_.empty()) {
                setg(out_.data(), out_.data(), out_.data() + out_.size());
                return traits_type::to_int_type(out_.front());
            }
        }
    }

private:
    // False when the source went past the bound.
    bool ReadMore()
    {
        char chunk[kChunkBytes];
        const std::streamsize got = source_.sgetn(chunk, sizeof chunk);
        if (got <= 0) {
            atEnd_ = true;
            return true;
        }
        taken_ += static_cast<std::size_t>(got);
        if (taken_ > kMaxBookmarksBytes) {
            tooLarge_ = true;
            atEnd_ = true;
            raw_.clear();
            return false;
        }
        raw_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    std::streambuf& source_;
    std::string raw_;
    std::string out_;
    std::size_t taken_ = 0;
    bool atEnd_ = false;
    bool tooLarge_ = false;
};

// Which member of a bookmark node a value belongs to.
enum class TMember { Other, Type, Url, Roots };

// Hands over each node {"type": "url", "url": ...} at its end, whatever the order of its members;
// refuses nesting deeper than kMaxBookmarksDepth. The parser keeps its own nesting in a list, not
// on the stack, and so does this.
class TBookmarkWalk {
public:
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    explicit TBookmarkWalk(const TBookmarkAddressSink& sink) : sink_(sink) {}
    const std::string& Problem() const { return problem_; }
    // Whether the file is an object with a "roots" object, where the browser keeps its bookmarks.
    bool HasRoots() const { return hasRoots_; }

    bool null() { return Value(); }
    bool boolean(bool) { return Value(); }
    bool number_integer(number_integer_t) { return Value(); }
    bool number_unsigned(number_unsigned_t) { return Value(); }
    bool number_float(number_float_t, const string_t&) { return Value(); }
    bool binary(binary_t&) { return Value(); }
    bool string(string_t& text)
    {
        if (!nodes_.empty()) {
            TNode& node = nodes_.back();
            if (node.Member == TMember::Type)
                node.IsUrl = text == "url";
            else if (node.Member == TMember::Url) {
                node.Url = std::move(text);
                node.HasUrl = true;
            }
        }
        return Value();
    }
    bool start_object(std::size_t)
    {
        if (nodes_.size() == 1 && nodes_.back().Member == TMember::Roots)
            hasRoots_ = true;
        return Open();
    }
    bool start_array(std::size_t) { return Open(); }
    bool key(string_t& name)
    {
        nodes_.back().Member = name == "type"                          ? TMember::Type
                               : name == "url"                         ? TMember::Url
                               : name == "roots" && nodes_.size() == 1 ? TMember::Roots
                                                                       : TMember::Other;
        return true;
    }
    bool end_object()
    {
        const TNode& node = nodes_.back();
        if (node.IsUrl && node.HasUrl)
            sink_(node.Url);
        return Close();
    }
    bool end_array() { return Close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::json::exception& error)
    {
        problem_ =
            FilledReasonText("not valid JSON at byte %d", std::to_string(position), "%d") + " (" + error.what() + ")";
        return false;
    }

private:
    struct TNode {
        TMember Member = TMember::Other;
        bool IsUrl = false;
        bool HasUrl = false;
        std::string Url;
    };

    bool Value()
    {
        if (!nodes_.empty())
            nodes_.back().Member = TMember::Other;
        return true;
    }
    bool Open()
    {
        if (nodes_.size() >= kMaxBookmarksDepth) {
            problem_ = FilledReasonText("nested deeper than %d levels", std::to_string(kMaxBookmarksDepth), "%d");
            return false;
        }
        Value();
        nodes_.emplace_back();
        return true;
    }
    bool Close()
    {
        nodes_.pop_back();
        return true;
    }

    const TBookmarkAddressSink& sink_;
    std::vector<TNode> nodes_;
    std::string problem_;
    bool hasRoots_ = false;
};

// The bytes of an open file descriptor; a read error ends them and is kept.
class TFdBytes : public std::streambuf {
public:
    explicit TFdBytes(int fd) : fd_(fd) {}
    int Error() const { return error_; }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        ssize_t got = 0;
        do {
            got = read(fd_, buffer_, sizeof buffer_);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            if (got < 0)
                error_ = errno;
            return traits_type::eof();
        }
        setg(buffer_, buffer_, buffer_ + got);
        return traits_type::to_int_type(buffer_[0]);
    }

private:
    int fd_;
    int error_ = 0;
    char buffer_[kChunkBytes];
};

TBookmarksReading Unknown(std::string problem)
{
    return {false, std::move(problem)};
}

std::string TooLargeText()
{
    return FilledReasonText("larger than %d MiB", std::to_string(kMaxBookmarksBytes >> 20), "%d");
}

// "STEP PATH: <the system's reason>", in the window's language.
std::string FailedOn(const char* step, const std::string& path, int error)
{
    return ReasonText(step) + " " + path + ": " + SystemErrorText(error);
}

std::mutex beforeOpenLock;
std::function<void(const std::string&)> beforeOpen;

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

TBookmarksReading ReadChromiumBookmarks(std::streambuf& ABytes, const TBookmarkAddressSink& ASink)
{
    TRepairedUtf8 text(ABytes);
    std::istream in(&text);
    TBookmarkWalk walk(ASink);
    bool parsed = false;
    try {
        parsed = nlohmann::json::sax_parse(in, &walk);
    } catch (const std::bad_alloc&) {
        return Unknown(ReasonText("out of memory"));
    }
    if (text.TooLarge())
        return Unknown(TooLargeText());
    if (!parsed)
        return Unknown(walk.Problem().empty() ? ReasonText("not valid JSON") : walk.Problem());
    // Valid JSON of another shape is no file of bookmarks: what it keeps is as unknown as a
    // malformed one's, never "none".
    if (!walk.HasRoots())
        return Unknown(ReasonText("no bookmark roots in the file"));
    return {true, {}};
}

void SetBeforeBookmarksOpenForTesting(std::function<void(const std::string&)> AHook)
{
    const std::lock_guard held(beforeOpenLock);
    beforeOpen = std::move(AHook);
}

bool FollowedBookmarksLink(const std::string& APath)
{
    // The link rule the profiles themselves are found by: the link, its target and the folders on
    // the way are the user's.
    return platform::ResolveOwnedPath(APath, geteuid()).Followed();
}

TBookmarksReading ReadChromiumBookmarksFile(const std::string& APath, const TBookmarkAddressSink& ASink)
{
    struct stat named {};
    if (lstat(APath.c_str(), &named) != 0) {
        if (errno == ENOENT)
            return {true, {}};
        return Unknown(FailedOn("look up", APath, errno));
    }
    // Read through a link only as far as the link rule goes, and then exactly what it looked at:
    // the file at the path it resolved, never a second lookup through the link.
    std::string path = APath;
    struct stat expected = named;
    if (S_ISLNK(named.st_mode)) {
        const platform::TLinkResolution resolution = platform::ResolveOwnedPath(APath, geteuid());
        if (!resolution.Followed() || resolution.Resolved.empty() || lstat(resolution.Resolved.c_str(), &expected) != 0)
            return Unknown(ReasonText("a link that is not followed: it or what it leads to is not the user's"));
        path = resolution.Resolved;
    }
    {
        const std::lock_guard held(beforeOpenLock);
        if (beforeOpen)
            beforeOpen(path);
    }
    const platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (!fd.valid())
        return Unknown(FailedOn("open", APath, errno));
    struct stat opened {};
    if (fstat(fd.get(), &opened) != 0)
        return Unknown(FailedOn("look up", APath, errno));
    if (!SameFile(opened, expected))
        return Unknown(ReasonText("changed while being opened"));
    if (!S_ISREG(opened.st_mode))
        return Unknown(ReasonText("not a regular file"));
    if (static_cast<std::uint64_t>(opened.st_size) > kMaxBookmarksBytes)
        return Unknown(TooLargeText());
    TFdBytes bytes(fd.get());
    TBookmarksReading reading = ReadChromiumBookmarks(bytes, ASink);
    if (bytes.Error() != 0)
        return Unknown(FailedOn("read", APath, bytes.Error()));
    return reading;
}
