/*
 * Defines the run flag, true from the start so the loops run until it is cleared.
 */
#include "server/server_state.h"

std::atomic<bool> g_running{true};
