#pragma once

// The program's own file-name templates.

#include <string>

// The per-user data folder as a path template: "<$LOCALAPPDATA>\" + vendor name + "\" +
// application name + "\". Built from the run-time names at the moment of the call.
std::string DataFolderTemplate();
