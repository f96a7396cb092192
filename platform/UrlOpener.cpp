#include "platform/UrlOpener.h"

#include <atomic>
#include <vector>

#include "platform/AppPaths.h"
#include "platform/AsciiText.h"
#include "platform/ProcessLauncher.h"

namespace platform {

namespace {

class XdgOpener final : public IUrlOpener {
public:
    bool open(const std::string& url, std::string& error) override
    {
        return SystemProcessLauncher().start(UrlOpenerCommand(EnvironmentVariable), {url}, error);
    }
};

std::atomic<IUrlOpener*> testOpener{nullptr};

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() > prefix.size() && EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

} // namespace

std::string UrlOpenerCommand(const std::function<std::string(const char* name)>& environment)
{
    std::string command = environment("KORVEX_URL_OPENER");
    return !command.empty() && command.front() == '/' ? command : kUrlOpenerCommand;
}

bool IsWebAddress(std::string_view url)
{
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f')
            return false;
    return startsWithIgnoringCase(url, "https://") || startsWithIgnoringCase(url, "http://");
}

bool OpenWebAddress(const std::string& url, std::string& error)
{
    if (!IsWebAddress(url)) {
        // The caller names the address as its log may show it (credentials left out).
        error = "not a web address";
        return false;
    }
    static XdgOpener system;
    IUrlOpener* opener = testOpener.load();
    return (opener != nullptr ? *opener : system).open(url, error);
}

void SetUrlOpenerForTesting(IUrlOpener* opener) { testOpener.store(opener); }

} // namespace platform
