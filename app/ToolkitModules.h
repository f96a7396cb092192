#pragma once

// The start-up rows that belong to the window toolkit: the application object, the UI-thread
// dispatcher, the drawn controls' fonts and credits, and the language hooks that reach Qt.

#include "foundation/language/LanguageChoice.h"

// main() hands its command line over before the modules start. The application object gets only
// the part before the first "--": what follows are file names, never options of the toolkit's own
// (a file named "-platform" or "-style" must not reach its option parser).
void SetToolkitCommandLine(int argc, char** argv);

// False when the program was started without any display to show its window on (no DISPLAY, no
// WAYLAND_DISPLAY and no platform chosen by QT_QPA_PLATFORM): start-up and the scheduled-task switch
// still run on an offscreen platform, but no window is made.
[[nodiscard]] bool ToolkitHasDisplay();

// The application object, with Qt's own dpi scaling off (the controls scale themselves).
void ToolkitApplicationStartup();
void ToolkitApplicationTeardown();

// The Qt dispatcher becomes the process-wide UI dispatcher, so background listeners run on the UI
// thread; its tear-down drops pending calls and releases waiting threads.
void UiDispatcherStartup();
void UiDispatcherTeardown();

// Registers the shipped typefaces before the first control exists.
void ShippedFontsStartup();
// The shipped typefaces' and icon art's credits.
void ShippedArtCreditsStartup();

// Adds the toolkit's parts to the language start-up's hooks: Qt's own translations, the
// typefaces a language asks for, the dyslexic typeface.
void AddToolkitLanguageHooks(TLanguageHooks& hooks);
// Removes Qt's translation again.
void ToolkitLanguageTeardown();
