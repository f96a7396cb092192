#include "app/FontWarmUp.h"

#include <fontconfig/fontconfig.h>

#include <thread>

namespace {

// A joining thread: a program that leaves before the fonts are needed still waits for it at exit
// instead of ending with it running.
std::jthread& WarmUpThread()
{
    static std::jthread thread;
    return thread;
}

} // namespace

void StartFontWarmUp()
{
    std::jthread& thread = WarmUpThread();
    if (thread.joinable())
        return;
    // A configuration that fails to load is loaded again, and its failure reported, by the toolkit's
    // own first call; here it would only be a second report.
    thread = std::jthread([] { (void)FcInit(); });
}

void FinishFontWarmUp()
{
    std::jthread& thread = WarmUpThread();
    if (thread.joinable())
        thread.join();
}
