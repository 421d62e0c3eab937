// SIGINT and SIGTERM (Ctrl+C in the terminal, a logout) turned into an ordinary event:
// the signal handler only notes the signal, and the event loop, or any handling of
// pending events, then runs the reaction on the window's thread.
#pragma once

#include <functional>

namespace korvel {

// From now on, SIGINT and SIGTERM call `reaction` from the next handling of pending
// events instead of ending the process; a signal ignored since the process started
// stays ignored. Needs the application object.
void HandleTerminationSignals(std::function<void()> reaction);

}  // namespace korvel
