// drop_file_cache FILE...: writes each file's dirty pages to its device and drops its pages from the
// page cache (posix_fadvise DONTNEED), so every run of a comparison starts from the same state
// without touching the cache of any file but its own. Exits 1 when a file could not be handled.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            std::fprintf(stderr, "drop_file_cache: %s: %s\n", argv[i], std::strerror(errno));
            status = 1;
            continue;
        }
        // Dirty pages are not dropped: they go to the device first.
        const int advice = ::fdatasync(fd) == 0 ? ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) : errno;
        if (advice != 0) {
            std::fprintf(stderr, "drop_file_cache: %s: %s\n", argv[i], std::strerror(advice));
            status = 1;
        }
        ::close(fd);
    }
    return status;
}
