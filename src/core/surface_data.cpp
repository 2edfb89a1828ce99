/*
 * Fills the server-wide 5 x 5 traction table from a text file and gives index-checked access to
 * it. Each of the first five data lines sets its own row up to the diagonal, as far as its numbers
 * can be read. The table lives in g_serverWide, and a load changes only the cells it reads, so
 * values set earlier survive it; ResetSurfaceData brings the defaults back.
 */
#include "core/surface_data.h"

#include <cstdlib>
#include <cstring>

#include "core/data_lines.h"
#include "core/log.h"
#include "world/server_wide.h"

void LoadSurfaceDataFrom(FILE* file) {
    LogServerMessage("%s", LOG_PROGRESS, "Loading Surface Data...");
    char line[DATA_LINE_CHARS + 1];
    int row = 0;
    while (ReadDataLine(file, line, sizeof(line))) {
        if (line[0] == '\0' || line[0] == ';') continue;
        if (row >= 5) continue;  // later lines are read and ignored
        const char* p = line;
        char field[64];
        // The surface's name, then row + 1 numbers: row `row`, columns 0..row. Reading stops at
        // the first missing or unreadable number; the others keep their values.
        if (NextDataField(p, " \t", field, sizeof(field))) {
            // Row 2, the third data line, sets indices 10, 11 and 12 (2 * 5 + 0 to 2). A blank or
            // comment line does not advance the row, but a line with only a name does.
            for (int column = 0; column <= row; ++column) {
                if (!NextDataField(p, " \t", field, sizeof(field))) break;
                char* end = nullptr;
                const float value = std::strtof(field, &end);
                if (end == field) break;
                g_serverWide.surfaceTraction[row * 5 + column] = value;
            }
        }
        ++row;
    }
    LogServerMessage("%s", LOG_PROGRESS, "Finished Loading Surface Data...");
}

bool LoadSurfaceData(const char* path) {
    if (FILE* file = std::fopen(path, "r")) {
        LoadSurfaceDataFrom(file);
        std::fclose(file);
    }
    g_serverWide.surfaceLoaded = true;
    return true;
}

void ResetSurfaceData() {
    const SServerWideState defaults;
    std::memcpy(g_serverWide.surfaceTraction, defaults.surfaceTraction, sizeof(defaults.surfaceTraction));
    g_serverWide.surfaceLoaded = false;
}

float SurfaceTractionAt(int index) {
    if (index < 0 || index >= SURFACE_TRACTION_ENTRIES) return 0.0f;
    return g_serverWide.surfaceTraction[index];
}

void SetSurfaceTractionAt(int index, float traction) {
    if (index < 0 || index >= SURFACE_TRACTION_ENTRIES) return;
    g_serverWide.surfaceTraction[index] = traction;
}
