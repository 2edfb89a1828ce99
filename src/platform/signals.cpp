/*
 * Turns termination signals into console events: they are blocked for normal delivery and
 * collected with sigwait on a dedicated thread, so the handler runs as ordinary code, not inside a
 * signal handler.
 */
#include "platform/signals.h"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>

namespace qf {

namespace {
ConsoleEventHandler g_handler = nullptr;
sigset_t g_set;

void* SignalThread(void*) {
    for (;;) {
        int sig = 0;
        if (sigwait(&g_set, &sig) != 0) continue;
        int event = sig == SIGHUP ? CONSOLE_EVENT_CLOSE : sig == SIGTERM ? CONSOLE_EVENT_LOGOFF : CONSOLE_EVENT_INTERRUPT;
        // An interrupt that the handler does not take ends the process, as the default action would.
        if (!(g_handler && g_handler(event)) && event == CONSOLE_EVENT_INTERRUPT) std::exit(0);
    }
    return nullptr;
}
}  // namespace

void InstallConsoleEventHandler(ConsoleEventHandler handler) {
    // Stored before the thread starts, as that thread reads it without a lock.
    g_handler = handler;
    signal(SIGPIPE, SIG_IGN);
    sigemptyset(&g_set);
    sigaddset(&g_set, SIGHUP);
    sigaddset(&g_set, SIGTERM);
    sigaddset(&g_set, SIGINT);
    // Must come before pthread_create: the new thread inherits this mask, and sigwait needs the
    // signals blocked.
    pthread_sigmask(SIG_BLOCK, &g_set, nullptr);
    pthread_t thread;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_create(&thread, &attr, &SignalThread, nullptr);
    pthread_attr_destroy(&attr);
}

}  // namespace qf
