#pragma once

// Whether the session names a message bus. The bus machinery is started only then: a portal needs
// the desktop's bus, and none is launched for the program alone (a session without one would
// otherwise get a bus daemon of the program's own, and the program would wait on it for nothing).

#include <functional>
#include <string>

namespace platform {

// True when the session names a message bus: its address is set (ADDRESS), or the user's bus
// socket lies in the runtime folder (RUNTIME_FOLDER/bus, as IS_SOCKET finds it).
[[nodiscard]] bool SessionBusIsNamed(const char* address, const char* runtimeFolder,
                                     const std::function<bool(const std::string&)>& isSocket);

// The same question asked of this process's environment (DBUS_SESSION_BUS_ADDRESS,
// XDG_RUNTIME_DIR) and of the file system.
[[nodiscard]] bool SessionBusIsNamed();

} // namespace platform
