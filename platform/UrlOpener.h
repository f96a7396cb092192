#pragma once

// Opens web addresses in the user's browser. Only http and https addresses are ever handed on,
// since the addresses can come from servers.

#include <functional>
#include <string>
#include <string_view>

namespace platform {

class IUrlOpener {
public:
    virtual ~IUrlOpener() = default;
    // Hands URL to the browser without waiting; false with the reason in ERROR when that failed.
    [[nodiscard]] virtual bool open(const std::string& url, std::string& error) = 0;
};

// The program that opens web addresses: KORVEX_URL_OPENER when it names an absolute path (end-to-end
// runs record the call with it), else xdg-open by its absolute path. A bare name would be
// looked up relative to the current folder, which may hold anything.
inline constexpr const char* kUrlOpenerCommand = "/usr/bin/xdg-open";
std::string UrlOpenerCommand(const std::function<std::string(const char* name)>& environment);

// An http or https address without blanks or control characters.
bool IsWebAddress(std::string_view url);

// Why the opener program gave up, from its exit STATUS (see ReapChild); empty for 0.
[[nodiscard]] std::string UrlOpenerExitReason(const std::string& command, int status);

// Called when the opener, started, could not open the address after all: REASON says why. It runs
// on the child-reaper's thread.
using TUrlOpenFailed = std::function<void(const std::string& reason)>;

// Opens URL through the current opener (UrlOpenerCommand unless a test set its own); refuses anything
// that is not a web address. The opener runs on without being waited for; when it ends without
// success, ONFAILED (if set) is told.
[[nodiscard]] bool OpenWebAddress(const std::string& url, std::string& error, TUrlOpenFailed onFailed = {});

// A local folder as a file URI: "file://" and the absolute path, every byte but unreserved
// characters and "/" percent-encoded.
[[nodiscard]] std::string FolderUri(const std::string& folder);

// Opens the absolute path FOLDER, which must name a folder, in the desktop's file manager through
// the same opener (handed over as FolderUri, never through a shell).
[[nodiscard]] bool OpenLocalFolder(const std::string& folder, std::string& error, TUrlOpenFailed onFailed = {});

// Replaces the opener (tests); null restores xdg-open. The opener must outlive its use.
void SetUrlOpenerForTesting(IUrlOpener* opener);

} // namespace platform
