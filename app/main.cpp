#include <string>
#include <vector>

#include "app/MainProgram.h"
#include "app/ModuleTable.h"
#include "foundation/ProcessArguments.h"

#if KORVEX_WITH_QT
#include "app/ToolkitModules.h"
#endif

int main(int argc, char** argv)
{
    SetProcessArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
#if KORVEX_WITH_QT
    SetToolkitCommandLine(argc, argv);
#endif
    return Korvex3ShredderMain(Korvex3ShredderModules(), ProgramMainBodyHooks());
}
