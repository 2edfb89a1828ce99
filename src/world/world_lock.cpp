#include "world/world_lock.h"

std::recursive_mutex g_worldLock;
