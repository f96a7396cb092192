/*
 * Builds the per-user data folder template from the current run-time names.
 */
#include "foundation/paths/ProgramFileNames.h"

#include "foundation/program/RuntimeNames.h"

std::string DataFolderTemplate()
{
    return "<$LOCALAPPDATA>\\" + RuntimeVendorName() + "\\" + RuntimeApplicationName() + "\\";
}
