/*
 * Fills the buffer from getrandom, looping because one call may return fewer bytes than asked and
 * retrying calls cut short by a signal; any other error gives false.
 */
#include "platform/SecureRandom.h"

#include <cerrno>
#include <sys/random.h>

namespace platform {

bool FillSecureRandom(void* buffer, std::size_t size)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = getrandom(bytes + done, size - done, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace platform
