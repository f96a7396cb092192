#pragma once

// What the window tells the user by itself, without being asked: a file the last run left partly
// overwritten, settings that cannot be read or saved, a link that no program could open. Mostly
// texts, apart from any widget; the window shows them.

#include <cstdint>
#include <optional>
#include <string>

class TKorvexPravelStatusButton;
class TKorvexPravelStatusButtonPanel;

// A line of the status area: a title and its second line.
struct TStatusNotice {
    std::string Title;
    std::string SubTitle;
    bool operator==(const TStatusNotice&) const = default;
};

// COUNT files the last stop left partly overwritten under their own names, named in the log file
// LOGFILE; nothing for 0 or less.
[[nodiscard]] std::optional<TStatusNotice> PartlyOverwrittenNotice(std::int32_t count, const std::string& logFile);
// NOTICE (of PartlyOverwrittenNotice for LOGFILE) as a new line of PANEL, as the home page shows
// it: the log's path as the second line, cut in its middle; the sentence naming it on hover.
TKorvexPravelStatusButton* AddPartlyOverwrittenButton(TKorvexPravelStatusButtonPanel& panel,
                                                      const TStatusNotice& notice, const std::string& logFile);

// The settings store cannot be read or written: PROBLEM names its file and why. The file stays as
// it is; what cannot be read has its default.
[[nodiscard]] std::string SettingsUnreadableMessage(const std::string& problem);
// A scheduled task the user switched on or off stays as it was. FORALLUSERS: it is kept for every
// user of the machine and this user may not change it.
[[nodiscard]] std::string ScheduledTaskUnchangedMessage(bool forAllUsers);
// No program could open URL (a web page or folder); REASON says why.
[[nodiscard]] std::string NothingOpenedMessage(const std::string& url, const std::string& reason);

class QWidget;

// Shows TEXT as a warning over PARENT's window (or on its own without one) and returns at once;
// the message closes itself when answered.
void ShowWarningMessage(QWidget* parent, const std::string& text);

// Opens URL in the user's browser. When nothing could open it, at once (no opener) or later (the
// opener gives up), the debug log and a message over PARENT's window say so. False when it failed
// at once.
bool OpenWebAddressOrSay(QWidget* parent, const std::string& url);
// Opens FOLDER in the desktop's file manager, saying so as OpenWebAddressOrSay does when nothing
// could open it.
bool OpenFolderOrSay(QWidget* parent, const std::string& folder);
// The folder of the log file LOGFILE, which a notice naming the log opens.
[[nodiscard]] std::string LogFolderOf(const std::string& logFile);
