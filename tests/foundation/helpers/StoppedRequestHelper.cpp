// Plays a program that ends while a request is under way: sends one GET to the address given
// through the online module, asks it to stop after the given milliseconds, prints how long the
// request took to end after the stop ("stopped after <ms> ms: <reason>") and returns from main at
// once. Used with the stalling resolver preloaded, to show that neither the stop nor the end of
// the process waits for a name lookup.
//
//   stopped_request_helper <url> <stop after ms>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>

#include "foundation/online/OnlineLibrary.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <url> <stop after ms>\n", argv[0]);
        return 2;
    }
    const TOnlineLibraryLoad& online = OnlineLibrary();
    if (online.Library == nullptr) {
        std::fprintf(stderr, "%s\n", online.Error.c_str());
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    std::stop_source stop;
    Clock::time_point asked{};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argv[2])));
        asked = Clock::now();
        stop.request_stop();
    });
    TOnlineRequest request;
    request.Url = argv[1];
    request.Cancel = stop.get_token();
    std::ostringstream body;
    const TOnlineAnswer answer = online.Library->Perform(request, body);
    const Clock::time_point ended = Clock::now();
    stopper.join();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(ended - asked).count();
    std::printf("stopped after %lld ms: %s\n", static_cast<long long>(took),
                answer.Responded ? "a reply came" : answer.Error.c_str());
    return 0;
}
