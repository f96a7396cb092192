#pragma once

// SIGTERM, SIGINT and SIGHUP end the program the way the window's close button does: the window
// closes, the message loop returns and the modules are torn down, and the exit code is 0. The
// handler only notes the signal and writes one byte to a pipe; the UI thread reads it through a
// socket notifier and closes the window there. The close has a bounded time (SignalDeadline.h),
// as the close the user begins with the window's close button does: a thread still waiting after
// it does not keep the program alive. A lost display ends the program
// the way that deadline does, at once, with exit code 0 and every report written.

// Installs the handlers; for every signal that arrives the UI thread closes open menus and dialogs,
// then the main window. Needs the application object.
void CloseOnSignalStartup();
// Puts the previous handlers back and closes the pipe.
void CloseOnSignalTeardown();

// True once one of the signals has arrived; the window is then not shown at all.
[[nodiscard]] bool CloseRequestedBySignal();
