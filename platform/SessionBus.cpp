/*
 * A non-empty bus address settles the question at once; otherwise the runtime folder must be an
 * absolute path holding a socket named bus. The no-argument form reads both from the environment
 * and checks the socket with stat.
 */
#include "platform/SessionBus.h"

#include <sys/stat.h>

#include <cstdlib>

namespace platform {

bool SessionBusIsNamed(const char* address, const char* runtimeFolder,
                       const std::function<bool(const std::string&)>& isSocket)
{
    if (address != nullptr && *address != '\0')
        return true;
    return runtimeFolder != nullptr && *runtimeFolder == '/' && isSocket(std::string(runtimeFolder) + "/bus");
}

bool SessionBusIsNamed()
{
    const auto isSocket = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
    };
    return SessionBusIsNamed(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR"), isSocket);
}

} // namespace platform
