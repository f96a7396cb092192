#pragma once

// The program's text log file and the event log. Every debug-log line reaches the log file.

#include <exception>
#include <string>
#include <string_view>

class TKorvex3Logger {
public:
    // Reports a caught exception with a context text (the reporting routine's name and arguments).
    void LogException(const std::exception& e, std::string_view context);
    // Reports an error text.
    void LogError(std::string_view text);
    // Appends one line to the log file.
    void AddLine(std::string_view line);
};

// The process-wide logger, created on first use.
TKorvex3Logger& Korvex3Logger();
