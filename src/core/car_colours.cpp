/*
 * Fills two tables from a text file, a palette of colours and a set of colour pairs per vehicle
 * model, and answers lookups into both. LoadCarColours opens the file and LoadCarColoursFrom walks
 * it line by line, handing each line to the palette or the car reader by the section it stands in;
 * when the file cannot be opened a built-in palette is made instead. The tables own their entries,
 * so a pointer handed out dies when its entry is replaced or freed. Nothing here takes a lock.
 */
#include "core/car_colours.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/containers.h"
#include "core/data_lines.h"
#include "core/log.h"
#include "core/names.h"

namespace {

// A colour's slot is its palette number and a null slot is free; g_paletteCount has to change
// together with the slots.
std::unique_ptr<CCarColour> g_palette[MAX_PALETTE_COLOURS];
int g_paletteCount = 0;
std::unique_ptr<CCarColourSet> g_sets[COLOUR_MODEL_SLOTS];
int g_setCount = 0;

constexpr int MAX_PAIRS_PER_LINE = 25;

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The text up to the first of the stop characters, cut to 3 characters.
const char* CutNumber(const char* text, const char* stops, char out[4]) {
    // The whole run is passed over even when it is cut: "1234,5" gives "123" and a pointer to the
    // comma, so the next value starts at the right place.
    const size_t run = std::strcspn(text, stops);
    const size_t copied = run > 3 ? 3 : run;
    std::memcpy(out, text, copied);
    out[copied] = '\0';
    return text + run;
}

bool IsNumber(const char* text) {
    // IsNumericText accepts the empty text, which is no colour value, so it is ruled out here.
    return text[0] != '\0' && IsNumericText(text);
}

uint8_t ToByte(const char* text) {
    return static_cast<uint8_t>(std::atoi(text));
}

// "r,g,b" with anything after the blue value (a tab and a comment): one palette colour.
void ReadPaletteLine(const char* line) {
    if (StartsWith(line, "col")) return;
    // A line that fails a check takes no slot, and the next good line gets the number it would
    // have had. "5, 5, 5" fails, since the blank before the green value is not a digit.
    if (CountTokens(line, ',') <= 2) return;
    char red[4], green[4], blue[4];
    const char* p = CutNumber(line, ",", red);
    if (*p == ',') ++p;
    p = CutNumber(p, ",", green);
    if (*p == ',') ++p;
    // A blank ends the blue value too, as a tab does: "0,0,0 # black" is black.
    CutNumber(p, ", \t\r\n", blue);
    if (!IsNumber(red) || !IsNumber(green) || !IsNumber(blue)) return;
    CreatePaletteColour(ToByte(red), ToByte(green), ToByte(blue));
}

// "model, p,s p,s ...": the model's pairs, replacing what it had.
void ReadCarLine(const char* line) {
    if (StartsWith(line, "car")) return;
    const char* p = line;
    char first[256];
    if (!NextDataField(p, " \t", first, sizeof(first))) return;
    char next[8];
    // Looks ahead through a copy of the pointer, so p still stands before the first pair when the
    // loop below starts.
    const char* probe = p;
    if (!NextDataField(probe, " \t", next, sizeof(next))) return;  // fewer than two fields

    char name[32];
    const size_t nameLength = std::strcspn(line, ",");
    // The size passed includes the terminating zero: for "abc, 1,2" the comma is at 3, the size is
    // 4 and "abc" is copied. Longer names are cut to 31 characters.
    CopyStringBounded(name, line, nameLength + 1 < sizeof(name) ? nameLength + 1 : sizeof(name));
    for (char* c = name; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    const int model = VehicleModelFromName(name);
    if (model == 0) return;
    // The set is made before any pair is read, so a line without a usable pair leaves the model an
    // empty set, and a second line for a model replaces the first one's pairs.
    CCarColourSet* set = CreateCarColourSet(model);
    if (set == nullptr) return;

    // Seven characters and the zero hold the longest pair, "255,255". A piece without a comma is
    // passed over but still uses one of the line's turns.
    char pair[8];
    for (int i = 0; i < MAX_PAIRS_PER_LINE && NextDataField(p, " \t", pair, sizeof(pair)); ++i) {
        char primary[4], secondary[4];
        const char* q = CutNumber(pair, ",", primary);
        if (*q != ',') continue;
        CutNumber(q + 1, ",", secondary);
        if (IsNumber(primary) && IsNumber(secondary)) set->AddPair(ToByte(primary), ToByte(secondary));
    }
}

}  // namespace

void CCarColourSet::ChooseRandomPair() {
    // The remainder stays below pairCount, so it is a valid index; the empty set is handled apart
    // because a remainder by zero is undefined.
    lastChosenPair = pairCount == 0 ? 0 : static_cast<uint8_t>(std::rand() % pairCount);
}

bool CCarColourSet::AddPair(uint8_t first, uint8_t second) {
    if (pairCount >= MAX_COLOUR_PAIRS) return false;
    primary[pairCount] = first;
    secondary[pairCount] = second;
    ++pairCount;
    return true;
}

CCarColourSet* CreateCarColourSet(int model) {
    if (model < FIRST_COLOUR_MODEL || model >= FIRST_COLOUR_MODEL + COLOUR_MODEL_SLOTS) return nullptr;
    std::unique_ptr<CCarColourSet>& slot = g_sets[model - FIRST_COLOUR_MODEL];
    // Replacing a set leaves the count as it was; only filling an empty slot raises it.
    if (!slot) ++g_setCount;
    slot = std::make_unique<CCarColourSet>();  // frees the set it replaces
    slot->modelIndex = static_cast<uint8_t>(model - FIRST_COLOUR_MODEL);
    return slot.get();
}

CCarColourSet* CarColourSetOf(int model) {
    if (model < FIRST_COLOUR_MODEL || model >= FIRST_COLOUR_MODEL + COLOUR_MODEL_SLOTS) return nullptr;
    return g_sets[model - FIRST_COLOUR_MODEL].get();
}

CCarColour* CreatePaletteColour(uint8_t red, uint8_t green, uint8_t blue) {
    for (int i = 0; i < MAX_PALETTE_COLOURS; ++i) {
        if (g_palette[i]) continue;
        g_palette[i] = std::make_unique<CCarColour>();
        g_palette[i]->index = static_cast<uint32_t>(i);
        g_palette[i]->red = red;
        g_palette[i]->green = green;
        g_palette[i]->blue = blue;
        ++g_paletteCount;
        return g_palette[i].get();
    }
    return nullptr;
}

CCarColour* PaletteColourAt(int index) {
    if (index < 0 || index >= MAX_PALETTE_COLOURS) return nullptr;
    return g_palette[index].get();
}

int PaletteCount() {
    return g_paletteCount;
}

int CarColourSetCount() {
    return g_setCount;
}

void FreeCarColourSets() {
    for (auto& s : g_sets) s.reset();
    g_setCount = 0;
}

void FreePalette() {
    for (auto& c : g_palette) c.reset();
    g_paletteCount = 0;
}

void BuildDefaultCarColours() {
    // Both tables are emptied first, so the colours below land in slots 0 to 94 in the order they
    // are created.
    FreeCarColourSets();
    FreePalette();
    // The game's standard palette is only known here for its first three colours.
    CreatePaletteColour(5, 5, 5);
    CreatePaletteColour(245, 245, 245);
    CreatePaletteColour(42, 119, 161);
    for (int i = 3; i < DEFAULT_PALETTE_COLOURS; ++i) CreatePaletteColour(255, 255, 255);
}

void LoadCarColoursFrom(FILE* file) {
    FreeCarColourSets();
    FreePalette();
    LogServerMessage("%s", LOG_PROGRESS, "Loading Car Colours...");
    char line[DATA_LINE_CHARS + 1];
    int section = 0;  // 0 palette, 1 cars, 2 done
    while (section < 2 && ReadDataLine(file, line, sizeof(line))) {
        if (line[0] == '\0' || line[0] == '#') continue;
        // The first "end" closes the palette and the second the cars; the loop then stops and the
        // rest of the file is not read.
        if (StartsWith(line, "end")) {
            ++section;
            continue;
        }
        if (section == 0)
            ReadPaletteLine(line);
        else
            ReadCarLine(line);
    }
    LogServerMessage("%s", LOG_PROGRESS, "Finished Loading Car Colours...");
}

void LoadCarColours(const char* path) {
    FILE* file = std::fopen(path, "r");
    // Only a failed open brings the built-in palette. A file that opens but holds no colours
    // leaves the palette empty.
    if (file == nullptr) {
        BuildDefaultCarColours();
        return;
    }
    LoadCarColoursFrom(file);
    std::fclose(file);
}
