// The window's stalls measured from outside: pings a top-level window with _NET_WM_PING every few
// milliseconds and times each answer. A toolkit answers the ping on its UI thread, between turns of
// its event loop, so the answer time is how long that thread was kept from its events.
//
// Usage: window_ping [--window ID | --title TITLE] [--interval-ms N] [--wait-s N]
// Reads commands on standard input, one a line:
//   phase NAME   ends the running phase (if any) and starts NAME
//   end          ends the running phase
//   quit         (or the end of input) ends the running phase and the program
// At each phase's end it prints one line to standard output:
//   phase NAME pings P answers A worst_ms W p99_ms Q over50 C unanswered U
// A ping still unanswered when its phase ends counts with the time it has waited so far (a frozen
// window must not look fast); its answer, should it come later, is not counted again.
// Exits 2 on a wrong argument or no window, 1 when the X connection is lost.

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Options {
    xcb_window_t window = XCB_NONE;
    std::string title = "Korvex Ferrox";
    int intervalMs = 5;
    int waitSeconds = 20;
};

std::optional<Options> parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (i + 1 >= argc)
            return std::nullopt;
        const char* value = argv[++i];
        if (name == "--window")
            options.window = static_cast<xcb_window_t>(std::strtoul(value, nullptr, 0));
        else if (name == "--title")
            options.title = value;
        else if (name == "--interval-ms")
            options.intervalMs = std::max(1, std::atoi(value));
        else if (name == "--wait-s")
            options.waitSeconds = std::max(0, std::atoi(value));
        else
            return std::nullopt;
    }
    return options;
}

template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name)
{
    ReplyPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
                              nullptr),
        &std::free);
    return reply ? reply->atom : XCB_NONE;
}

std::string windowTitle(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t netWmName, xcb_atom_t utf8)
{
    for (const auto& [property, type] : {std::pair{netWmName, utf8}, std::pair<xcb_atom_t, xcb_atom_t>{XCB_ATOM_WM_NAME, XCB_ATOM_STRING}}) {
        ReplyPtr<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr),
            &std::free);
        if (reply && reply->format == 8 && xcb_get_property_value_length(reply.get()) > 0)
            return {static_cast<const char*>(xcb_get_property_value(reply.get())),
                    static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
    }
    return {};
}

// The first viewable child of the root whose title is TITLE (without a window manager the
// program's windows are the root's own children).
xcb_window_t findWindow(xcb_connection_t* connection, xcb_window_t root, const std::string& title)
{
    const xcb_atom_t netWmName = internAtom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");
    ReplyPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr),
                                          &std::free);
    if (!tree)
        return XCB_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr),
            &std::free);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            windowTitle(connection, children[i], netWmName, utf8) == title)
            return children[i];
    }
    return XCB_NONE;
}

// A late answer on stderr with the time it came (as the program's log writes times), so that the
// stall can be found among the program's lines.
void reportLate(double ms)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    std::fprintf(stderr, "window_ping: answered at %02d:%02d:%02d.%03lld after %.1f ms\n", local.tm_hour, local.tm_min,
                 local.tm_sec, static_cast<long long>(millis), ms);
}

class Phase {
public:
    explicit Phase(std::string name) : name_(std::move(name)) {}

    void Sent() { ++pings_; }
    void Answered(double ms)
    {
        times_.push_back(ms);
        if (ms > 50.0)
            reportLate(ms);
    }
    void Unanswered(double waitedMs)
    {
        times_.push_back(waitedMs);
        ++unanswered_;
    }

    void Print() const
    {
        std::vector<double> sorted = times_;
        std::sort(sorted.begin(), sorted.end());
        const double worst = sorted.empty() ? 0.0 : sorted.back();
        double p99 = 0.0;
        if (!sorted.empty()) {
            const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(sorted.size())));
            p99 = sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
        }
        const auto over50 = std::count_if(sorted.begin(), sorted.end(), [](double ms) { return ms > 50.0; });
        std::printf("phase %s pings %zu answers %zu worst_ms %.1f p99_ms %.1f over50 %td unanswered %zu\n", name_.c_str(),
                    pings_, times_.size() - unanswered_, worst, p99, over50, unanswered_);
        std::fflush(stdout);
    }

private:
    std::string name_;
    std::size_t pings_ = 0;
    std::size_t unanswered_ = 0;
    std::vector<double> times_;
};

class Pinger {
public:
    Pinger(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window)
        : connection_(connection), root_(root), window_(window),
          protocols_(internAtom(connection, "WM_PROTOCOLS")), ping_(internAtom(connection, "_NET_WM_PING"))
    {
    }

    void StartPhase(std::string name)
    {
        EndPhase();
        phase_.emplace(std::move(name));
    }

    void EndPhase()
    {
        if (!phase_)
            return;
        const Clock::time_point now = Clock::now();
        for (const auto& [serial, sent] : outstanding_)
            phase_->Unanswered(millisecondsBetween(sent, now));
        outstanding_.clear();
        phase_->Print();
        phase_.reset();
    }

    // Pings are sent between phases too, so a phase starts with the window's queue as it is.
    void Ping()
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window_;
        event.type = protocols_;
        // The timestamp field carries our serial back: the answer is the message itself.
        const std::uint32_t serial = ++serial_;
        event.data.data32[0] = ping_;
        event.data.data32[1] = serial;
        event.data.data32[2] = window_;
        xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
        if (phase_) {
            phase_->Sent();
            outstanding_.emplace(serial, Clock::now());
        }
    }

    // Reads every event waiting; false when the connection is gone.
    bool TakeEvents()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                if (message->type == protocols_ && message->data.data32[0] == ping_ && message->window == root_)
                    answered(message->data.data32[1]);
            }
            std::free(event);
        }
        return xcb_connection_has_error(connection_) == 0;
    }

private:
    void answered(std::uint32_t serial)
    {
        const auto found = outstanding_.find(serial);
        if (found == outstanding_.end())
            return;
        if (phase_)
            phase_->Answered(millisecondsBetween(found->second, Clock::now()));
        outstanding_.erase(found);
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    xcb_window_t window_;
    xcb_atom_t protocols_;
    xcb_atom_t ping_;
    std::uint32_t serial_ = 0;
    std::map<std::uint32_t, Clock::time_point> outstanding_;
    std::optional<Phase> phase_;
};

// Lines of standard input, read without blocking the pings.
class CommandReader {
public:
    // Complete lines read so far; false once the input has ended.
    bool Read(std::vector<std::string>& lines)
    {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0)
            return errno == EINTR || errno == EAGAIN;
        if (count == 0) {
            if (!partial_.empty())
                lines.push_back(std::move(partial_));
            return false;
        }
        partial_.append(buffer, static_cast<std::size_t>(count));
        for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
            lines.push_back(partial_.substr(0, end));
            partial_.erase(0, end + 1);
        }
        return true;
    }

private:
    std::string partial_;
};

} // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: window_ping [--window ID | --title TITLE] [--interval-ms N] [--wait-s N]\n");
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "window_ping: cannot connect to the X server\n");
        return 2;
    }
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> owned(connection, &xcb_disconnect);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;

    xcb_window_t window = options->window;
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(options->waitSeconds);
    while (window == XCB_NONE) {
        window = findWindow(connection, root, options->title);
        if (window != XCB_NONE)
            break;
        if (Clock::now() > giveUp) {
            std::fprintf(stderr, "window_ping: no window \"%s\"\n", options->title.c_str());
            return 2;
        }
        ::usleep(50000);
    }
    // The toolkit sends its answer to the root with StructureNotify | SubstructureRedirect (Qt's
    // mask; others use SubstructureNotify); it reaches a client that selected any of them.
    // SubstructureRedirect is not taken: the client holding it on the root is the window manager,
    // and the program's dialogs would wait for us to map them.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    std::fprintf(stderr, "window_ping: pinging window 0x%x every %d ms\n", window, options->intervalMs);

    Pinger pinger(connection, root, window);
    CommandReader reader;
    bool inputOpen = true;
    const auto interval = std::chrono::milliseconds(options->intervalMs);
    Clock::time_point nextPing = Clock::now();
    while (inputOpen) {
        const Clock::time_point now = Clock::now();
        if (now >= nextPing) {
            pinger.Ping();
            // A late wake-up does not send a burst to catch up.
            nextPing = std::max(nextPing + interval, now);
        }
        pollfd fds[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(nextPing - Clock::now()).count();
        if (::poll(fds, 2, static_cast<int>(std::max<long long>(0, waitMs))) < 0 && errno != EINTR)
            break;
        if (!pinger.TakeEvents()) {
            pinger.EndPhase();
            std::fprintf(stderr, "window_ping: the X connection was lost\n");
            return 1;
        }
        if ((fds[1].revents & (POLLIN | POLLHUP)) == 0)
            continue;
        std::vector<std::string> lines;
        inputOpen = reader.Read(lines);
        for (const std::string& line : lines) {
            if (line.rfind("phase ", 0) == 0)
                pinger.StartPhase(line.substr(6));
            else if (line == "end")
                pinger.EndPhase();
            else if (line == "quit")
                inputOpen = false;
        }
    }
    pinger.EndPhase();
    return 0;
}
