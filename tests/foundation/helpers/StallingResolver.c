// Preloaded into a helper process: getaddrinfo for the host named by KORVEX_TEST_STALLED_HOST
// stalls for KORVEX_TEST_STALL_SECONDS (8 by default) and then fails, as a name server that does
// not answer would make it; every other name goes to the C library. Before it stalls it appends
// "stalled <host>" to the file KORVEX_TEST_STALL_MARKER, so a test can tell that the lookup it
// stopped was really under way.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef int (*getaddrinfo_fn)(const char*, const char*, const struct addrinfo*, struct addrinfo**);

static void mark(const char* node)
{
    const char* marker = getenv("KORVEX_TEST_STALL_MARKER");
    if (marker == NULL)
        return;
    const int fd = open(marker, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const char prefix[] = "stalled ";
    (void)!write(fd, prefix, sizeof prefix - 1);
    (void)!write(fd, node, strlen(node));
    (void)!write(fd, "\n", 1);
    close(fd);
}

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** result)
{
    const char* stalled = getenv("KORVEX_TEST_STALLED_HOST");
    if (node != NULL && stalled != NULL && strcmp(node, stalled) == 0) {
        mark(node);
        const char* seconds = getenv("KORVEX_TEST_STALL_SECONDS");
        struct timespec wait = {seconds != NULL ? atoi(seconds) : 8, 0};
        while (nanosleep(&wait, &wait) != 0)
            ;
        return EAI_AGAIN;
    }
    const getaddrinfo_fn next = (getaddrinfo_fn)dlsym(RTLD_NEXT, "getaddrinfo");
    return next != NULL ? next(node, service, hints, result) : EAI_SYSTEM;
}
