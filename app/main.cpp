#include <string>
#include <vector>

#include "app/MainProgram.h"
#include "app/ModuleTable.h"
#include "foundation/program/ProcessArguments.h"

#if KORVEX_WITH_QT
#include "app/MainWindow.h"
#include "app/ToolkitModules.h"
#endif

int main(int argc, char** argv)
{
    SetProcessArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
#if KORVEX_WITH_QT
    // A second start hands over at once: it neither waits for the whole start-up nor touches the
    // running program's log files.
    if (HandOverToRunningInstance())
        return 0;
    SetToolkitCommandLine(argc, argv);
#endif
    return Korvex3ShredderMain(Korvex3ShredderModules(), ProgramMainBodyHooks());
}
