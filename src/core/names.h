#pragma once
// The game's fixed vocabularies (vehicle models, weapons, body parts, districts) and the
// small text and geometry helpers shared by the data readers, the handshake and the natives.

#include <cstddef>
#include <cstdint>
#include <string>

// Vehicle models are numbered 90-150; not all of them can be created.
constexpr int FIRST_VEHICLE_MODEL = 90;
constexpr int LAST_VEHICLE_MODEL = 150;

bool IsValidVehicleModel(int model);
// Display name; "Unknown" outside 90-150.
const char* VehicleModelName(int model);
// The model whose name prefix begins the text, 0 when none does. The prefixes are lower
// case and so is the text expected to be: callers lower-case it first.
int VehicleModelFromName(const char* text);

// Name of a weapon or death reason; "Unknown" for numbers without one.
const char* WeaponName(int weapon);
// The first weapon (in ID order) one of whose name variants contains the text, ignoring
// case; 255 when none does. The empty text is contained in the first name and gives 0.
int WeaponIdFromName(const char* text);

const char* BodyPartName(int part);

// The first district whose rectangle holds the point strictly inside, else "Liberty City".
const char* DistrictName(float x, float y);
// 1 (Portland) at x >= 650, 3 (Shoreside Vale) below -120, else 2 (Staunton Island).
int IslandOfX(float x);

// Reason sent for a failed vehicle entry: entry codes 11, 12 and 16 give 1, 2 and 3.
uint8_t EntryStateToFailReason(uint8_t entryCode);

// The longest plain text a stripped copy holds.
constexpr size_t MAX_STRIPPED_CHARS = 256;
// Copies the text without its colour codes ("[#RRGGBB]" and the short "[#X]"), at most
// MAX_STRIPPED_CHARS characters and never more than outSize-1; out is always terminated.
// Gives the length written.
size_t StripColourCodes(const char* text, char* out, size_t outSize);
std::string StripColourCodes(const char* text);

// True when the needle occurs in the haystack, both compared in lower case.
bool ContainsNoCase(const char* haystack, const char* needle);

// An angle in degrees brought into [0, 360).
float WrapAngle(float angle);
void WrapRotation(float& x, float& y, float& z);

// Random text of a length in [minimum, maximum - 1] from 61 letters and digits, drawn with
// the C library's rand(). Empty when that range is empty.
std::string GenerateRandomText(int minimum, int maximum);

struct SPolygonVertex {
    float x;
    float y;
};

// Crossing test: an edge counts only when x lies in (smaller end x, larger end x]; the
// point is inside for an odd count.
bool PointInPolygon(float x, float y, const SPolygonVertex* vertices, size_t count);
