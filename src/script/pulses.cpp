// Game-loop pulses of script timers, script sockets and modules. Nothing is pulsed until those
// parts of the host exist.
#include "script/host_api.h"

void PulseScriptTimers() {}
void PulseScriptSockets() {}
void PulseScriptModules() {}

std::atomic<bool> g_scriptReloadRequested{false};
