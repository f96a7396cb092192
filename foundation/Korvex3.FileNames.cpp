/*
 * Builds the data folder template from the runtime vendor and application names, ending in a
 * backslash.
 */
#include "foundation/Korvex3.FileNames.h"

#include "foundation/RuntimeNames.h"

std::string DataFolderTemplate()
{
    return "<$LOCALAPPDATA>\\" + RuntimeVendorName() + "\\" + RuntimeApplicationName() + "\\";
}
