// The timers', modules' and sockets' pulses live with them (script/timers.cpp,
// script/modules.cpp, script/sockets.cpp).
#include "script/host_api.h"

std::atomic<bool> g_scriptReloadRequested{false};
