#pragma once

// Which style the window wears: the dark-mode setting, and for "Based on global system setting"
// the desktop's colour scheme.

#include "foundation/settings/UserSettings.h"

#include <cstdint>
#include <functional>
#include <optional>

class QPalette;
struct TKorvex3Style;

enum class TStyleChoice : std::uint8_t { Default, Light, Dark };

// The style for DARKMODE; SYSTEMUSESDARKTHEME is asked only when the setting follows the system.
TStyleChoice ChooseStyle(TKorvexPravelDarkMode darkMode, const std::function<bool()>& systemUsesDarkTheme);
// The style record of CHOICE: the light style is the default style, the dark one its dark variant.
TKorvex3Style& StyleOfChoice(TStyleChoice choice);

class QDBusMessage;

// The colour scheme in the desktop portal's REPLY: 0 no preference, 1 prefer dark, 2 prefer light;
// nothing when the reply holds none.
std::optional<std::uint32_t> PortalColorSchemeOfReply(const QDBusMessage& reply);
// The portal's colour scheme as heard, never waited for (UI thread only): the first call asks the
// portal on the session bus, when the session names one, and answers nothing; ONANSWER runs when
// the portal's answer has a preference (the style then changes). Nothing too when no portal
// answered within TIMEOUTMS.
std::optional<std::uint32_t> AskPortalColorScheme(std::function<void()> onAnswer, int timeoutMs = 250);

// Dark when the portal prefers dark; light when it prefers light; otherwise the registry value
// AppsUseLightTheme decides (present and 0: dark). Anything unreadable counts as light.
bool DecideSystemDarkTheme(std::optional<std::uint32_t> portalScheme, std::optional<std::uint32_t> appsUseLightTheme);

// The registry value "AppsUseLightTheme" under HKEY_CURRENT_USER's theme key, when it is a DWORD.
std::optional<std::uint32_t> RegistryAppsUseLightTheme();

// The whole probe: the portal's answer as heard (AskPortalColorScheme, with ONPORTALANSWER), then
// the registry. Tests may replace the portal.
bool SystemUsesDarkTheme(std::function<void()> onPortalAnswer = {});
void SetPortalColorSchemeQueryForTesting(std::function<std::optional<std::uint32_t>()> query);

// The colours of a pop-up menu in STYLE, from BASE: the window's background and text colours, the
// bar's hover colour as the highlight behind the entry under the pointer (with the background
// colour as its text), and the text faded into the background for disabled entries. A menu is a
// window of its own, so it does not take the main window's colours by itself.
QPalette PopupMenuPalette(const TKorvex3Style& style, QPalette base);

// The colours of a message box in STYLE, from BASE: the window's background and text, buttons a
// shade off the background, and the bar's hover colour for the focused button. Like a menu, a
// message box is a window of its own and would otherwise stay in the desktop's light colours.
QPalette MessageBoxPalette(const TKorvex3Style& style, QPalette base);
