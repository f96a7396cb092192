/*
 * Decides between the light, dark and default styles, and builds the palettes for popup menus and
 * message boxes from a style. For the system setting, the desktop portal's color-scheme value is
 * asked over the session bus once per run, without waiting, and takes precedence. Until it
 * answers, or when it states no preference, the registry's AppsUseLightTheme value decides. A
 * callback passed with the question runs once if the portal later answers with a preference, which
 * lets the window restyle itself. Tests can replace the portal query through a mutex-guarded
 * override; the rest of the portal state has no lock.
 */
#include "shell/window/StyleChoice.h"

#include "controls/style/StyleRecord.h"
#include "platform/Registry.h"
#include "shell/desktop/SessionBusConnection.h"
#include "shell/window/FramesForm.h"

#include <QCoreApplication>
#include <QDBusPendingCallWatcher>
#include <QPointer>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPalette>
#include <QVariant>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kThemeKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize\\";

std::mutex portalQueryLock;
std::function<std::optional<std::uint32_t>()> portalQueryOverride;

// A variant nested in variants (the portal wraps its answer twice) down to its value.
QVariant unwrap(QVariant value)
{
    // The depth is capped at four, and unwrapping goes on only while the value really holds a
    // QDBusVariant; the portal's usual double wrap takes two rounds.
    for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>() &&
                        value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

TStyleChoice ChooseStyle(TKorvexPravelDarkMode darkMode, const std::function<bool()>& systemUsesDarkTheme)
{
    switch (darkMode) {
    case k3DarkModeSystemSetting:
        // A missing callback counts as light. The threat-level mode is handled as light here,
        // while night time and unknown values give Default.
        return systemUsesDarkTheme && systemUsesDarkTheme() ? TStyleChoice::Dark : TStyleChoice::Light;
    case k3DarkModeThreatLevel:
    case k3DarkModeAlwaysOff:
        return TStyleChoice::Light;
    case k3DarkModeAlwaysOn:
        return TStyleChoice::Dark;
    case k3DarkModeNightTime:
    default:
        return TStyleChoice::Default;
    }
}

TKorvex3Style& StyleOfChoice(TStyleChoice choice)
{
    // Every choice but Dark, Light and Default alike, maps to the default style.
    return choice == TStyleChoice::Dark ? DarkStyle() : DefaultStyle();
}

std::optional<std::uint32_t> PortalColorSchemeOfReply(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant value = unwrap(reply.arguments().constFirst());
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // Only 0, 1 and 2 are accepted. A non-number, a larger value, an error reply or an empty reply
    // all give nothing.
    if (!ok || scheme > 2)
        return std::nullopt;
    return scheme;
}

namespace {

// The portal's answer, asked once per run and never waited for (UI thread only).
enum class TPortalAsked : std::uint8_t { No, Waiting, Answered };
TPortalAsked portalAsked = TPortalAsked::No;
std::optional<std::uint32_t> portalAnswer;
std::vector<std::function<void()>> portalAnswerWaiters;

void PortalAnswered(std::optional<std::uint32_t> scheme)
{
    portalAsked = TPortalAsked::Answered;
    portalAnswer = scheme;
    // The waiters are taken out before any runs, and the list is emptied even when none runs, so
    // callbacks waiting on an answer with no preference are dropped. A waiter that asks again
    // finds the state Answered and gets the stored value at once.
    std::vector<std::function<void()>> waiters = std::exchange(portalAnswerWaiters, {});
    // No preference, or none heard: the registry decided already.
    if (!scheme || *scheme == 0)
        return;
    for (const std::function<void()>& waiter : waiters)
        waiter();
}

} // namespace

std::optional<std::uint32_t> AskPortalColorScheme(std::function<void()> onAnswer, int timeoutMs)
{
    // Once answered, the stored value is returned and the callback is not kept, since nothing
    // would call it. While waiting, the callback joins the queue and no second call is made.
    if (portalAsked == TPortalAsked::Answered)
        return portalAnswer;
    if (onAnswer)
        portalAnswerWaiters.push_back(std::move(onAnswer));
    if (portalAsked == TPortalAsked::Waiting)
        return std::nullopt;
    QCoreApplication* const application = QCoreApplication::instance();
    // Without a bus the session names, none is started for the program alone.
    const std::optional<QDBusConnection> bus = application != nullptr ? NamedSessionBus() : std::nullopt;
    // With no bus, the question counts as answered with nothing: later calls return at once, and
    // the callback just queued is dropped by PortalAnswered.
    if (!bus || !bus->isConnected()) {
        PortalAnswered(std::nullopt);
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                       "org.freedesktop.portal.Settings", "Read");
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // Waiting is set before the call goes out; the finished handler runs from the event loop, so
    // it always sees this state. The application owns the watcher, which deletes itself once the
    // handler has run.
    portalAsked = TPortalAsked::Waiting;
    auto* watcher = new QDBusPendingCallWatcher(bus->asyncCall(call, timeoutMs), application);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, application, [](QDBusPendingCallWatcher* done) {
        PortalAnswered(PortalColorSchemeOfReply(done->reply()));
        done->deleteLater();
    });
    // The first call always gives nothing; the portal's answer reaches callers only through the
    // callbacks.
    return std::nullopt;
}

bool DecideSystemDarkTheme(std::optional<std::uint32_t> portalScheme, std::optional<std::uint32_t> appsUseLightTheme)
{
    // Portal 1 gives dark whatever the registry says, and 2 gives light. A 0 or no answer leaves
    // the registry to decide: dark only when AppsUseLightTheme is exactly 0, so a missing value
    // means light.
    if (portalScheme == 1u)
        return true;
    if (portalScheme == 2u)
        return false;
    return appsUseLightTheme == 0u;
}

std::optional<std::uint32_t> RegistryAppsUseLightTheme()
{
    try {
        const auto value = platform::Registry().readValue(platform::RegRoot::CurrentUser, kThemeKey, "AppsUseLightTheme");
        // A value of any type other than a DWORD counts as absent, which means light.
        if (!value || value->type != platform::RegType::DWord)
            return std::nullopt;
        return value->asDWord();
    } catch (const std::exception&) {
        return std::nullopt; // an unreadable key counts as the light theme
    }
}

bool SystemUsesDarkTheme(std::function<void()> onPortalAnswer)
{
    std::function<std::optional<std::uint32_t>()> query;
    {
        std::lock_guard lock(portalQueryLock);
        // The override is copied under the lock and called outside it, so a test query can itself
        // set the override without blocking on the mutex. When an override is set, the callback is
        // dropped.
        query = portalQueryOverride;
    }
    const std::optional<std::uint32_t> portal = query ? query() : AskPortalColorScheme(std::move(onPortalAnswer));
    return DecideSystemDarkTheme(portal, RegistryAppsUseLightTheme());
}

void SetPortalColorSchemeQueryForTesting(std::function<std::optional<std::uint32_t>()> query)
{
    std::lock_guard lock(portalQueryLock);
    portalQueryOverride = std::move(query);
}

bool TKorvex3FramesForm::SystemUsesDarkTheme() const
{
    // The portal's answer may come after the style was chosen: the window is styled again then.
    const QPointer<TKorvex3FramesForm> window(const_cast<TKorvex3FramesForm*>(this));
    return ::SystemUsesDarkTheme([window] {
        if (!window.isNull())
            window->ApplyStyle();
    });
}

QPalette PopupMenuPalette(const TKorvex3Style& style, QPalette base)
{
    const QColor background = ToQColor(style.Window.BackgroundColor);
    const QColor text = ToQColor(style.Window.FontColor);
    // Faded is a blend of the font and background colours, used for disabled text and, in menus,
    // for the disabled highlight.
    const QColor faded = ToQColor(Mix(style.Window.FontColor, 110, style.Window.BackgroundColor, 145));
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button,
                                               QPalette::AlternateBase, QPalette::Light, QPalette::Midlight})
            base.setColor(group, role, background);
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            base.setColor(group, role, disabled ? faded : text);
        // Separators and the frame.
        base.setColor(group, QPalette::Mid, ToQColor(style.MenuBar.LineColor));
        base.setColor(group, QPalette::Dark, ToQColor(style.MenuBar.LineColor));
        base.setColor(group, QPalette::Highlight, disabled ? faded : ToQColor(style.ButtonBar.HoverColor));
        // Hovered entries show background-coloured text on the hover colour.
        base.setColor(group, QPalette::HighlightedText, background);
    }
    return base;
}

QPalette MessageBoxPalette(const TKorvex3Style& style, QPalette base)
{
    const QColor background = ToQColor(style.Window.BackgroundColor);
    const QColor text = ToQColor(style.Window.FontColor);
    // Lightness runs from 0 to 255, so below 128 counts as dark. For a background with lightness
    // 40, the button is lighter(140) and the base lighter(115); a light background gets a white
    // base and a button darker(106).
    const bool dark = background.lightness() < 128;
    const QColor button = dark ? background.lighter(140) : background.darker(106);
    const QColor faded = ToQColor(Mix(style.Window.FontColor, 110, style.Window.BackgroundColor, 145));
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        base.setColor(group, QPalette::Window, background);
        base.setColor(group, QPalette::Base, dark ? background.lighter(115) : QColor(Qt::white));
        base.setColor(group, QPalette::AlternateBase, background);
        base.setColor(group, QPalette::Button, button);
        // The bevels of the buttons, drawn from these, keep to the style's shades.
        base.setColor(group, QPalette::Light, button.lighter(120));
        base.setColor(group, QPalette::Midlight, button.lighter(110));
        base.setColor(group, QPalette::Mid, ToQColor(style.MenuBar.LineColor));
        base.setColor(group, QPalette::Dark, ToQColor(style.MenuBar.LineColor));
        // Dark styles get a black shadow; light styles get one darker(150) than the button.
        base.setColor(group, QPalette::Shadow, dark ? QColor(Qt::black) : button.darker(150));
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            base.setColor(group, role, disabled ? faded : text);
        base.setColor(group, QPalette::Highlight, ToQColor(style.ButtonBar.HoverColor));
        base.setColor(group, QPalette::HighlightedText, background);
        base.setColor(group, QPalette::ToolTipBase, background);
        base.setColor(group, QPalette::ToolTipText, text);
    }
    return base;
}
