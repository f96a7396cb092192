#include <cstdio>
#include <string>
#include <vector>

#include "app/MainProgram.h"
#include "app/ModuleTable.h"
#include "foundation/NameText.h"
#include "foundation/program/ProcessArguments.h"
#include "platform/CurrentFolder.h"

#if KORVEX_WITH_QT
#include "app/MainWindow.h"
#include "app/ToolkitModules.h"
#endif

int main(int argc, char** argv)
{
    // File names after "--" are made absolute now: the start-up changes the current folder, and a
    // running instance that gets them has a folder of its own. The folder's name is found even
    // where it is longer than getcwd can give.
    std::vector<std::string> refused;
    const platform::TCurrentFolder folder = platform::CurrentFolder();
    SetProcessArguments(WithAbsoluteFileNames(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                                              folder.Path, &refused));
    for (const std::string& name : refused)
        std::fprintf(stderr, "Korvex3Shredder: not shredded, the current folder is unknown (%s): %s\n",
                     folder.Error.c_str(), PrintableName(name).c_str());
#if KORVEX_WITH_QT
    // A second start hands over at once: it neither waits for the whole start-up nor touches the
    // running program's log files.
    if (HandOverToRunningInstance())
        return 0;
    SetToolkitCommandLine(argc, argv);
#endif
    return Korvex3ShredderMain(Korvex3ShredderModules(), ProgramMainBodyHooks());
}
