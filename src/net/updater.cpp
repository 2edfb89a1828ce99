#include "net/updater.h"

std::atomic<bool> g_updateCheckForced{false};
std::atomic<bool> g_updaterReport{false};
