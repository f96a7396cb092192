#pragma once

// The command line the program was started with, saved once by main().

#include <string>
#include <string_view>
#include <vector>

// Replaces the saved parameters (without the program name); tests call it too.
void SetProcessArguments(std::vector<std::string> parameters);
// The saved parameters, without the program name.
const std::vector<std::string>& ProcessArguments();
// True when a parameter is NAME behind exactly one leading '-' or '/', compared case-sensitively
// ("-portable" and "/portable" count; "--portable" and "-Portable" do not).
bool HasSwitch(std::string_view name);
