/*
 * Defines the one lock object that the whole server shares.
 */
#include "world/world_lock.h"

CWorldLock g_worldLock;
