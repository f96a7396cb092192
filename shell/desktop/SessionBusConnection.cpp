/*
 * Gives out Qt's session bus only when the platform says the session names one.
 */
#include "shell/desktop/SessionBusConnection.h"

#include "platform/SessionBus.h"

std::optional<QDBusConnection> NamedSessionBus()
{
    if (!platform::SessionBusIsNamed())
        return std::nullopt;
    return QDBusConnection::sessionBus();
}
