#pragma once

// The command line the program was started with, saved once by main().

#include <string>
#include <string_view>
#include <vector>

// Replaces the saved parameters (without the program name); tests call it too.
void SetProcessArguments(std::vector<std::string> parameters);
// The saved parameters, without the program name.
const std::vector<std::string>& ProcessArguments();
// True when a parameter before "--" is NAME behind exactly one leading '-' or '/', compared
// case-sensitively ("-portable" and "/portable" count; "--portable" and "-Portable" do not).
bool HasSwitch(std::string_view name);

// Everything after the first lone "--" is a file to shred, never a switch. The parameters before it.
[[nodiscard]] std::vector<std::string> SwitchParameters(const std::vector<std::string>& parameters);
// The file names after "--", as the bytes the command line held.
[[nodiscard]] std::vector<std::string> FileNameParameters(const std::vector<std::string>& parameters);
// PARAMETERS with each relative file name (after "--") put behind CURRENTFOLDER, so it names the
// same file after the program changed its folder or when another instance gets it. Only the
// bytes are joined: nothing is resolved or decoded. An empty CURRENTFOLDER (unknown) leaves the
// relative names out, and REFUSED receives them.
[[nodiscard]] std::vector<std::string> WithAbsoluteFileNames(std::vector<std::string> parameters,
                                                            const std::string& currentFolder,
                                                            std::vector<std::string>* refused = nullptr);
