#pragma once

// File names of portable mode, defined with the logger (foundation/Korvex3.Logging.cpp).

#include <string>

// Program folder + "portable.ini".
std::string PortableIniFileName();
// The log file of portable mode: "Korvex3.log" in the Data folder beside the program folder when
// that exists, else in the program folder; the [Logging] value LogFilename of the portable ini
// names another folder.
std::string PortableLogFileName();
