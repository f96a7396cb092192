#pragma once

// A text sink that copies every debug-log line to standard output, switched on by `debugconsole`.

#include <string>

// Writes LINE and a newline to standard output while the console flag is set; otherwise nothing.
void DebugLogConsoleSink(const std::string& line);

void SetDebugLogConsoleFlag(bool value);
bool DebugLogConsoleFlag();

// Start-up step: sets the flag from the `debugconsole` switch and registers the sink.
void DebugLogConsoleSinkStartup();
void DebugLogConsoleSinkTeardown();
