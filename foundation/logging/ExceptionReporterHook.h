#pragma once

// A process-wide slot for a function that hears about exceptions caught on paths that cannot
// report them themselves (the logger's own reads). Each Owner type gets its own slot and its own
// per-thread guard, so a reporter whose work fails the same way again does not report without end.

#include <exception>
#include <functional>
#include <mutex>
#include <string_view>
#include <utility>

template <typename Owner>
class TExceptionReporterHook {
public:
    using Reporter = std::function<void(const std::exception&, std::string_view)>;

    // An empty function reports nothing.
    static void Install(Reporter reporter)
    {
        std::lock_guard lock(mutex());
        installed() = std::move(reporter);
    }

    // Hands E to the installed reporter with the text MAKECONTEXT returns (made only when it is
    // needed). Whatever the reporter throws is swallowed: there is nowhere left to report it.
    template <typename MakeContext>
    static void Report(const std::exception& e, MakeContext&& makeContext)
    {
        if (reporting)
            return;
        Reporter reporter;
        {
            std::lock_guard lock(mutex());
            reporter = installed();
        }
        if (!reporter)
            return;
        reporting = true;
        try {
            reporter(e, makeContext());
        } catch (...) {
        }
        reporting = false;
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex lock;
        return lock;
    }
    static Reporter& installed()
    {
        static Reporter reporter;
        return reporter;
    }
    static inline thread_local bool reporting = false;
};
