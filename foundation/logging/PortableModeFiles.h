#pragma once

// File names of portable mode: its ini file beside the program and where its log file goes.

#include <string>

// The log file's own name, in every mode.
inline constexpr const char* kKorvex3LogFileName = "Korvex3.log";

// Program folder + "portable.ini".
std::string PortableIniFileName();
// The log file of portable mode: "Korvex3.log" in the Data folder beside the program folder when
// that exists, else in the program folder; the [Logging] value LogFilename of the portable ini
// names another folder.
std::string PortableLogFileName();
