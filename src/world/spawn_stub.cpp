// Placeholder until the spawn tables land.
#include "world/spawn_api.h"

namespace {
int g_classes = 0;
int g_screens = 0;
}  // namespace

int SpawnClassCount() { return g_classes; }
int SpawnScreenCount() { return g_screens; }
void CreateDefaultSpawnClass() { ++g_classes; }
void CreateDefaultSpawnScreen() { ++g_screens; }
void FreeSpawnTables() { g_classes = g_screens = 0; }
