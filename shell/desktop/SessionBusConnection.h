#pragma once

// The way to the session bus for every caller in the program: the bus is connected to only where
// the session names one (platform/SessionBus), so a session without a bus never gets one started
// for the program alone.

#include <QDBusConnection>

#include <optional>

// The session bus when the session names one (it may still turn out not to be connected: check
// isConnected), nothing otherwise; Qt's bus machinery is not touched then.
[[nodiscard]] std::optional<QDBusConnection> NamedSessionBus();
