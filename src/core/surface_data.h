#pragma once
// The surface traction table (5 x 5 surface kinds, row-major, index row * 5 + column) and the
// reader of the game's "surface.dat", which fills its lower triangle. The table and the flag
// that sends it to accepted players live in the server-wide state (world/server_wide.h).
//
// Thread: main during start-up, game loop afterwards.

#include <cstdio>

constexpr int SURFACE_TRACTION_ENTRIES = 25;
constexpr const char* SURFACE_DATA_PATH = "QF//data//surface.dat";

// Reads the file when it exists (the built-in values stay otherwise) and sets the surface-data
// flag in every case; gives true.
bool LoadSurfaceData(const char* path = SURFACE_DATA_PATH);
void LoadSurfaceDataFrom(FILE* file);
// Back to the built-in table, flag cleared (tests).
void ResetSurfaceData();

// By index 0-24: reads give 0.0 and writes are ignored outside.
float SurfaceTractionAt(int index);
void SetSurfaceTractionAt(int index, float traction);
