#pragma once

// The main program body: process bracket, scheduled-task switch, product names, language, main
// window and message loop.

#include <functional>
#include <span>
#include <string_view>

#include "app/ModuleRunner.h"

inline constexpr std::string_view kProcessName = "Korvex3ShredderExecutable";

// The steps that later parts of the program plug in; an empty member is skipped.
struct TMainBodyHooks {
    // Handles `setuptask`; answers true when the process must end here (`silent` as well).
    std::function<bool()> ScheduledTaskSwitch;
    // Prepares the user-interface toolkit's application object.
    std::function<void()> PrepareApplication;
    // Creates the main window; a second instance may hand over its command line and end here.
    std::function<void()> CreateMainForm;
    // Runs until the main window closes.
    std::function<void()> RunMessageLoop;
};

// The hooks of the real program.
TMainBodyHooks ProgramMainBodyHooks();

// Sets the shredder's product names in the branding record.
void ApplyShredderBranding();

// Runs the body with the modules already started; answers the exit code (always 0).
int RunMainBody(const TMainBodyHooks& hooks);

// Starts MODULES, runs the body, tears the modules down. Every way out answers 0: a failure that
// escapes is reported on the way out.
int Korvex3ShredderMain(std::span<const ModuleDescriptor> modules, const TMainBodyHooks& hooks);
