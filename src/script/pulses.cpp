// The timers' and sockets' pulses live with them (script/timers.cpp, script/sockets.cpp); the
// modules' pulse walks the script list (script/script.cpp).
#include "script/host_api.h"

std::atomic<bool> g_scriptReloadRequested{false};
