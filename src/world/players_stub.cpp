// Placeholder until the player table lands.
#include "world/players_api.h"

void ProcessPlayerTimeouts() {}
void FreeAllPlayers() {}
