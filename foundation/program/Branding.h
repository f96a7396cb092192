#pragma once

// The product's names and hooks, one record for the whole process. Module start-up sees the first
// names; the main body switches them to the shredder's names before the language is chosen.

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

// The window's hooks hand over window objects; the record only carries the pointers.
class QMenu;
class QWidget;
class TKorvexPravelButtonBar;

struct TKorvex3Branding {
    std::string InternalName = "Korvex3";
    std::string DisplayName = "Korvex Zandrel";
    std::string ShortName = "Korvex";
    std::string ManualBaseName = "Korvex";
    // Called with the language code once the language is set.
    std::function<void(const std::string& language)> OnLanguageSet;

    // --- the main window's hooks and values (all hooks unset in this product) ---
    std::function<void()> OnHelpClick;                      // replaces opening the manual
    std::function<void(QMenu* helpMenu)> OnHelpMenu;        // lets the product add help items
    std::function<void()> OnSettingsClick;                  // replaces opening the settings page
    std::function<void(QMenu* settingsMenu)> OnSettingsMenu;
    std::function<void(QMenu* oemMenu)> OnOEMMenu;          // enables the OEM entry and its menu
    std::function<void(QWidget* window)> OnFormShown;
    std::function<void()> OnFormDestroy;
    std::function<void(TKorvexPravelButtonBar* buttonBar)> OnFrameShown;
    std::string SettingsIcon;   // icon resource names of the menu-bar entries
    std::string HelpIcon;
    std::string UpdateIcon;
    std::string OEMCaption;
    // 0 no entry, 1 on the menu bar, 2 on the link panel.
    std::int32_t UpdateEntryMode = 0;
    std::int32_t OEMEntryMode = 0;
    bool AccessibilityFlag = true;
    bool HasUpdateCheck = true;
    bool UsesNetwork = true;
    bool HasConnectionLog = true;
    bool ShowsSiblingLinks = true;
    std::string ProductRegistryName = "Korvex 3";
    std::string LogoPositive = "LOGO-POSITIVE";
    std::string LogoNegative = "LOGO-NEGATIVE";
    std::string LogoPlusPositive = "LOGO-PLUS-POSITIVE";
    std::string LogoPlusNegative = "LOGO-PLUS-NEGATIVE";
    std::string CompanyName = "Pellmarsh Ltd.";
    std::string CompanyShortName = "Pellmarsh";
};

// Calls HOOK with ARGS when it is set; true when it was set.
template <class... Args>
bool CallBrandingHook(const std::function<void(Args...)>& hook, std::type_identity_t<Args>... args)
{
    if (!hook)
        return false;
    hook(args...);
    return true;
}

// The process-wide record. Written during start-up on the main thread only.
TKorvex3Branding& Korvex3Branding();
// Back to the first names, without a hook.
void ResetKorvex3Branding();
