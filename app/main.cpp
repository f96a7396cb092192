#include <cstdio>
#include <string>
#include <vector>

#include <climits>

#include <unistd.h>

#include "app/MainProgram.h"
#include "app/ModuleTable.h"
#include "foundation/NameText.h"
#include "foundation/program/ProcessArguments.h"

#if KORVEX_WITH_QT
#include "app/MainWindow.h"
#include "app/ToolkitModules.h"
#endif

namespace {

// The bytes of the current folder; empty when it cannot be known.
std::string CurrentFolder()
{
    std::vector<char> buffer(PATH_MAX);
    if (::getcwd(buffer.data(), buffer.size()) == nullptr)
        return {};
    return buffer.data();
}

} // namespace

int main(int argc, char** argv)
{
    // File names after "--" are made absolute now: the start-up changes the current folder, and a
    // running instance that gets them has a folder of its own.
    std::vector<std::string> refused;
    SetProcessArguments(WithAbsoluteFileNames(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                                              CurrentFolder(), &refused));
    for (const std::string& name : refused)
        std::fprintf(stderr, "Korvex3Shredder: not shredded, the current folder is unknown: %s\n",
                     PrintableName(name).c_str());
#if KORVEX_WITH_QT
    // A second start hands over at once: it neither waits for the whole start-up nor touches the
    // running program's log files.
    if (HandOverToRunningInstance())
        return 0;
    SetToolkitCommandLine(argc, argv);
#endif
    return Korvex3ShredderMain(Korvex3ShredderModules(), ProgramMainBodyHooks());
}
