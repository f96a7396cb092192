#pragma once

// The logging policies an administrator sets under HKEY_LOCAL_MACHINE. These reads run on the
// logger's own path, so a failed read is not sent to the logger directly: it goes to a reporter
// the logger installs (with its own guard), and by default nowhere.

#include <exception>
#include <functional>
#include <string>
#include <string_view>

inline constexpr std::string_view kLoggingPolicyKeyPath = "\\SOFTWARE\\Policies\\Pellmarsh Ltd.\\Korvex 3\\Logging\\";

// Receives a failed policy read: the exception and a context naming the read.
using PolicyReadFailureReporter = std::function<void(const std::exception&, std::string_view)>;
// Installs the reporter; an empty function restores the default (report nothing).
void SetPolicyReadFailureReporter(PolicyReadFailureReporter reporter);

// The DWORD ValueName of KeyPath under HKEY_LOCAL_MACHINE, true when not 0; Default when the key
// or the value is missing, or when the value is not a DWORD (that failure is reported).
bool ReadRegBoolean(std::string_view KeyPath, std::string_view ValueName, bool Default);
// True, with Text set to the text value StringName, when the DWORD BooleanName exists and is not
// 0 (an absent text reads as empty); false otherwise. A value of the wrong type is reported.
bool ReadRegBooleanAndString(std::string_view KeyPath, std::string_view BooleanName,
                             std::string_view StringName, std::string& Text);

bool PolicyEnableWriteToLogFile();
// The policy's log file name, when EnableWriteToLogFile exists and is true.
[[nodiscard]] bool PolicyLogFilename(std::string& Text);
bool PolicyEnableWriteToEventLog();
