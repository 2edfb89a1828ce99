#pragma once
// What the start-up summary asks of the spawn class and spawn screen tables.

int SpawnClassCount();
int SpawnScreenCount();
// One record with its defaults, when the content brought none.
void CreateDefaultSpawnClass();
void CreateDefaultSpawnScreen();
void FreeSpawnTables();
