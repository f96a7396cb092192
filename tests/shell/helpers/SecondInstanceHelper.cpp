// Plays a later instance of the program: SecondInstanceHelper RUNTIME_FOLDER FALLBACK_ROOT APP_ID
// [ARGUMENT...]. Exit code 0 when the running instance took the arguments, 3 when this process
// became the instance, 4 when the channel failed (the reason on standard error), 2 on bad usage.

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/SingleInstance.h"

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    QCoreApplication app(argc, argv);
    TSingleInstanceOptions options = DefaultSingleInstanceOptions();
    options.RuntimeFolder = argv[1];
    options.FallbackRoot = argv[2];
    const std::vector<std::string> arguments(argv + 4, argv + argc);
    const TSingleInstanceResult result = TryBecomeOrForward(argv[3], arguments, options);
    switch (result.Outcome) {
    case TSingleInstanceOutcome::Forwarded:
        return 0;
    case TSingleInstanceOutcome::Primary:
        return 3;
    case TSingleInstanceOutcome::Failed:
        std::fprintf(stderr, "%s\n", result.Error.c_str());
        return 4;
    }
    return 2;
}
