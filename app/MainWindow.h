#pragma once

// The main body's window steps: the application object's settings, the single-instance check and
// the main window, the message loop; and the hooks that let a restart stop the single-instance
// channel and close the window.

class QWidget;

// Before anything else is loaded or started: when the program already runs for this user, hands
// it the command line; true when it took it (the process then ends with 0). A start with
// setuptask always goes on, so the logon task is still made while the program runs.
[[nodiscard]] bool HandOverToRunningInstance();

// Application title and icon (the object itself is made by the start-up table).
void PrepareToolkitApplication();
// The single-instance check, then the main window. A second instance hands its command line to
// the first and ends here (the loop then does not run). Without a display no window is made.
void CreateMainWindow();
// Runs until the main window closes, then frees it (before the modules are torn down). From the
// close on, the end is bounded as a signal's is (SignalDeadline.h).
void RunMainWindowLoop();

// Shows FORM and runs the message loop until it closes; from the close on, the end is bounded as
// a signal's is (SignalDeadline.h).
void ShowAndRunUntilClosed(QWidget* form);

// For the restart and close operations.
void StopSingleInstanceServer();
void StartSingleInstanceServer();
// Closes the main window; false when there is none.
[[nodiscard]] bool CloseMainWindow();
