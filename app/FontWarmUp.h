#pragma once

// Reading the system's font configuration (every file of the fontconfig set-up parsed, the font
// caches mapped) was a fifth of the instructions before the first frame, and nothing in it needs
// the window toolkit. StartFontWarmUp reads it on a thread of its own while the toolkit connects
// to the display; FinishFontWarmUp waits for that thread before the first font is registered or
// measured, so the toolkit finds the configuration loaded and never reads it concurrently.
// The configuration reads environment variables: nothing may change the environment between the
// two calls.

// Starts the thread once; later calls do nothing.
void StartFontWarmUp();

// Waits for the thread when one was started; returns at once otherwise. A thread still running
// when the program ends is waited for then.
void FinishFontWarmUp();
