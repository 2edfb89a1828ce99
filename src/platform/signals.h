#pragma once

namespace qf {

// The console events of the original server, kept as its handler expects them.
enum ConsoleEvent { CONSOLE_EVENT_INTERRUPT = 0, CONSOLE_EVENT_CLOSE = 2, CONSOLE_EVENT_LOGOFF = 5 };

using ConsoleEventHandler = bool (*)(int event);

// Blocks SIGHUP, SIGTERM and SIGINT in the calling thread (and so in every thread it
// starts later), ignores SIGPIPE, and starts one thread that waits for those signals and
// calls the handler: SIGHUP is the close event, SIGTERM log-off, SIGINT the interrupt.
// Call it on the main thread before any other thread starts.
void InstallConsoleEventHandler(ConsoleEventHandler handler);

}  // namespace qf
