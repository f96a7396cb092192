/*
 * Hands web addresses and local folders to an external opener program, which is started without
 * waiting. A web address must be http or https with no blanks or control characters, and a folder
 * must be an absolute path to an existing directory. Both entry points use a function-local
 * XdgOpener unless a test has stored its own IUrlOpener in the atomic pointer. The opener's exit
 * status is turned into a readable reason for the caller's failure callback.
 */
#include "platform/UrlOpener.h"

#include <atomic>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "platform/AppPaths.h"
#include "platform/AsciiText.h"
#include "platform/ChildReaper.h"
#include "platform/LocalText.h"
#include "platform/ProcessLauncher.h"

namespace platform {

namespace {

class XdgOpener final : public IUrlOpener {
public:
    // The interface form passes an empty callback, so no exit handler is set and a later failure
    // of the opener goes unreported.
    bool open(const std::string& url, std::string& error) override { return open(url, error, {}); }

    bool open(const std::string& url, std::string& error, TUrlOpenFailed onFailed)
    {
        // Read on every call, so a change to the environment variable takes effect for the next
        // open.
        const std::string command = UrlOpenerCommand(EnvironmentVariable);
        TChildExit onExit;
        if (onFailed)
            onExit = [command, onFailed = std::move(onFailed)](int status) {
                // Exit status 0 is success, so the callback hears only of failures.
                if (status != 0)
                    onFailed(UrlOpenerExitReason(command, status));
            };
        if (StartProcessWatched(command, {url}, error, std::move(onExit)))
            return true;
        // Prefixing the command tells the reader which program could not be started.
        error = command + ": " + error;
        return false;
    }
};

// Atomic so that setting the test opener and reading it during an open on another thread do not
// race on the pointer.
std::atomic<IUrlOpener*> testOpener{nullptr};

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() > prefix.size() && EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

} // namespace

std::string UrlOpenerCommand(const std::function<std::string(const char* name)>& environment)
{
    std::string command = environment("KORVEX_URL_OPENER");
    // Only an absolute path is taken; an empty or relative value such as "opener" falls back to
    // kUrlOpenerCommand.
    return !command.empty() && command.front() == '/' ? command : kUrlOpenerCommand;
}

bool IsWebAddress(std::string_view url)
{
    // Bytes from 0x80 up pass, since the comparison is unsigned; only space, the C0 controls and
    // DEL are refused.
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f')
            return false;
    return startsWithIgnoringCase(url, "https://") || startsWithIgnoringCase(url, "http://");
}

std::string UrlOpenerExitReason(const std::string& command, int status)
{
    // The opener's own exit codes: 3 no program for the address, 4 the program it ran failed.
    switch (status) {
    case 0:
        return {};
    case 3:
        return LocalText("%s found no program to open it", {command});
    case 4:
        return LocalText("%s: the program it started failed", {command});
    default:
        // A status above 128 is read as a signal number: 137 gives signal 9.
        if (status > 128)
            return LocalText("%s ended by signal %s", {command, std::to_string(status - 128)});
        return LocalText("%s ended with exit status %s", {command, std::to_string(status)});
    }
}

bool OpenWebAddress(const std::string& url, std::string& error, TUrlOpenFailed onFailed)
{
    if (!IsWebAddress(url)) {
        // The caller names the address as its log may show it (credentials left out).
        error = LocalText("not a web address");
        return false;
    }
    static XdgOpener system;
    // A test opener, when set, gets the address but not the failure callback.
    if (IUrlOpener* opener = testOpener.load())
        return opener->open(url, error);
    return system.open(url, error, std::move(onFailed));
}

std::string FolderUri(const std::string& folder)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : folder) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                           byte == '~' || byte == '/';
        if (plain) {
            uri += c;
            continue;
        }
        uri += '%';
        // Upper nibble first, then lower: byte 0xC3 gives "%C3".
        uri += kHex[byte >> 4];
        uri += kHex[byte & 0x0F];
    }
    return uri;
}

bool OpenLocalFolder(const std::string& folder, std::string& error, TUrlOpenFailed onFailed)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a directory counts as a folder; a missing path and
    // a regular file are refused alike.
    if (folder.empty() || folder.front() != '/' || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = LocalText("not a folder");
        return false;
    }
    static XdgOpener system;
    const std::string uri = FolderUri(folder);
    if (IUrlOpener* opener = testOpener.load())
        return opener->open(uri, error);
    return system.open(uri, error, std::move(onFailed));
}

void SetUrlOpenerForTesting(IUrlOpener* opener) { testOpener.store(opener); }

} // namespace platform
