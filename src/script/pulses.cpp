// Game-loop pulse of script sockets; nothing is pulsed until that part of the host exists.
// The timers' and modules' pulses live with them (script/timers.cpp, script/modules.cpp).
#include "script/host_api.h"

void PulseScriptSockets() {}

std::atomic<bool> g_scriptReloadRequested{false};
