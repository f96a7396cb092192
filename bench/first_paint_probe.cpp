// Starts a program on the X display in $DISPLAY and watches it from the server's side: when its
// first top-level window maps and when the client first draws into it (the X damage extension),
// both counted from just before the launch. SETTLE_MS after the map it reads the process's
// resident memory and page faults, then ends it with SIGTERM and reports how it exited. The
// program's own report of its first frame is not used: on a loaded machine it arrives well after
// the window has shown.
//
//   first_paint_probe [--settle MS] [--smaps FILE] PROGRAM [ARGS...]
//
// --smaps: also writes where the resident memory is at that moment, summed by mapping (each
// library, the heap, anonymous memory), largest first.
//
// Prints one line: map-ms=N paint-ms=N rss-kib=N minflt=N majflt=N exit=N (exit is the status,
// or 128 + the signal). Exits 1 when no window was painted within 30 s.

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

xcb_extension_t damageExtension = {"DAMAGE", 0};
constexpr std::uint8_t kDamageQueryVersion = 0;
constexpr std::uint8_t kDamageCreate = 1;
constexpr std::uint8_t kReportRawRectangles = 0;

struct DamageQueryVersionRequest {
    std::uint8_t MajorOpcode;
    std::uint8_t MinorOpcode;
    std::uint16_t Length;
    std::uint32_t ClientMajor;
    std::uint32_t ClientMinor;
};

struct DamageCreateRequest {
    std::uint8_t MajorOpcode;
    std::uint8_t MinorOpcode;
    std::uint16_t Length;
    std::uint32_t Damage;
    std::uint32_t Drawable;
    std::uint8_t Level;
    std::uint8_t Pad[3];
};

struct DamageNotifyEvent {
    std::uint8_t ResponseType;
    std::uint8_t Level;
    std::uint16_t Sequence;
    std::uint32_t Drawable;
};

template <typename Request>
unsigned int Send(xcb_connection_t* connection, Request& request, std::uint8_t minor, bool hasReply)
{
    iovec parts[3];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof(request);
    xcb_protocol_request_t header{1, &damageExtension, minor, static_cast<std::uint8_t>(hasReply ? 0 : 1)};
    return xcb_send_request(connection, hasReply ? XCB_REQUEST_CHECKED : 0, parts + 2, &header);
}

// The first event code of the damage extension, after agreeing on version 1.1; 0 when absent.
std::uint8_t StartDamage(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection, &damageExtension);
    if (data == nullptr || !data->present)
        return 0;
    DamageQueryVersionRequest request{0, 0, 0, 1, 1};
    const unsigned int sequence = Send(connection, request, kDamageQueryVersion, true);
    xcb_generic_error_t* error = nullptr;
    void* reply = xcb_wait_for_reply(connection, sequence, &error);
    std::free(error);
    if (reply == nullptr)
        return 0;
    std::free(reply);
    return data->first_event;
}

void WatchDamage(xcb_connection_t* connection, xcb_window_t window)
{
    DamageCreateRequest request{0, 0, 0, xcb_generate_id(connection), window, kReportRawRectangles, {}};
    Send(connection, request, kDamageCreate, false);
    xcb_flush(connection);
}

struct ProcessFigures {
    long RssKib = -1;
    long MinorFaults = -1;
    long MajorFaults = -1;
};

ProcessFigures Measure(pid_t pid)
{
    ProcessFigures figures;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:"))
            figures.RssKib = std::strtol(line.c_str() + 6, nullptr, 10);
    }
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    // Fields after the command name (which may hold spaces): state is field 3, minflt 10, majflt 12.
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(stat.substr(close + 2));
        std::vector<std::string> values;
        for (std::string value; fields >> value;)
            values.push_back(value);
        if (values.size() > 9) {
            figures.MinorFaults = std::atol(values[7].c_str());
            figures.MajorFaults = std::atol(values[9].c_str());
        }
    }
    return figures;
}

// Sums the resident kibibytes of /proc/PID/smaps by mapping name ("[anon]" for unnamed ones) and
// writes them to AOUT, largest first.
void WriteResidentByMapping(pid_t pid, const std::string& AOut)
{
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::map<std::string, long> byName;
    std::string name = "[anon]";
    for (std::string line; std::getline(smaps, line);) {
        if (line.starts_with("Rss:")) {
            byName[name] += std::strtol(line.c_str() + 4, nullptr, 10);
        } else if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 17 &&
                   line.find(':') > line.find(' ')) {
            // "start-end perms offset dev inode [path]": the path is the sixth field.
            std::istringstream fields(line);
            std::string skip;
            for (int i = 0; i < 5; ++i)
                fields >> skip;
            name.clear();
            std::getline(fields >> std::ws, name);
            if (name.empty())
                name = "[anon]";
        }
    }
    std::vector<std::pair<long, std::string>> sorted;
    for (const auto& [mapping, kib] : byName)
        sorted.emplace_back(kib, mapping);
    std::sort(sorted.rbegin(), sorted.rend());
    std::ofstream out(AOut);
    for (const auto& [kib, mapping] : sorted)
        out << kib << " KiB " << mapping << '\n';
}

double MsSince(Clock::time_point start, Clock::time_point at)
{
    return std::chrono::duration<double, std::milli>(at - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    long settleMs = 500;
    std::string smapsOut;
    while (first + 1 < argc && argv[first][0] == '-') {
        if (std::strcmp(argv[first], "--settle") == 0)
            settleMs = std::atol(argv[first + 1]);
        else if (std::strcmp(argv[first], "--smaps") == 0)
            smapsOut = argv[first + 1];
        else
            break;
        first += 2;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: first_paint_probe [--settle MS] PROGRAM [ARGS...]\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::uint8_t damageEvent = StartDamage(connection);
    if (damageEvent == 0) {
        std::fprintf(stderr, "the X server has no damage extension\n");
        return 2;
    }
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[first], argv + first);
        std::fprintf(stderr, "cannot run %s: %s\n", argv[first], std::strerror(errno));
        _exit(127);
    }
    std::set<xcb_window_t> mapped;
    std::optional<Clock::time_point> mapAt;
    std::optional<Clock::time_point> paintAt;
    const int fd = xcb_get_file_descriptor(connection);
    while (!(paintAt && mapAt && Clock::now() - *mapAt >= std::chrono::milliseconds(settleMs))) {
        if (Clock::now() - start > std::chrono::seconds(30))
            break;
        pollfd wait{fd, POLLIN, 0};
        poll(&wait, 1, 5);
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                if (created->parent == root)
                    WatchDamage(connection, created->window);
            } else if (type == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (map->event == root && !map->override_redirect) {
                    mapped.insert(map->window);
                    if (!mapAt)
                        mapAt = Clock::now();
                }
            } else if (type == damageEvent) {
                const auto* damage = reinterpret_cast<DamageNotifyEvent*>(event);
                if (!paintAt && mapped.contains(damage->Drawable))
                    paintAt = Clock::now();
            }
            std::free(event);
        }
    }
    const ProcessFigures figures = Measure(child);
    if (!smapsOut.empty())
        WriteResidentByMapping(child, smapsOut);
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    xcb_disconnect(connection);
    if (!paintAt) {
        std::fprintf(stderr, "no painted window within 30 s (exit %d)\n", exitCode);
        return 1;
    }
    std::printf("map-ms=%.1f paint-ms=%.1f rss-kib=%ld minflt=%ld majflt=%ld exit=%d\n", MsSince(start, *mapAt),
                MsSince(start, *paintAt), figures.RssKib, figures.MinorFaults, figures.MajorFaults, exitCode);
    return 0;
}
