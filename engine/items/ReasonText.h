#pragma once

// The texts that say why an item was not shredded, in the window's language. They are made on the
// worker thread and shown as they are (results page, status list, logs), so each is translated
// where it is made; the system's own error text is kept, in the window's language where the
// catalogues or the system know it.

#include <string>
#include <string_view>

// A fixed reason, translated. Every text passed here needs a German catalogue entry (a test reads
// the engine's sources for the calls and checks the catalogue).
std::string ReasonText(const char* english);

// The system's text for errno ERROR in the window's language: the catalogue's translation of the
// system's English text; else the system's text in its own locale (German when the system speaks
// German); in an English window always the system's English text.
std::string SystemErrorText(int error);

// A reason with one placeholder MARK, translated, then filled with VALUE. Its texts need German
// entries just as those given to ReasonText.
std::string FilledReasonText(const char* english, std::string_view value, std::string_view mark = "%s");

// "STEP: <the system's text for ERROR>", the step translated as a reason.
std::string StepFailed(const char* step, int error);

// Lets the platform layer's failure texts (settings store, web-address opener, launcher) follow the
// window's language as these do; the program does it once at start-up, and undoes it (English again) at the end.
void TranslatePlatformTexts();
void UntranslatePlatformTexts();
