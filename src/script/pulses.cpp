// Game-loop pulses of script sockets and modules; nothing is pulsed until those parts of the
// host exist. The timers' pulse lives with the timers (script/timers.cpp).
#include "script/host_api.h"

void PulseScriptSockets() {}
void PulseScriptModules() {}

std::atomic<bool> g_scriptReloadRequested{false};
