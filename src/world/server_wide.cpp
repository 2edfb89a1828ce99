/*
 * Defines the single shared state, which starts from its member initialisers.
 */
#include "world/server_wide.h"

SServerWideState g_serverWide;
