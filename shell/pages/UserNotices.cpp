#include "shell/pages/UserNotices.h"

#include "controls/statusbuttons/StatusButtons.h"
#include "foundation/NameText.h"
#include "foundation/language/PoCatalogue.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/online/HttpTransport.h"
#include "platform/UrlOpener.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string_view>

namespace {

constexpr std::string_view kContext = "korvex3.ui.notices";

std::string Translated(const char* original) { return Korvex3Translator().Translate(kContext, original); }

// TEXT with its first MARK replaced by FIRST and the next one after it by SECOND; inserted text is
// never searched, so a name holding a mark stays as it is.
std::string Filled(std::string text, std::string_view mark, const std::string& first,
                   const std::string& second = {})
{
    auto at = text.find(mark);
    if (at == std::string::npos)
        return text;
    text.replace(at, mark.size(), first);
    at = text.find(mark, at + first.size());
    if (at != std::string::npos)
        text.replace(at, mark.size(), second);
    return text;
}

} // namespace

std::optional<TStatusNotice> PartlyOverwrittenNotice(std::int32_t count, const std::string& logFile)
{
    if (count <= 0)
        return std::nullopt;
    const auto n = static_cast<std::uint64_t>(count);
    TStatusNotice notice;
    notice.Title = Filled(Korvex3Translator().TranslatePlural(kContext, "%d file partly overwritten",
                                                              "%d files partly overwritten", n),
                          "%d", std::to_string(count));
    notice.SubTitle = Filled(Korvex3Translator().TranslatePlural(kContext, "The log file %s names it.",
                                                                 "The log file %s names them.", n),
                             "%s", PrintableName(logFile));
    return notice;
}

TKorvexPravelStatusButton* AddPartlyOverwrittenButton(TKorvexPravelStatusButtonPanel& panel,
                                                      const TStatusNotice& notice, const std::string& logFile)
{
    TKorvexPravelStatusButton* button = panel.AddStatusButton(QString::fromStdString(notice.Title));
    // Beside the wheel there is room for the log's path only, which keeps its start and file name
    // when cut; the sentence naming it, with the whole path, shows on hover.
    const QString logPath = QString::fromStdString(PrintableName(logFile));
    button->SetSubTitle(logPath);
    button->SetSubTitleMiddleCut(logPath);
    button->SetCutTextsTip(QString::fromStdString(notice.Title + "\n" + notice.SubTitle));
    button->SetProgress(0); // the critical colour: data of the user's is half destroyed
    return button;
}

std::string SettingsUnreadableMessage(const std::string& problem)
{
    return Filled(Translated("The settings file cannot be used: %s\n\nThe file is kept as it is. Until it is "
                             "repaired or removed, settings that cannot be read have their default values "
                             "and changes cannot be saved."),
                  "%s", problem);
}

std::string ScheduledTaskUnchangedMessage(bool forAllUsers)
{
    if (forAllUsers)
        return Translated("This task is set up for all users of this computer. Only an administrator can switch "
                          "it on or off; it stays as shown.");
    return Translated("The task could not be changed; it stays as shown. The debug log says why.");
}

std::string NothingOpenedMessage(const std::string& url, const std::string& reason)
{
    return Filled(Translated("Nothing could open %s: %s"), "%s", url, reason);
}

void ShowWarningMessage(QWidget* parent, const std::string& text)
{
    QWidget* window = parent != nullptr ? parent->window() : nullptr;
    auto* box = new QMessageBox(QMessageBox::Warning, window != nullptr ? window->windowTitle() : QString(),
                                QString::fromStdString(text), QMessageBox::Ok, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

namespace {

// Opens SHOWN through OPEN; when nothing could open it, at once or later, the debug log and a
// message over PARENT's window say so.
bool OpenOrSay(QWidget* parent, const std::string& shown,
               const std::function<bool(std::string& error, platform::TUrlOpenFailed later)>& open)
{
    const auto say = [shown](QWidget* over, const std::string& reason) {
        DebugLogger().LogMessage("Nothing could open " + shown + ": " + reason, kDebugLevelError);
        ShowWarningMessage(over, NothingOpenedMessage(shown, reason));
    };
    QPointer<QWidget> over(parent);
    // Told on the reaper's thread: the message is made on the UI thread, over a window still there.
    const auto later = [say, over](const std::string& reason) {
        QCoreApplication* application = QCoreApplication::instance();
        if (application == nullptr)
            return;
        QMetaObject::invokeMethod(
            application, [say, over, reason] { say(over.data(), reason); }, Qt::QueuedConnection);
    };
    std::string error;
    if (open(error, later))
        return true;
    say(parent, error);
    return false;
}

} // namespace

bool OpenWebAddressOrSay(QWidget* parent, const std::string& url)
{
    // The address as every log shows it: a user name or password in it is neither logged nor shown.
    return OpenOrSay(parent, LoggedAddress(url), [&url](std::string& error, platform::TUrlOpenFailed later) {
        return platform::OpenWebAddress(url, error, std::move(later));
    });
}

bool OpenFolderOrSay(QWidget* parent, const std::string& folder)
{
    return OpenOrSay(parent, PrintableName(folder), [&folder](std::string& error, platform::TUrlOpenFailed later) {
        return platform::OpenLocalFolder(folder, error, std::move(later));
    });
}

std::string LogFolderOf(const std::string& logFile)
{
    const std::string folder = std::filesystem::path(logFile).parent_path().string();
    return folder.empty() ? std::string("/") : folder;
}
