#pragma once
// The car colour tables of the game's "carcols.dat": a palette of colours and, per vehicle
// model, the (primary, secondary) palette pairs the model may be painted with. A vehicle
// created without colours takes a random pair of its model.
//
// Thread: main during start-up and shutdown, game loop afterwards.

#include <cstdint>
#include <cstdio>

constexpr int MAX_PALETTE_COLOURS = 1000;
constexpr int FIRST_COLOUR_MODEL = 90;
constexpr int COLOUR_MODEL_SLOTS = 110;  // models 90-199
constexpr int MAX_COLOUR_PAIRS = 50;
constexpr int DEFAULT_PALETTE_COLOURS = 95;

struct CCarColour {
    uint32_t index = 0;
    uint8_t red = 255, green = 255, blue = 255;
};

struct CCarColourSet {
    uint8_t modelIndex = 0;  // model - 90
    uint8_t pairCount = 0;
    uint8_t lastChosenPair = 0;
    uint8_t primary[MAX_COLOUR_PAIRS] = {};
    uint8_t secondary[MAX_COLOUR_PAIRS] = {};

    // The last chosen pair becomes a random one (pair 0 for an empty set).
    void ChooseRandomPair();
    // False when the set is full.
    bool AddPair(uint8_t first, uint8_t second);
};

constexpr const char* CAR_COLOURS_PATH = "QF//data//carcols.dat";

// Reads the file (freeing what the tables held), or builds the built-in palette without it.
void LoadCarColours(const char* path = CAR_COLOURS_PATH);
void LoadCarColoursFrom(FILE* file);
// The built-in palette: 95 colours (0-2 the game's, the rest white); no colour sets.
void BuildDefaultCarColours();

// A new empty set for the model (replacing and freeing the one it held), or null outside 90-199.
CCarColourSet* CreateCarColourSet(int model);
CCarColourSet* CarColourSetOf(int model);
// A new palette entry in the lowest free slot, or null when the palette is full.
CCarColour* CreatePaletteColour(uint8_t red, uint8_t green, uint8_t blue);
CCarColour* PaletteColourAt(int index);
int PaletteCount();
int CarColourSetCount();
void FreeCarColourSets();
void FreePalette();
