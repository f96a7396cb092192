#pragma once

// Opens web addresses in the user's browser. Only http and https addresses are ever handed on,
// since the addresses can come from servers.

#include <string>
#include <string_view>

namespace platform {

class IUrlOpener {
public:
    virtual ~IUrlOpener() = default;
    // Hands URL to the browser without waiting; false with the reason in ERROR when that failed.
    virtual bool open(const std::string& url, std::string& error) = 0;
};

// An http or https address without blanks or control characters.
bool IsWebAddress(std::string_view url);

// Opens URL through the current opener (xdg-open unless a test set its own); refuses anything
// that is not a web address.
[[nodiscard]] bool OpenWebAddress(const std::string& url, std::string& error);

// Replaces the opener (tests); null restores xdg-open. The opener must outlive its use.
void SetUrlOpenerForTesting(IUrlOpener* opener);

} // namespace platform
