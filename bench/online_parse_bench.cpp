// Processor time of reading the replies of the online services when a reply is as large as the
// transport lets it be (its default size cap): the news list, the version reply and the breach
// list, each a wide JSON array of small objects, the worst shape for a parser that does work per
// element. Each read runs in a child process of its own, so its processor time is measured
// alone (getrusage of the child) and a read that runs away is ended by a processor-time limit.
//
//   online_parse_bench [runs] [cpu-limit-seconds]      (defaults: 3 runs, 60 s)
//
// Prints, per service, the reply size, the median user+system time of the runs and the number of
// records read ("refused" when the service refuses the reply, as it tells the user); "> N s"
// when the limit ended a run.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Median.h"
#include "foundation/online/BreachedAccounts.h"
#include "foundation/online/HttpTransport.h"
#include "foundation/online/NewsCheck.h"
#include "foundation/online/NlohmannJson.h"
#include "foundation/online/UpgradeCheck.h"
#include "support/LoopbackServer.h"

namespace {

struct Service {
    const char* name;
    std::string reply;
    // Reads the reply as the service does; returns the number of records read.
    std::function<long(const std::string&)> read;
};

long readNews(const std::string& body)
{
    KorvexNewsCheckStartup();
    try {
        const std::unique_ptr<TLayeredJSONArray> list = CreateJSONArray(false);
        std::istringstream stream(body);
        list->LoadFromStream(stream);
        long count = 0;
        list->ForEachObject([&](TLayeredJSONObject& item, bool&) {
            const TNewsEntry entry = ReadNewsEntry(item);
            NewsStorage().Add(entry.Title, entry.Text, entry.ID, entry.Time);
            ++count;
        });
        return count;
    } catch (const std::exception&) {
        // The check reports the error to the user ("E: ...").
        return -1;
    }
}

long readUpgrade(const std::string& body)
{
    const TUpgradeCheckResult result = ReadUpgradeReply(body, "3.1", false, false);
    return result.Result == 0 ? -1 : 1;
}

long readBreaches(const std::string& body)
{
    THaveIBeenPawnedBreachedAccounts accounts;
    return accounts.ReadList(body) == 2 ? accounts.Count() : -1;
}

struct Run {
    double cpuSeconds = 0;
    bool limited = false;
    long records = 0;
};

Run runInChild(const Service& service, int limitSeconds)
{
    int channel[2];
    if (pipe(channel) != 0)
        std::exit(2);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const rlimit limit{static_cast<rlim_t>(limitSeconds), static_cast<rlim_t>(limitSeconds) + 1};
        setrlimit(RLIMIT_CPU, &limit);
        const long records = service.read(service.reply);
        (void)!write(channel[1], &records, sizeof records);
        _exit(0);
    }
    close(channel[1]);
    Run run;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.limited = WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL);
    if (!WIFEXITED(status) && !run.limited) {
        std::fprintf(stderr, "%s: the reading process failed\n", service.name);
        std::exit(1);
    }
    if (read(channel[0], &run.records, sizeof run.records) != sizeof run.records)
        run.records = -1;
    close(channel[0]);
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    const int limitSeconds = argc > 2 ? std::atoi(argv[2]) : 60;
    LayersJSONNativeStartup();
    // The transport's default MaxResponseSize, which the services keep.
    const std::size_t cap = 8 * 1024 * 1024;
    const std::vector<Service> services = {
        {"news", testsupport::WideJsonArray(cap, [](std::size_t i) {
             return R"({"title":"t","text":"x","time":1,"id":)" + std::to_string(i % 1000) + "}";
         }), readNews},
        {"upgrade", R"({"version":"3.2","changelog":"c","downloadlink":"https://x/s.exe","pad":)" +
                        testsupport::WideJsonArray(cap - 80, [](std::size_t) { return std::string("{}"); }) + "}",
         readUpgrade},
        {"breach", testsupport::WideJsonArray(cap, [](std::size_t i) { return R"({"Name":"B)" + std::to_string(i) + R"("})"; }),
         readBreaches},
    };
    std::printf("%-8s %10s %12s %10s\n", "service", "bytes", "cpu (s)", "records");
    for (const Service& service : services) {
        std::vector<double> times;
        Run last;
        for (int i = 0; i < runs; ++i) {
            last = runInChild(service, limitSeconds);
            times.push_back(last.cpuSeconds);
            if (last.limited)
                break;
        }
        if (last.limited)
            std::printf("%-8s %10zu %9s%3d %10s\n", service.name, service.reply.size(), "> ", limitSeconds, "-");
        else if (last.records < 0)
            std::printf("%-8s %10zu %12.3f %10s\n", service.name, service.reply.size(), Median(times), "refused");
        else
            std::printf("%-8s %10zu %12.3f %10ld\n", service.name, service.reply.size(), Median(times), last.records);
        std::fflush(stdout);
    }
    return 0;
}
