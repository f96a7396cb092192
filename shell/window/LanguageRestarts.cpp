/*
 * Turns the locale folder's translation catalogues into system-menu language entries, and turns
 * either a chosen entry or the state left after applying settings into a restart request that
 * carries the next start's arguments. The free functions take all their input as parameters; only
 * CurrentSettingsFollowUpState reads the settings, the command line and the loaded language.
 * BuildLanguageMenu stores the codes in LanguageCodes, and HandleLanguageCommand later maps a
 * command number back through that same vector, so both must see one list in one order. The window
 * part also installs the hooks that the elevation and settings pages call back into.
 */
#include "shell/window/LanguageRestarts.h"

#include "controls/style/StyleRecord.h"
#include "foundation/program/AppRestart.h"
#include "foundation/language/LanguageChoice.h"
#include "foundation/settings/UserSettings.h"
#include "foundation/program/ProcessArguments.h"
#include "platform/AppPaths.h"
#include "shell/pages/SettingsRows.h"
#include "shell/window/FramesForm.h"
#include "shell/pages/ElevationPage.h"
#include "shell/pages/SettingsPage.h"
#include "shell/LocaleNames.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

// Lowers every byte and turns hyphens into underscores, so "de-DE" and "de_de" both become
// "de_de". The cast to unsigned char keeps tolower defined for bytes above 127.
std::string comparableCode(std::string code)
{
    for (char& c : code)
        c = c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return code;
}

// Whether a start with CHOSEN would show the texts of CURRENT: the same code, or the chosen one
// naming the current one's language without its country.
bool showsSameLanguage(const std::string& chosen, const std::string& current)
{
    const std::string a = comparableCode(chosen);
    const std::string b = comparableCode(current);
    // The second test holds only when A has no fallback of its own and is exactly B's fallback.
    // The reverse case, a country code chosen while its plain language is shown, does not count as
    // the same.
    return a == b || (FallbackLanguageFor(a).empty() && a == FallbackLanguageFor(b));
}

bool catalogueExists(const std::string& localeFolder, const std::string& appShortName, const char* code)
{
    // The error_code overload makes a missing or unreadable path answer false instead of throwing.
    // The parts are joined with no separator, so the folder must end with one: "locale/" + "app" +
    // "." + "fr" + ".po" gives "locale/app.fr.po".
    std::error_code error;
    for (const char* extension : {".po", ".mo"})
        if (std::filesystem::is_regular_file(localeFolder + appShortName + "." + code + extension, error))
            return true;
    return false;
}

} // namespace

std::vector<std::string> SystemMenuLanguageCodes(const std::string& localeFolder, const std::string& appShortName)
{
    // The settings offer English even without a catalogue; the menu lists catalogues only.
    std::vector<std::string> codes = SettingsLanguageCodes(localeFolder, appShortName);
    // English is dropped only when neither its .po nor its .mo file exists, and only the exact
    // string "en" is removed.
    if (!catalogueExists(localeFolder, appShortName, "en"))
        codes.erase(std::remove(codes.begin(), codes.end(), "en"), codes.end());
    return codes;
}

std::vector<TLanguageMenuEntry> LanguageMenuEntries(const std::vector<std::string>& codes,
                                                    const std::function<std::string(const std::string&)>& nativeName)
{
    std::vector<TLanguageMenuEntry> entries;
    // The command number comes from the code's index, not from the entry's position. With codes
    // {"de", "xx", "fr"} and no name for "xx", the entries get 111 and 113, so
    // SystemMenuLanguageRestart can still index CODES with command minus the base.
    for (std::size_t i = 0; i < codes.size(); ++i) {
        std::string name = nativeName(codes[i]);
        if (!name.empty())
            entries.push_back({kLanguageCommandBase + static_cast<int>(i), std::move(name)});
    }
    return entries;
}

std::optional<TRestartRequest> SystemMenuLanguageRestart(int command, const std::vector<std::string>& codes)
{
    // Commands below the base are refused before the subtraction, and commands past the last code
    // are refused too. With three codes, 111 to 113 map to indices 0 to 2 and 114 answers nothing,
    // so other system commands pass through.
    if (command < kLanguageCommandBase || command - kLanguageCommandBase >= static_cast<int>(codes.size()))
        return std::nullopt;
    const std::string& code = codes[static_cast<std::size_t>(command - kLanguageCommandBase)];
    return TRestartRequest{{"--lang", code, "/sysmenulangchange"}, "locale switch from sys menu"};
}

std::optional<TRestartRequest> SettingsFollowUpRestart(const TSettingsFollowUpState& state)
{
    // A differing setting only counts when the loaded language came from the settings; a language
    // taken from elsewhere ignores the stored setting here.
    const bool settingChanged = state.CurrentLanguageSource == kLanguageSourceSettings &&
                                comparableCode(state.LanguageSetting) != comparableCode(state.CurrentLanguage);
    const bool otherChosen = state.ChosenLanguage && !showsSameLanguage(*state.ChosenLanguage, state.CurrentLanguage);
    // The language test comes first, so a change of both language and dyslexic font gives a single
    // restart with "/langchange".
    if (settingChanged || otherChosen)
        return TRestartRequest{{"/langchange"}, "language change after applying settings"};
    // With `dyslexic` on the command line, no mismatch between the setting and the active font
    // causes a restart.
    if (!state.DyslexicSwitch && state.UseDyslexicFontSetting != state.DyslexicFontActive)
        return TRestartRequest{{"/dyslexicchange"}, "dyslexic change after applying settings"};
    return std::nullopt;
}

TSettingsFollowUpState CurrentSettingsFollowUpState()
{
    TKorvexPravelSettings& settings = KorvexPravelSettings();
    TSettingsFollowUpState state;
    state.CurrentLanguageSource = CurrentLanguageSource();
    state.CurrentLanguage = CurrentLanguage();
    state.LanguageSetting = settings.UI->Language.GetValue();
    // What a start without switches loads for the chosen code: "" stands for the system's language.
    if (const std::optional<std::string> chosen = TakeAppliedLanguageChoice())
        state.ChosenLanguage = ChooseLanguage(*chosen, SystemLanguage(), {}).Language;
    state.DyslexicSwitch = HasSwitch("dyslexic");
    state.UseDyslexicFontSetting = settings.Accessibility->UseDyslexicFont.GetValue();
    state.DyslexicFontActive = IsDyslexicFontActive();
    return state;
}

// ---- the window's part ----------------------------------------------------------------------------

void TKorvex3FramesForm::BuildLanguageMenu()
{
    // The codes are stored before the null check, so LanguageCodes is filled even when there is no
    // system menu.
    LanguageCodes = SystemMenuLanguageCodes(platform::ProgramDataPath("locale/"), GetAppShortName());
    if (SystemMenu() == nullptr)
        return;
    // The languages' own names come from the locale database, whose first use would add a
    // megabyte to the memory of every start; the entries are made when the menu first opens.
    QObject::connect(
        SystemMenu(), &QMenu::aboutToShow, this,
        [this] {
            // A separator stands for the column break, so no empty entry shares the first
            // language's id.
            SystemMenu()->addSeparator();
            // The connection is single-shot, so this runs at the first opening only and the
            // entries are never added twice.
            const auto nativeName = [](const std::string& code) { return NativeLanguageName(code); };
            for (const TLanguageMenuEntry& entry : LanguageMenuEntries(LanguageCodes, nativeName)) {
                QAction* item = SystemMenu()->addAction(QString::fromStdString(entry.Caption));
                item->setData(entry.Command);
                // The command is copied into the handler because the entries vector is a temporary
                // that is gone when the action fires.
                const int command = entry.Command;
                QObject::connect(item, &QAction::triggered, this, [this, command] { HandleSystemCommand(command); });
            }
        },
        Qt::SingleShotConnection);
}

bool TKorvex3FramesForm::HandleLanguageCommand(int command)
{
    // False for any command that is not a language entry, so the caller can go on to handle it.
    const std::optional<TRestartRequest> restart = SystemMenuLanguageRestart(command, LanguageCodes);
    if (!restart)
        return false;
    (void)KorvexCloseApp(restart->Parameters, restart->Reason, true);
    return true;
}

void TKorvex3FramesForm::ApplySettings()
{
    // The state is read now, which takes the applied language choice; only the close waits for the
    // event loop, with a copy of the request.
    const std::optional<TRestartRequest> restart = SettingsFollowUpRestart(CurrentSettingsFollowUpState());
    if (!restart)
        return;
    // The page change that called us is still under way: restart once it has finished.
    QMetaObject::invokeMethod(
        this, [request = *restart] { (void)KorvexCloseApp(request.Parameters, request.Reason, true); },
        Qt::QueuedConnection);
}

int TKorvex3FramesForm::SettingsRowClassCount() const { return TFrameKorvex3Setting::RowClassCount(); }

void TKorvex3FramesForm::InstallPageHooks()
{
    // Each hook captures this window: the elevation guard gets a way to open the elevation page,
    // and the settings page gets setters for the visibility of the Connections and Debug log
    // actions, each followed by RefreshMenuState, plus a way to apply the style again.
    TElevationGuardHooks guard;
    guard.OpenElevationPage = [this] {
        (void)OpenFrameByClass(&TFrameKorvex3Elevation::StaticFrameClass(), nullptr, true, nullptr);
    };
    SetElevationGuardHooks(guard);
    TSettingsFormHooks settings;
    settings.SetConnectionsVisible = [this](bool visible) {
        aConnections->setVisible(visible);
        RefreshMenuState();
    };
    settings.SetDebugLogVisible = [this](bool visible) {
        aDebugLog->setVisible(visible);
        RefreshMenuState();
    };
    settings.ApplyStyle = [this] { ApplyStyle(); };
    SetSettingsFormHooks(settings);
}
