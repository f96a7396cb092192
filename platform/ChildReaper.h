#pragma once

// Children the program starts without waiting for them (a browser opener, an elevated helper, a
// restarted instance) are watched here and reaped as they end, so none is left defunct. One thread
// looks at them: it starts with the first child and then runs, waiting while none is left, until
// StopChildReaper ends it.

#include <functional>
#include <sys/types.h>

namespace platform {

// How a child ended: its exit status, or 128 + the number of the signal that ended it.
using TChildExit = std::function<void(int status)>;

// Watches PID, a child of this process, until it ends and reaps it; ONEXIT (when set) is then
// called on the watching thread, never under a lock of the caller's.
void ReapChild(pid_t pid, TChildExit onExit = {});

// Stops watching and joins the thread: children still running are left to the system, which reaps
// them once this process has ended. Later children start the watching again.
void StopChildReaper();

} // namespace platform
