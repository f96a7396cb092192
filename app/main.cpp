#include <string>
#include <vector>

#include "app/MainProgram.h"
#include "app/ModuleTable.h"
#include "foundation/ProcessArguments.h"

int main(int argc, char** argv)
{
    SetProcessArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    return Korvex3ShredderMain(Korvex3ShredderModules(), ProgramMainBodyHooks());
}
