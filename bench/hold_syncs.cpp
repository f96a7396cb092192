// A slow device for the window's stall bench, preloaded into the program (LD_PRELOAD): every fsync,
// fdatasync and syncfs sleeps KORVEX_HOLD_SYNCS_US microseconds (300 ms unless set) before it goes
// on, as on a slow USB stick or a network home. Holding the calls in the process itself leaves the
// program otherwise untouched; a ptrace-based hold stops the traced threads at every event and
// put stalls of its own into the window (see bench/README.md).
//
// With KORVEX_HOLD_SYNCS_UNDER=FOLDER only the syncs of files and folders under FOLDER are held.
//
// With KORVEX_HOLD_SYNCS_LOG set, each call made on the program's UI thread (its main thread) is
// written there with the time of day, and so is each wait of that thread on a lock or a condition
// longer than 15 ms, both with the stack, so that a stall the ping client reports can be traced to
// what the UI thread was waiting for. With KORVEX_HOLD_SYNCS_LOG_ALL set as well, every held sync
// of any other thread goes there too, with the thread's id in place of the wait. The stack names
// only exported symbols; addr2line turns the offsets printed for the program into lines.
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

namespace {

thread_local bool reporting = false;

long HoldMicroseconds()
{
    static const long hold = [] {
        const char* text = std::getenv("KORVEX_HOLD_SYNCS_US");
        return text != nullptr ? std::atol(text) : 300000L;
    }();
    return hold;
}

int LogFd()
{
    static const int fd = [] {
        const char* path = std::getenv("KORVEX_HOLD_SYNCS_LOG");
        return path != nullptr ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }();
    return fd;
}

bool OnMainThread()
{
    return ::syscall(SYS_gettid) == ::getpid();
}

double NowMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void WriteAll(int fd, const char* text, int length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, text, static_cast<size_t>(length));
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<int>(written);
    }
}

// One block per event: the time of day, what the UI thread did, and its stack.
void Report(const char* what, double waitedMs)
{
    const int fd = LogFd();
    if (fd < 0 || reporting)
        return;
    reporting = true;
    timespec wall{};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    tm local{};
    ::localtime_r(&wall.tv_sec, &local);
    char line[600];
    int length = std::snprintf(line, sizeof line, "%02d:%02d:%02d.%03ld UI thread: %s %.1f ms\n", local.tm_hour,
                               local.tm_min, local.tm_sec, wall.tv_nsec / 1000000, what, waitedMs);
    WriteAll(fd, line, length);
    void* frames[48];
    const int count = ::backtrace(frames, 48);
    for (int i = 2; i < count; ++i) {
        Dl_info info{};
        if (::dladdr(frames[i], &info) != 0 && info.dli_fname != nullptr) {
            const auto offset = static_cast<unsigned long>(static_cast<char*>(frames[i]) - static_cast<char*>(info.dli_fbase));
            length = std::snprintf(line, sizeof line, "  %s +0x%lx %s\n", info.dli_fname, offset,
                                   info.dli_sname != nullptr ? info.dli_sname : "");
        } else {
            length = std::snprintf(line, sizeof line, "  ? %p\n", frames[i]);
        }
        WriteAll(fd, line, length);
    }
    reporting = false;
}

template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

const std::string& HeldFolder()
{
    static const std::string under = [] {
        const char* text = std::getenv("KORVEX_HOLD_SYNCS_UNDER");
        return std::string(text != nullptr ? text : "");
    }();
    return under;
}

bool LogAll()
{
    static const bool all = std::getenv("KORVEX_HOLD_SYNCS_LOG_ALL") != nullptr;
    return all;
}

bool PathUnder(int fd, const std::string& under)
{
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path);
    return length > 0 && std::string_view(path, static_cast<std::size_t>(length)).starts_with(under);
}

// What each thread last found for a descriptor, by the file it names: the program syncs the same
// file once per pass, and a path lookup in /proc on each of them would put a cost of the bench's
// own on the program's hottest path.
struct TSeenFile {
    int Fd = -1;
    dev_t Device = 0;
    ino_t Inode = 0;
    bool Held = false;
};
thread_local TSeenFile seen[64];

// With KORVEX_HOLD_SYNCS_UNDER set, only the syncs of what lies under that folder are held (the
// program's stores, say, and not the files it shreds).
bool Held(int fd)
{
    const std::string& under = HeldFolder();
    if (under.empty())
        return true;
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0)
        return PathUnder(fd, under);
    TSeenFile& entry = seen[fd % 64];
    if (entry.Fd != fd || entry.Device != status.st_dev || entry.Inode != status.st_ino)
        entry = {fd, status.st_dev, status.st_ino, PathUnder(fd, under)};
    return entry.Held;
}

int HeldSync(const char* what, int (*sync)(int), int fd)
{
    const bool held = Held(fd);
    if (LogFd() >= 0 && OnMainThread())
        Report(what, 0.0);
    else if (held && LogAll())
        Report(what, static_cast<double>(::syscall(SYS_gettid)));
    if (held)
        ::usleep(static_cast<useconds_t>(HoldMicroseconds()));
    return sync(fd);
}

// Times a wait of the UI thread; only the log's readers care, so nothing is timed without a log.
template <typename Call>
int TimedOnMainThread(const char* what, Call call)
{
    if (LogFd() < 0 || reporting || !OnMainThread())
        return call();
    const double started = NowMs();
    const int result = call();
    const double waited = NowMs() - started;
    if (waited > 15.0)
        Report(what, waited);
    return result;
}

} // namespace

extern "C" {

int fsync(int fd)
{
    static const auto next = Next<int (*)(int)>("fsync");
    return HeldSync("fsync", next, fd);
}

int fdatasync(int fd)
{
    static const auto next = Next<int (*)(int)>("fdatasync");
    return HeldSync("fdatasync", next, fd);
}

int syncfs(int fd)
{
    static const auto next = Next<int (*)(int)>("syncfs");
    return HeldSync("syncfs", next, fd);
}

int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    static const auto next = Next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
    return TimedOnMainThread("waited for a mutex", [&] { return next(mutex); });
}

int pthread_rwlock_rdlock(pthread_rwlock_t* lock)
{
    static const auto next = Next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_rdlock");
    return TimedOnMainThread("waited for a read lock", [&] { return next(lock); });
}

int pthread_rwlock_wrlock(pthread_rwlock_t* lock)
{
    static const auto next = Next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_wrlock");
    return TimedOnMainThread("waited for a write lock", [&] { return next(lock); });
}

int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    static const auto next = Next<int (*)(pthread_cond_t*, pthread_mutex_t*)>("pthread_cond_wait");
    return TimedOnMainThread("waited on a condition", [&] { return next(condition, mutex); });
}

int pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* until)
{
    static const auto next =
        Next<int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*)>("pthread_cond_timedwait");
    return TimedOnMainThread("waited on a condition", [&] { return next(condition, mutex, until); });
}

int pthread_cond_clockwait(pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock, const timespec* until)
{
    static const auto next =
        Next<int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*)>("pthread_cond_clockwait");
    return TimedOnMainThread("waited on a condition", [&] { return next(condition, mutex, clock, until); });
}

int pthread_join(pthread_t thread, void** result)
{
    static const auto next = Next<int (*)(pthread_t, void**)>("pthread_join");
    return TimedOnMainThread("waited for a thread's end", [&] { return next(thread, result); });
}

int flock(int fd, int operation)
{
    static const auto next = Next<int (*)(int, int)>("flock");
    return TimedOnMainThread("waited for a file lock", [&] { return next(fd, operation); });
}

} // extern "C"
